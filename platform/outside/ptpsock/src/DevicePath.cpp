/*
 * Turns a camera's path text into host, port and GUID, and back. Parsing cuts the text from the
 * left (scheme, host, port, GUID) and gives nothing at the first part that does not fit.
 * Formatting puts back the brackets that parsing strips from an IPv6 host.
 */
#include "DevicePath.h"

#include <charconv>

namespace ptpsock {
namespace {

constexpr std::string_view kScheme = "ptpip://";

bool isHostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool isIpv6Char(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

}  // namespace

std::optional<DevicePath> parseDevicePath(std::string_view text) {
    if (text.size() > kMaxDevicePath || !text.starts_with(kScheme)) return std::nullopt;
    text.remove_prefix(kScheme.size());
    DevicePath out;
    size_t hostEnd;
    if (text.starts_with('[')) {
        // For "[::1]:15740/..." the bracket is found at 4, the host is "::1", and the increment
        // below moves hostEnd to 5, where the colon must be.
        hostEnd = text.find(']');
        if (hostEnd == std::string_view::npos) return std::nullopt;
        out.host = text.substr(1, hostEnd - 1);
        for (char c : out.host)
            if (!isIpv6Char(c)) return std::nullopt;
        ++hostEnd;
    } else {
        hostEnd = text.find(':');
        if (hostEnd == std::string_view::npos) return std::nullopt;
        out.host = text.substr(0, hostEnd);
        for (char c : out.host)
            if (!isHostNameChar(c)) return std::nullopt;
    }
    // The size test must come before the index, since a bracketed host may end the text. "[]"
    // stops here with an empty host.
    if (out.host.empty() || hostEnd >= text.size() || text[hostEnd] != ':') return std::nullopt;
    text.remove_prefix(hostEnd + 1);
    size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    unsigned port = 0;
    auto digits = text.substr(0, slash);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The number must reach exactly to the slash, so "80x" is refused; a value too large for
    // unsigned sets ec.
    if (ec != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
        return std::nullopt;
    out.port = uint16_t(port);
    auto guid = ptpip::guidFromText(text.substr(slash + 1));
    if (!guid) return std::nullopt;
    out.guid = *guid;
    return out;
}

std::string formatDevicePath(const DevicePath& path) {
    bool v6 = path.host.find(':') != std::string::npos;
    return std::string(kScheme) + (v6 ? "[" + path.host + "]" : path.host) + ":" + std::to_string(path.port) +
           "/" + ptpip::guidToText(path.guid);
}

}  // namespace ptpsock
