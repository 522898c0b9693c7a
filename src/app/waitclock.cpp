#include "app/waitclock.h"

#include <qcoro/qcorotimer.h>

namespace talvora {

QDateTime SystemWaitClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

QCoro::Task<> SystemWaitClock::sleepFor(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

} // namespace talvora
