// W3C date-time texts of the feeds, read without a locale.
#include <ctime>

#include "Quillon/QNFoundationExtend.h"

namespace qn {
namespace {

// The digits of text[pos, pos + count) as a number; a part the text does not reach, or a non-digit,
// ends the number there (missing digits count as nothing rather than being read past the end).
int NumberAt(std::string_view text, std::size_t pos, std::size_t count) {
    int value = 0;
    for (std::size_t i = pos; i < pos + count && i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') break;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

W3CDTFComponents GetW3CDTFComponents(std::string_view text) {
    W3CDTFComponents c;
    if (text.size() < 4) return c;
    c.year = NumberAt(text, 0, 4);
    if (text.size() < 7) return c;
    c.month = NumberAt(text, 5, 2);
    if (text.size() < 10) return c;
    c.day = NumberAt(text, 8, 2);
    if (text.size() < 16) return c;
    c.hour = NumberAt(text, 11, 2);
    c.minute = NumberAt(text, 14, 2);
    const std::string_view rest = text.substr(16);
    if (!rest.empty() && rest.front() == ':') c.second = NumberAt(rest, 1, 2);
    std::size_t sign = rest.find('+');
    if (sign == std::string_view::npos) sign = rest.find('-');
    if (sign == std::string_view::npos) return c;
    if (sign + 1 < rest.size() && rest[sign + 1] == 'Z') return c;
    const int offset = NumberAt(rest, sign + 1, 2) * 3600 + NumberAt(rest, sign + 4, 2) * 60;
    c.secondsFromGMT = rest[sign] == '-' ? -offset : offset;
    return c;
}

std::optional<double> QNDateWithW3CDTFString(std::string_view text) {
    const W3CDTFComponents c = GetW3CDTFComponents(text);
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 || c.hour > 24 || c.minute > 59 ||
        c.second > 60 || c.secondsFromGMT > 24 * 3600 || c.secondsFromGMT < -24 * 3600) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    return static_cast<double>(timegm(&tm)) - c.secondsFromGMT;
}

}  // namespace qn
