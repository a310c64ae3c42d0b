// Replacing every occurrence of a text, as written or without regard to case.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Quillon/QNFoundationExtend.h"

namespace qn {
namespace {

// The length in bytes of `target` found at `at` of `text` when their code points match after
// simple case folding; 0 when they do not. Malformed bytes match only themselves.
std::size_t FoldedMatchAt(std::string_view text, std::size_t at, std::string_view target) {
    const auto* textBytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto* targetBytes = reinterpret_cast<const uint8_t*>(target.data());
    const auto textLength = static_cast<int32_t>(text.size()),
               targetLength = static_cast<int32_t>(target.size());
    int32_t i = static_cast<int32_t>(at), j = 0;
    while (j < targetLength) {
        if (i >= textLength) return 0;
        const int32_t textStart = i, targetStart = j;
        UChar32 a = 0, b = 0;
        // U8_NEXT moves the index past the character it reads and yields a negative value for a
        // malformed sequence.
        U8_NEXT(textBytes, i, textLength, a);
        U8_NEXT(targetBytes, j, targetLength, b);
        if (a < 0 || b < 0) {
            if (i - textStart != j - targetStart ||
                text.substr(static_cast<std::size_t>(textStart), static_cast<std::size_t>(i - textStart)) !=
                    target.substr(static_cast<std::size_t>(targetStart),
                                  static_cast<std::size_t>(j - targetStart))) {
                return 0;
            }
        } else if (u_foldCase(a, U_FOLD_CASE_DEFAULT) != u_foldCase(b, U_FOLD_CASE_DEFAULT)) {
            // Folding goes one code point at a time, so "ß" does not match "ss" here, unlike in
            // IsEqualToStringCaseInsensitive.
            return 0;
        }
    }
    // This counts bytes of the text, which may differ from the target's length: the Kelvin sign
    // takes three bytes and matches a one-byte "k". The caller must advance by this value.
    return static_cast<std::size_t>(i) - at;
}

}  // namespace

std::string StringReplaceOccurrencesOfString(std::string_view text, std::string_view target,
                                             std::string_view replacement) {
    // The dereference relies on the other overload giving nullopt only for a range outside the
    // text; without a range it covers the whole text.
    return *StringReplaceOccurrencesOfString(text, target, replacement, QNSearchOption::Literal);
}

std::optional<std::string> StringReplaceOccurrencesOfString(std::string_view text, std::string_view target,
                                                            std::string_view replacement,
                                                            QNSearchOption option,
                                                            std::optional<QNTextRange> range) {
    const QNTextRange part = range.value_or(QNTextRange{0, text.size()});
    // Written as a subtraction because location + length could overflow; the first test keeps the
    // subtraction from wrapping. In a text of 10 bytes, location 8 with length 3 fails, as 3 > 2.
    if (part.location > text.size() || part.length > text.size() - part.location) return std::nullopt;
    // Comes after the range test, so a bad range gives nullopt even for an empty target.
    if (target.empty()) return std::string(text);
    std::string result(text.substr(0, part.location));
    const std::size_t end = part.location + part.length;
    // Cut at the end of the range, so that a match can't reach beyond it.
    const std::string_view searched = text.substr(0, end);
    std::size_t at = part.location;
    while (at < end) {
        const std::size_t matched = option == QNSearchOption::Literal
                                        ? (searched.substr(at).starts_with(target) ? target.size() : 0)
                                        : FoldedMatchAt(searched, at, target);
        if (matched > 0) {
            result += replacement;
            // The position moves through the source, so inserted text is never searched again and
            // matches don't overlap: replacing "aa" by "b" in "aaa" gives "ba".
            at += matched;
        } else if (option == QNSearchOption::Literal) {
            result += text[at++];
        } else {
            // Whole characters, so that a match never starts inside one.
            auto next = static_cast<int32_t>(at);
            U8_FWD_1(reinterpret_cast<const uint8_t*>(searched.data()), next, static_cast<int32_t>(end));
            result += text.substr(at, static_cast<std::size_t>(next) - at);
            at = static_cast<std::size_t>(next);
        }
    }
    // The part behind the range is copied unchanged, like the part before it.
    result += text.substr(end);
    return result;
}

}  // namespace qn
