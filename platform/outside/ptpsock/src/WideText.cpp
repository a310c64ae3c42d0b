#include "WideText.h"

#include "Ptpsock/PtpipPacket.h"

namespace ptpsock {

// Through UTF-16, whose conversions the packet codec already has.
std::wstring wideFromUtf8(std::string_view text) {
    std::u16string units = ptpip::utf16FromUtf8(text);
    std::wstring out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        out += wchar_t(c);
    }
    return out;
}

std::string utf8FromWide(std::wstring_view text) {
    std::u16string units;
    for (wchar_t w : text) {
        auto c = char32_t(w);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            units += char16_t(0xD800 | (c >> 10));
            units += char16_t(0xDC00 | (c & 0x3FF));
        } else {
            units += char16_t(c);
        }
    }
    return ptpip::utf8FromUtf16(units);
}

}  // namespace ptpsock
