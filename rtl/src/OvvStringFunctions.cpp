/*
 * Joins, searches, compares, cuts, splits, replaces and formats text values held as UTF-8. Most
 * functions turn their arguments into UTF-16 with Units, work on code units through ICU, and go
 * back through UnitsResult; a text that cannot be converted then gives an empty value or, in the
 * comparisons, 0. The IgnoreEncode functions, OvvStringDataCat, OvvStringDataReplace and
 * OvvStringDataSplit work on the UTF-8 bytes without checking them. No state is kept between
 * calls, and searches return the rest of the text from the match on, not a position.
 */
#include <OvbKestonRTL/OvvStringFunctions.h>

#include <orvel/text.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace {

// Passes a C string, so the length of `text` is not handed on: a zero byte inside it would mark
// the end.
COvvStringData Utf8Result(const std::string& text) {
    COvvStringData result;
    result.InitWithUtf8(text.c_str());
    return result;
}

// The text as UTF-16 units; none when its UTF-8 form is not valid UTF-8.
std::optional<std::u16string> Units(const COvvStringData& text) {
    return orvel::text::utf8ToUtf16(text.GetPtrUtf8());
}

// Units that have no UTF-8 form give a default value, so callers do not have to tell that failure
// from an empty result.
COvvStringData UnitsResult(const std::u16string& units) {
    const auto utf8 = orvel::text::utf16ToUtf8(units);
    return utf8 ? Utf8Result(*utf8) : COvvStringData();
}

// ICU promises only the sign of a comparison, not its size; this reduces it to -1, 0 or 1.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The exact comparison is by code unit, not code point: U+10000 starts with the unit 0xD800 and so
// sorts before U+FF5E. The case-blind one uses full case folding, in which "ß" equals "ss".
int CompareUnits(const std::u16string& a, const std::u16string& b, bool ignoreCase) {
    const auto la = static_cast<int32_t>(a.size());
    const auto lb = static_cast<int32_t>(b.size());
    if (!ignoreCase) return Sign(u_strCompare(a.data(), la, b.data(), lb, false));
    UErrorCode status = U_ZERO_ERROR;
    const int result = u_strCaseCompare(a.data(), la, b.data(), lb, U_FOLD_CASE_DEFAULT, &status);
    return U_FAILURE(status) ? 0 : Sign(result);
}

enum class Direction { First, Last };

// Slides a window as long as `find` over the text and returns the text from the first window that
// matches. In "abcabc" with "bc", `last` is 4: First tries 0, then 1 and gives "bcabc"; Last
// starts at 4 and gives "bc". Since the window has the length of `find` in units, a case-blind
// search does not find "ss" in "ß".
COvvStringData Find(const COvvStringData& text, const COvvStringData& find, Direction direction,
                    bool ignoreCase) {
    const auto t = Units(text);
    const auto f = Units(find);
    // The length test also keeps the unsigned subtraction below from wrapping round.
    if (!t || !f || f->empty() || f->size() > t->size()) return {};
    const std::size_t last = t->size() - f->size();
    for (std::size_t i = 0; i <= last; ++i) {
        const std::size_t at = direction == Direction::First ? i : last - i;
        if (CompareUnits(t->substr(at, f->size()), *f, ignoreCase) == 0) return UnitsResult(t->substr(at));
    }
    return {};
}

// Asks ICU for the length first, then maps into a buffer of that size, because case mapping can
// change the length: "ß" is one unit and becomes "SS", two. The empty locale name selects ICU's
// root rules, so the result does not depend on the user's language.
COvvStringData MapCase(const COvvStringData& text, bool upper) {
    const auto t = Units(text);
    if (!t) return {};
    auto map = upper ? u_strToUpper : u_strToLower;
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(t->size());
    const int32_t needed = map(nullptr, 0, t->data(), length, "", &status);
    // An overflow is the expected answer to the measuring call with no buffer; other failures end
    // the mapping.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
    std::u16string out(static_cast<std::size_t>(needed), u'\0');
    // ICU functions return at once when the status they are given already holds a failure, so the
    // overflow must be cleared before the second call.
    status = U_ZERO_ERROR;
    map(out.data(), needed, t->data(), length, "", &status);
    return U_FAILURE(status) ? COvvStringData() : UnitsResult(out);
}

