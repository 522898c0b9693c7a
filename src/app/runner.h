#pragma once

// What every run has in common, apply, removal and "Estado en GitHub" alike:
// its lanes, and its gate on the connection's one rate-limit pause.

#include "app/enginesources.h"
#include "app/ratelimitpause.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace talvora {

// Elements of one run in flight at once.
inline constexpr int runLaneCount = 4;

// Runs `work` on the elements 0 … count − 1 through runLaneCount lanes, each
// taking the next element in order once its previous one has ended. No lane
// takes another element once `stopped` holds. Returns when every lane has
// ended. `work` must not throw.
QCoro::Task<> runLanes(qsizetype count, std::function<QCoro::Task<>(qsizetype)> work, std::function<bool()> stopped);

// The gate of one run on the connection's pause, wired to its owner while
// the run lasts: `resumesAt` follows the countdown and `closed` is told the
// text the unsent lines fail with once the gate closes (a stop, or a wait too
// long). Both go quiet when this object goes, so a sleeper that wakes after
// the run never touches the next run: its owner holds it for the run alone.
class RunGate final
{
public:
    using ResumesAt = std::function<void(const std::optional<QDateTime> &)>;
    using Closed = std::function<void(const QString &)>;

    RunGate(ConnectionSource &connection, QObject *owner, ResumesAt resumesAt, Closed closed = {});
    ~RunGate();
    RunGate(const RunGate &) = delete;
    RunGate &operator=(const RunGate &) = delete;

    [[nodiscard]] const std::shared_ptr<RateLimitPause> &pause() const noexcept { return m_pause; }
    [[nodiscard]] bool closed() const { return m_pause->closed().has_value(); }
    // Closes the gate unless it is closed already: nothing more is sent.
    void close(const QString &text = RateLimitPause::stoppedText);

private:
    std::shared_ptr<RateLimitPause> m_pause;
    QMetaObject::Connection m_countdown;
    QMetaObject::Connection m_closing;
};

} // namespace talvora
