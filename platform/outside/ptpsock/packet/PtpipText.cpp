// GUID text and the UTF-16 names of PTP/IP.
#include "Ptpsock/PtpipPacket.h"

#include <orvel/text.h>

namespace ptpip {
namespace {

// Text digit i (0..31) shows byte kTextOrder[i / 2] of the 16-byte form.
constexpr uint8_t kTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::string_view kShape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string guidToText(const Guid& guid) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text(kShape);
    size_t next = 0;
    for (char& c : text) {
        if (c != 'X') continue;
        uint8_t byte = guid[kTextOrder[next / 2]];
        c = digits[next % 2 == 0 ? byte >> 4 : byte & 0xF];
        ++next;
    }
    return text;
}

std::optional<Guid> guidFromText(std::string_view text) {
    if (text.size() != kShape.size()) return std::nullopt;
    Guid guid{};
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (kShape[i] != 'X') {
            if (text[i] != kShape[i]) return std::nullopt;
            continue;
        }
        int v = hexValue(text[i]);
        if (v < 0) return std::nullopt;
        uint8_t& byte = guid[kTextOrder[next / 2]];
        byte = next % 2 == 0 ? uint8_t(v << 4) : uint8_t(byte | v);
        ++next;
    }
    return guid;
}

// Names from the wire are kept whatever they hold: what is no text becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view text) { return orvel::text::utf8ToUtf16Lossy(text); }

std::string utf8FromUtf16(std::u16string_view text) { return orvel::text::utf16ToUtf8Lossy(text); }

}  // namespace ptpip