// One character of the byte-level comparison: its length from the lead byte, and its value.
struct ByteCharacter {
    std::size_t length;
    std::uint32_t value;
};

// Needs `left` to be at least 1 and never returns a length above it, so the caller can subtract
// the length without wrapping.
ByteCharacter ReadByteCharacter(const unsigned char* p, std::size_t left) {
    const unsigned char lead = p[0];
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead < 0x80)
        length = 1, value = lead;
    else if ((lead & 0xE0) == 0xC0)
        length = 2, value = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, value = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, value = lead & 0x07;
    else if ((lead & 0xFC) == 0xF8)
        length = 5, value = lead & 0x03;
    else if ((lead & 0xFE) == 0xFC)
        length = 6, value = lead & 0x01;
    // A byte that begins no sequence, or a sequence the end of the text cuts short, is a
    // character of its own, valued above every code point.
    if (length == 0 || length > left)
        return {1, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(lead)))};
    // Each following byte adds its low six bits and is not checked to be a continuation byte. É is
    // C3 89: 0xC3 & 0x1F is 3, shifted to 0xC0, plus 9 gives 0xC9, which folds to 0xE9, the value
    // of é.
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (p[i] & 0x3F);
    // A-Z, À-Ö and Ø-Ý compare as their small letters.
    const bool folded = (value >= 0x41 && value <= 0x5A) || (value >= 0xC0 && value <= 0xD6) ||
                        (value >= 0xD8 && value <= 0xDD);
    return {length, folded ? value + 0x20 : value};
}

}  // namespace

COvvStringData OvvStringDataCat(const COvvStringData& a, const COvvStringData& b) {
    return Utf8Result(std::string(a.GetPtrUtf8()) + b.GetPtrUtf8());
}

COvvStringData OvvStringDataStr(const COvvStringData& text, const COvvStringData& find) {
    return Find(text, find, Direction::First, false);
}

COvvStringData OvvStringDataStrNoCase(const COvvStringData& text, const COvvStringData& find) {
    return Find(text, find, Direction::First, true);
}

COvvStringData OvvStringDataStrReverse(const COvvStringData& text, const COvvStringData& find) {
    return Find(text, find, Direction::Last, false);
}

// Compares bytes from the end backwards, so it also works on text that is not valid UTF-8.
COvvStringData OvvStringDataStrReverseIgnoreEncode(const COvvStringData& text, const COvvStringData& find) {
    const std::string t = text.GetPtrUtf8();
    const std::string f = find.GetPtrUtf8();
    if (f.size() >= t.size()) return {};
    // The counter starts one above the last possible offset and is lowered after the test, so
    // offset 0 is still tried and the unsigned value does not wrap inside the loop. For "a/b/c"
    // and "/" it tries 4, then 3, and returns "/c".
    for (std::size_t at = t.size() - f.size() + 1; at-- > 0;) {
        if (t.compare(at, f.size(), f) == 0) return Utf8Result(t.substr(at));
    }
    return {};
}

// Skips `n` UTF-16 units, not characters: a character outside the basic plane counts as two. `n`
// equal to the length gives empty text; a larger one must be turned away first because substr
// would throw.
COvvStringData OvvStringDataInc(const COvvStringData& text, unsigned int n) {
    const auto t = Units(text);
    if (!t || n > t->size()) return {};
    return UnitsResult(t->substr(n));
}

COvvStringData OvvStringDataLower(const COvvStringData& text) { return MapCase(text, false); }
COvvStringData OvvStringDataUpper(const COvvStringData& text) { return MapCase(text, true); }

// 0 means equal, but also that one of the texts is not valid UTF-8 and could not be compared.
int OvvStringDataCmp(const COvvStringData& a, const COvvStringData& b) {
    const auto ua = Units(a);
    const auto ub = Units(b);
    return ua && ub ? CompareUnits(*ua, *ub, false) : 0;
}

int OvvStringDataCmpi(const COvvStringData& a, const COvvStringData& b) {
    const auto ua = Units(a);
    const auto ub = Units(b);
    return ua && ub ? CompareUnits(*ua, *ub, true) : 0;
}

