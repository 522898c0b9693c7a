#include "app/savetask.h"

#include <QTimer>

namespace talvora {

struct SaveTask::State
{
    State() : timer(new QTimer) { }
    // The last handle may go while the timer is delivering its timeout.
    ~State() { timer->deleteLater(); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    bool cancelled = false;
    QTimer *timer;
};

SaveTask SaveTask::start(std::chrono::milliseconds delay, std::function<void()> body)
{
    SaveTask task;
    task.m_state = std::make_shared<State>();
    QTimer &timer = *task.m_state->timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    std::weak_ptr<State> weak = task.m_state;
    QObject::connect(&timer, &QTimer::timeout, [weak, body = std::move(body)] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || state->cancelled)
            return;
        body();
    });
    timer.start(delay);
    return task;
}

void SaveTask::cancel()
{
    if (!m_state)
        return;
    m_state->cancelled = true;
    m_state->timer->stop();
}

bool SaveTask::isCancelled() const
{
    return m_state && m_state->cancelled;
}

bool SaveTask::isPending() const
{
    return m_state && !m_state->cancelled && m_state->timer->isActive();
}

} // namespace talvora
