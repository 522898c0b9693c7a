#include "app/runner.h"

#include <algorithm>
#include <vector>

namespace talvora {

namespace {

// The shared cursor is the lanes' only state: each takes the next index.
QCoro::Task<> lane(std::shared_ptr<qsizetype> next, qsizetype count, std::function<QCoro::Task<>(qsizetype)> work,
                   std::function<bool()> stopped)
{
    while (!stopped() && *next < count) {
        const qsizetype index = (*next)++;
        co_await work(index);
    }
}

} // namespace

QCoro::Task<> runLanes(qsizetype count, std::function<QCoro::Task<>(qsizetype)> work, std::function<bool()> stopped)
{
    const auto next = std::make_shared<qsizetype>(0);
    std::vector<QCoro::Task<>> lanes;
    const qsizetype laneCount = std::min<qsizetype>(runLaneCount, count);
    lanes.reserve(laneCount);
    for (qsizetype i = 0; i < laneCount; ++i)
        lanes.push_back(lane(next, count, work, stopped)); // starts at once, in list order
    for (QCoro::Task<> &running : lanes)
        co_await running;
}

RunGate::RunGate(ConnectionSource &connection, QObject *owner, ResumesAt resumesAt, Closed closed)
    : m_pause(std::make_shared<RateLimitPause>(connection.rateLimitPause()))
{
    RateLimitPause *pause = m_pause.get();
    m_countdown = QObject::connect(pause, &RateLimitPause::resumesAtChanged, owner,
                                   [pause, resumesAt] { resumesAt(pause->resumesAt()); });
    m_closing = QObject::connect(pause, &RateLimitPause::closedChanged, owner, [pause, resumesAt, closed] {
        resumesAt(std::nullopt);
        if (closed)
            closed(*pause->closed());
    });
    resumesAt(pause->resumesAt()); // a pause already under way shows at once
}

RunGate::~RunGate()
{
    QObject::disconnect(m_countdown);
    QObject::disconnect(m_closing);
}

void RunGate::close(const QString &text)
{
    if (!closed())
        m_pause->close(text);
}

} // namespace talvora