int OvvStringDataCmpn(const COvvStringData& a, const COvvStringData& b, unsigned int n) {
    const auto ua = Units(a);
    const auto ub = Units(b);
    return ua && ub ? CompareUnits(ua->substr(0, n), *ub, false) : 0;
}

// Both texts are cut to `n` units before folding; substr stops at the end of a shorter text, so
// `n` may exceed either length.
int OvvStringDataCmpni(const COvvStringData& a, const COvvStringData& b, unsigned int n) {
    const auto ua = Units(a);
    const auto ub = Units(b);
    return ua && ub ? CompareUnits(ua->substr(0, n), ub->substr(0, n), true) : 0;
}

// Gives an order even for bytes that are not valid UTF-8, where OvvStringDataCmpi returns 0. Both
// sides advance by their own character lengths, and when one text runs out first it is the
// smaller: "ab" against "abc" gives -1.
int OvvStringDataCmpiIgnoreEncode(const COvvStringData& a, const COvvStringData& b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a.GetPtrUtf8());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.GetPtrUtf8());
    std::size_t leftA = std::strlen(a.GetPtrUtf8());
    std::size_t leftB = std::strlen(b.GetPtrUtf8());
    while (leftA > 0) {
        if (leftB == 0) return 1;
        const ByteCharacter ca = ReadByteCharacter(pa, leftA);
        const ByteCharacter cb = ReadByteCharacter(pb, leftB);
        if (ca.value != cb.value) return ca.value > cb.value ? 1 : -1;
        pa += ca.length, leftA -= ca.length;
        pb += cb.length, leftB -= cb.length;
    }
    return leftB == 0 ? 0 : -1;
}

// Replaces until no occurrence is left, including those a replacement forms with its neighbours.
// Replacing "ab" by "b" in "aab" gives "ab" on the first pass and "b" on the second.
COvvStringData OvvStringDataReplace(const COvvStringData& text, const COvvStringData& find,
                                    const COvvStringData& replacement) {
    const std::string f = find.GetPtrUtf8();
    // An empty search text would match at every position.
    if (f.empty()) return text;
    const std::string r = replacement.GetPtrUtf8();
    // A replacement that holds the searched text would be found again for ever: then the
    // search goes on after each inserted replacement instead of from the start.
    const bool resumeAfter = r.find(f) != std::string::npos;
    // A replacement can also form the searched text again with its neighbours, and
    // a text that keeps growing that way would never end: past these bounds the
    // text comes back unchanged.
    const std::string original = text.GetPtrUtf8();
    // The limit is at least 1 MiB: a text of 100,000 bytes may grow to 1,600,000, a short one to
    // 1,048,576.
    const std::size_t maxBytes = std::max<std::size_t>(1 << 20, 16 * original.size());
    constexpr std::size_t kMaxPasses = 1 << 20;
    std::size_t passes = 0;
    // The text is split at the point of work: `head` before it, `tail` after it, reversed, so that
    // a replacement costs its own length and not the length of everything behind it.
    std::string head;
    std::string tail(original.rbegin(), original.rend());
    // Where the next occurrence may start. Without `resumeAfter` the search begins again from the
    // start in effect: an occurrence that does not reach into the last replacement would lie in
    // text that held none before it, so the search starts where one could just reach into it.
    std::size_t from = 0;
    for (;;) {
        // Moves bytes from `tail` to `head` until `head` ends in an occurrence that starts at
        // `from` or later. Only the end of `head` needs testing, since earlier ends were tested as
        // it grew.
        while (head.size() < from + f.size() || head.compare(head.size() - f.size(), f.size(), f) != 0) {
            if (tail.empty()) return passes > 0 ? Utf8Result(head) : text;
            head.push_back(tail.back());
            tail.pop_back();
        }
        const std::size_t at = head.size() - f.size();
        head.replace(at, f.size(), r);
        if (++passes > kMaxPasses || head.size() + tail.size() > maxBytes) return text;
        // Steps back by up to one byte less than the searched text, the furthest an occurrence can
        // start before the replacement and still reach into it; std::min keeps the offset from
        // going below 0.
        from = resumeAfter ? head.size() : at - std::min(at, f.size() - 1);
        // Bytes behind `from` go back to `tail` to be scanned again; after a resumed search there
        // are none.
        for (; head.size() > from; head.pop_back()) tail.push_back(head.back());
    }
}

