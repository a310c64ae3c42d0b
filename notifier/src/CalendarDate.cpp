// Points in time together with the zone they are shown in.
#include <chrono>
#include <cmath>
#include <ctime>

#include "Quillon/QNFoundationExtend.h"

namespace qn {

// Pairs a point in time with the offset it is shown in. A parsed text takes the system zone's
// offset at that very instant, so a summer date gets summer time even in winter; the current time
// takes offset 0.
std::optional<QNCalendarDate> CalendarDateWithW3CDTFString(std::string_view text) {
    const std::optional<double> instant = QNDateWithW3CDTFString(text);
    if (!instant) return std::nullopt;
    // Rounds down so that times before 1970 stay in their own second: -0.5 gives -1, where a plain
    // cast would give 0.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(*instant));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    return QNCalendarDate{*instant, static_cast<int>(local.tm_gmtoff)};
}

QNCalendarDate CurrentGMTCalendarDate() {
    return {std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(), 0};
}

}  // namespace qn
