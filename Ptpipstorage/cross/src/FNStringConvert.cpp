/*
 * Converts text between UTF-8 and wide strings, all or nothing: refused input returns 0 and leaves
 * the output buffer untouched. Empty text returns 0 too, so the result alone can't tell the two
 * apart.
 */
#include "FNStringConvert.h"

#include <orvel/text.h>

#include <cstring>
#include <string>

namespace storage {

namespace {

// The characters of wide text: surrogate pairs joined, whole code points kept; a lone
// surrogate stays as it is, for the strict conversion to refuse.
std::u32string Characters(const wchar_t* text) {
    std::u32string characters;
    for (const wchar_t* p = text; *p; ++p) {
        auto c = char32_t(*p);
        // At the last character p[1] is the terminator, which fails the low-surrogate test, so the
        // loop never steps past the end.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            ++p;
        }
        characters += c;
    }
    return characters;
}

}  // namespace

int32_t FNConvertToWide(wchar_t* out, const char* text) {
    const std::optional<std::u16string> units = orvel::text::utf8ToUtf16(text);
    if (!units) return 0;
    for (size_t i = 0; i < units->size(); ++i) out[i] = wchar_t((*units)[i]);
    // Empty text writes no terminator here.
    if (!units->empty()) out[units->size()] = 0;
    return int32_t(units->size());
}

int32_t FNConvertToNarrow(char* out, const wchar_t* text, size_t size) {
    if (size == 0) return 0;
    const std::optional<std::string> bytes = orvel::text::utf32ToUtf8(Characters(text));
    // The extra byte is the terminator's: four bytes of text need a size of 5.
    if (!bytes || bytes->size() + 1 > size) return 0;
    std::memcpy(out, bytes->data(), bytes->size());
    out[bytes->size()] = 0;
    return int32_t(bytes->size());
}

std::u16string FNWideToUTF16Units(const wchar_t* text, size_t count) {
    std::u16string units;
    units.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Unsigned, so a negative wchar_t also lands above 0x10FFFF.
        const auto c = uint32_t(text[i]);
        if (c > 0x10FFFF) {
            units += char16_t(0xFFFD);
        } else if (c > 0xFFFF) {
            units += char16_t(0xD800 + ((c - 0x10000) >> 10));
            units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += char16_t(c);
        }
    }
    return units;
}

}  // namespace storage