// Empty pieces are dropped: ",a,,b" split at "," gives "a" and "b". A text without the separator
// gives no pieces at all, not one piece with the whole text. The list is cleared before the texts
// are read, so neither may be an element of it.
void OvvStringDataSplit(const COvvStringData& text, const COvvStringData& separator,
                        std::vector<COvvStringData>* pieces) {
    if (!pieces) return;
    pieces->clear();
    const std::string t = text.GetPtrUtf8();
    const std::string s = separator.GetPtrUtf8();
    if (s.empty() || t.find(s) == std::string::npos) return;
    std::size_t start = 0;
    for (std::size_t at = t.find(s); at != std::string::npos; at = t.find(s, start)) {
        if (at > start) pieces->push_back(Utf8Result(t.substr(start, at - start)));
        start = at + s.size();
    }
    if (start < t.size()) pieces->push_back(Utf8Result(t.substr(start)));
}

// Works by code point, so a surrogate pair is matched and removed as a whole. With spaces in
// `chars`, "  a b " trimmed on both sides gets `begin` 2 and `end` 5, which leaves "a b"; members
// between the ends stay.
COvvStringData OvvString::Trim(const COvvStringData& text, const COvvStringData& chars, bool left,
                               bool right) {
    const auto set = Units(chars);
    if (!set || set->empty() || (!left && !right)) return text;
    const auto t = Units(text);
    if (!t) return text;
    std::set<UChar32> members;
    for (int32_t i = 0; i < static_cast<int32_t>(set->size());) {
        UChar32 c;
        U16_NEXT(set->data(), i, static_cast<int32_t>(set->size()), c);
        members.insert(c);
    }
    const auto length = static_cast<int32_t>(t->size());
    bool holdsMember = false;
    for (int32_t i = 0; i < length && !holdsMember;) {
        UChar32 c;
        U16_NEXT(t->data(), i, length, c);
        holdsMember = members.count(c) != 0;
    }
    // Without a member anywhere there is nothing to trim, and the value comes back as given
    // instead of being converted twice.
    if (!holdsMember) return text;

    int32_t begin = 0;
    int32_t end = length;
    while (left && begin < end) {
        int32_t next = begin;
        UChar32 c;
        U16_NEXT(t->data(), next, end, c);
        if (!members.count(c)) break;
        begin = next;
    }
    // Stops at `begin`, so a text made only of members ends with both equal and gives an empty
    // value.
    while (right && end > begin) {
        int32_t previous = end;
        UChar32 c;
        U16_PREV(t->data(), begin, previous, c);
        if (!members.count(c)) break;
        end = previous;
    }
    if (begin == end) return {};
    return UnitsResult(t->substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

COvvStringData OvvStringDataTrim(const COvvStringData& text, const COvvStringData& chars) {
    return OvvString::Trim(text, chars, true, true);
}

COvvStringData OvvStringDataTrimLeft(const COvvStringData& text, const COvvStringData& chars) {
    return OvvString::Trim(text, chars, true, false);
}

COvvStringData OvvStringDataTrimRight(const COvvStringData& text, const COvvStringData& chars) {
    return OvvString::Trim(text, chars, false, true);
}

// The format is a pointer because va_start on a reference parameter is undefined. The arguments
// must match the pattern as for printf.
COvvStringData OvvStringDataFormat(const COvvStringData* format, ...) {
    if (!format) return {};
    format->GetPtrSystemEncoding();  // built first and kept in the format's value
    const char* pattern = format->GetPtrUtf8();
    va_list arguments;
    va_start(arguments, format);
    // Measuring uses up an argument list, so it runs on a copy and the second call still finds the
    // arguments at their start.
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, pattern, measuring);
    va_end(measuring);
    COvvStringData result;
    if (length >= 0) {
        // vsnprintf also writes a closing zero, which needs one byte more and is removed
        // afterwards: "%d" with 42 measures 2 and uses 3.
        std::string out(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(out.data(), out.size(), pattern, arguments);
        out.pop_back();
        result = Utf8Result(out);
    }
    va_end(arguments);
    return result;
}
