// The comparison on ICU: normalization, case folding and digit runs.
#include "StringCompare.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "orvel/text.h"

namespace textmatch {

namespace {

// Case folding runs first and decomposition second, so folded letters end up in one canonical
// form: "é" as U+00E9 and as "e" with U+0301 both become "e", U+0301. If ICU cannot supply the
// normalizer or it fails, the text goes on folded but not decomposed.
icu::UnicodeString prepared(std::string_view text, std::uint32_t options) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    // This is full folding and may lengthen the text: "Straße" becomes "strasse", the same as
    // folded "STRASSE".
    if (options & kCaseInsensitive) s.foldCase();
    if (!(options & kLiteral)) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString decomposed = nfd->normalize(s, status);
            if (U_SUCCESS(status)) s = decomposed;
        }
    }
    return s;
}

// Takes decimal digits of any script, not just ASCII, so the fullwidth "２" belongs to a digit run.
bool isDigit(UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }

Order orderOf(int difference) {
    return difference < 0 ? Order::Ascending : difference > 0 ? Order::Descending : Order::Same;
}

// Bytes outside A to Z pass unchanged, among them those from 0x80 up, so distinct non-ASCII bytes
// stay distinct.
unsigned char asciiFolded(unsigned char c, std::uint32_t options) {
    return (options & kCaseInsensitive) && c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Bytes that are no text compare as bytes (two different ones must not both become U+FFFD): ASCII
// letters fold under kCaseInsensitive and ASCII digit runs count by value under kNumeric.
Order compareBytes(std::string_view a, std::string_view b, std::uint32_t options) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if ((options & kNumeric) && isAsciiDigit(ca) && isAsciiDigit(cb)) {
            // Moves the index past the whole run and returns its digits without leading zeros. A
            // run of zeros gives an empty view, so "0" and "000" count as equal.
            auto run = [](std::string_view s, size_t& at) {
                while (at < s.size() && s[at] == '0') ++at;
                const size_t start = at;
                while (at < s.size() && isAsciiDigit(static_cast<unsigned char>(s[at]))) ++at;
                return s.substr(start, at - start);
            };
            const std::string_view da = run(a, i);
            const std::string_view db = run(b, j);
            // With leading zeros gone the longer run is the larger number: "10" beats "9". Nothing
            // is converted to an integer, so long runs cannot overflow.
            if (da.size() != db.size()) return da.size() < db.size() ? Order::Ascending : Order::Descending;
            if (const int difference = da.compare(db)) return orderOf(difference);
            continue;
        }
        const unsigned char fa = asciiFolded(ca, options);
        const unsigned char fb = asciiFolded(cb, options);
        if (fa != fb) return fa < fb ? Order::Ascending : Order::Descending;
        ++i;
        ++j;
    }
    // At least one text is used up here, and one with bytes left over comes after. Each side is
    // reduced to 0 or 1, so no size is narrowed to int.
    return orderOf(int(a.size() - i > 0) - int(b.size() - j > 0));
}

}  // namespace

Order compareStrings(std::string_view a, std::string_view b, std::uint32_t options) {
    if (!orvel::text::isValidUtf8(a) || !orvel::text::isValidUtf8(b)) return compareBytes(a, b, options);
    const icu::UnicodeString x = prepared(a, options);
    const icu::UnicodeString y = prepared(b, options);
    // Compares UTF-16 code units, not by locale. Under kLiteral a precomposed "é" (0xE9) therefore
    // comes after "e" with a combining accent (0x65 first).
    if (!(options & kNumeric)) return orderOf(x.compare(y));
    int32_t i = 0;
    int32_t j = 0;
    while (i < x.length() && j < y.length()) {
        const UChar32 cx = x.char32At(i);
        const UChar32 cy = y.char32At(j);
        if (isDigit(cx) && isDigit(cy)) {
            // Digit runs by value: leading zeros skipped, then the longer run is the larger number,
            // and runs of one length compare digit by digit.
            auto run = [](const icu::UnicodeString& s, int32_t& at, std::u32string& digits) {
                bool leading = true;
                while (at < s.length() && isDigit(s.char32At(at))) {
                    const int value = u_charDigitValue(s.char32At(at));
                    if (!(leading && value == 0)) {
                        leading = false;
                        // Digits are rewritten as '0' to '9', so scripts mix freely: "２" against
                        // "10" becomes "2" against "10", and the shorter comes first.
                        digits.push_back(char32_t('0' + value));
                    }
                    // Steps by code point, because digits beyond U+FFFF take two code units.
                    at = s.moveIndex32(at, 1);
                }
            };
            std::u32string dx, dy;
            run(x, i, dx);
            run(y, j, dy);
            if (dx.size() != dy.size()) return dx.size() < dy.size() ? Order::Ascending : Order::Descending;
            if (dx != dy) return dx < dy ? Order::Ascending : Order::Descending;
            continue;
        }
        if (x.charAt(i) != y.charAt(j))
            return x.charAt(i) < y.charAt(j) ? Order::Ascending : Order::Descending;
        ++i;
        ++j;
    }
    // After an equal common part the text with units left is the larger: "10.4" against "10.4.1"
    // gives 0 - 2, which is Ascending.
    return orderOf((x.length() - i) - (y.length() - j));
}

}  // namespace textmatch
