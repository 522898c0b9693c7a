#pragma once

#include <QDateTime>
#include <QString>

namespace talvora {

// The time from `date` to `now` as a Spanish phrase with full unit names
// ("hace 2 horas"), in the largest whole unit that fits.
[[nodiscard]] QString relativeTimeText(const QDateTime &date, const QDateTime &now);

} // namespace talvora
