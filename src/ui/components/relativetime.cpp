#include "relativetime.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace talvora {

namespace {

const icu::RelativeDateTimeFormatter *formatter()
{
    static const std::unique_ptr<icu::RelativeDateTimeFormatter> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale("es"), nullptr, UDAT_STYLE_LONG,
                                                                     UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return instance.get();
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

QString relativeTimeText(const QDateTime &date, const QDateTime &now)
{
    // A date ahead of the clock (a clock set back since) reads as now.
    const qint64 magnitude = std::max<qint64>(0, date.secsTo(now));

    struct Unit
    {
        qint64 seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = {
            {365 * 86400, UDAT_REL_UNIT_YEAR}, {30 * 86400, UDAT_REL_UNIT_MONTH}, {7 * 86400, UDAT_REL_UNIT_WEEK},
            {86400, UDAT_REL_UNIT_DAY},        {3600, UDAT_REL_UNIT_HOUR},        {60, UDAT_REL_UNIT_MINUTE},
            {1, UDAT_REL_UNIT_SECOND},
    };

    const icu::RelativeDateTimeFormatter *fmt = formatter();
    if (!fmt)
        return {};
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    if (magnitude < 1) {
        fmt->format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, out, status);
    } else {
        for (const Unit &u : units) {
            if (magnitude >= u.seconds) {
                const double count = double(magnitude / u.seconds);
                // Negative offsets are in the past ("hace …").
                fmt->formatNumeric(-count, u.unit, out, status);
                break;
            }
        }
    }
    if (U_FAILURE(status))
        return {};
    return fromIcu(out);
}

} // namespace talvora
