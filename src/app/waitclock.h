#pragma once

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace talvora {

// The application's clock, behind an interface so tests can fix the time.
class Clock
{
public:
    virtual ~Clock() = default;
    // The current date and time, UTC.
    [[nodiscard]] virtual QDateTime now() const = 0;
};

// A clock that runs and previews also sleep on, so tests can let long waits
// pass at once.
class WaitClock : public Clock
{
public:
    // Resumes on the calling thread's event loop after `duration`.
    virtual QCoro::Task<> sleepFor(std::chrono::milliseconds duration) = 0;
};

// The system clock and a timer on the event loop.
class SystemWaitClock final : public WaitClock
{
public:
    [[nodiscard]] QDateTime now() const override;
    QCoro::Task<> sleepFor(std::chrono::milliseconds duration) override;
};

} // namespace talvora
