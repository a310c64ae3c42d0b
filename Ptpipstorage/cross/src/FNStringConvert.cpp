#include "FNStringConvert.h"

#include <cwchar>
#include <vector>

namespace {

// Strict UTF-8 decoding to code points; false on any malformed sequence.
bool DecodeUtf8(const unsigned char* p, std::vector<char16_t>& units)
{
    while (*p) {
        uint32_t c = *p++;
        int extra;
        uint32_t min;
        if (c < 0x80) { extra = 0; min = 0; }
        else if ((c & 0xE0) == 0xC0) { c &= 0x1F; extra = 1; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { c &= 0x0F; extra = 2; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { c &= 0x07; extra = 3; min = 0x10000; }
        else return false;
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) return false;
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(char16_t(0xD800 + (c >> 10)));
            units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(char16_t(c));
        }
    }
    return true;
}

}  // namespace

int32_t FNConvertToWide(wchar_t* out, const char* text)
{
    std::vector<char16_t> units;
    if (!DecodeUtf8(reinterpret_cast<const unsigned char*>(text), units)) return 0;
    for (size_t i = 0; i < units.size(); ++i) out[i] = wchar_t(units[i]);
    if (!units.empty()) out[units.size()] = 0;
    return int32_t(units.size());
}

int32_t FNConvertToNarrow(char* out, const wchar_t* text, size_t size)
{
    if (size == 0) return 0;
    std::vector<char> bytes;
    for (const wchar_t* p = text; *p; ++p) {
        uint32_t c = uint32_t(*p) & 0xFFFF;  // each wide character is one UTF-16 unit
        if (c >= 0xD800 && c <= 0xDBFF) {
            uint32_t low = uint32_t(p[1]) & 0xFFFF;
            if (low < 0xDC00 || low > 0xDFFF) return 0;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++p;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return 0;
        }
        if (c < 0x80) {
            bytes.push_back(char(c));
        } else if (c < 0x800) {
            bytes.push_back(char(0xC0 | (c >> 6)));
            bytes.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            bytes.push_back(char(0xE0 | (c >> 12)));
            bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(char(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(char(0xF0 | (c >> 18)));
            bytes.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    if (bytes.size() + 1 > size) return 0;
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = bytes[i];
    out[bytes.size()] = 0;
    return int32_t(bytes.size());
}
