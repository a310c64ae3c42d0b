// Comparisons of texts the way the Finder and the feeds' version rules order them.
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <memory>

#include "Quillon/QNFoundationExtend.h"

namespace qn {
namespace {

// Lets the unique_ptr close the collator on every return path, the failing ones included.
struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// A collator of the current locale (root when ICU has none) with the given options set.
CollatorPtr OpenCollator(UColAttributeValue strength) {
    UErrorCode status = U_ZERO_ERROR;
    // The C locale's collation orders by code points, case first; the Finder's order is the root one.
    const std::string_view locale = uloc_getDefault();
    // An empty name asks ICU for the root collation, a null one for the default locale.
    CollatorPtr collator(ucol_open(locale.starts_with("en_US_POSIX") ? "" : nullptr, &status));
    if (U_FAILURE(status)) return nullptr;
    // ICU functions do nothing once status holds a failure, so the single test after these calls
    // covers all of them.
    ucol_setAttribute(collator.get(), UCOL_STRENGTH, strength, &status);
    // Digit runs sort by value, so "item2" comes before "item10".
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    return U_SUCCESS(status) ? std::move(collator) : nullptr;
}

// Opens a collator for each call. When ICU can't provide one or the comparison fails, plain byte
// order answers instead, still as -1, 0 or 1.
int Compare(UColAttributeValue strength, std::string_view a, std::string_view b) {
    const CollatorPtr collator = OpenCollator(strength);
    if (!collator) return a < b ? -1 : (a == b ? 0 : 1);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(collator.get(), a.data(), static_cast<int32_t>(a.size()),
                                                     b.data(), static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return a < b ? -1 : (a == b ? 0 : 1);
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

std::u16string Folded(std::string_view text) {
    // A text never takes more UTF-16 units than it has UTF-8 bytes; the extra unit leaves room for
    // the terminator.
    std::u16string wide(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8Lenient(reinterpret_cast<UChar*>(wide.data()), static_cast<int32_t>(wide.size()), &length,
                         text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return {};
    wide.resize(static_cast<std::size_t>(length));
    // Full case folding can lengthen a text, one unit becoming up to three, so the buffer is sized
    // for that.
    std::u16string folded(wide.size() * 3 + 1, u'\0');
    status = U_ZERO_ERROR;
    const int32_t foldedLength =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                      reinterpret_cast<const UChar*>(wide.data()), length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return {};
    folded.resize(static_cast<std::size_t>(foldedLength));
    return folded;
}

}  // namespace

// Secondary strength: case and width (tertiary differences) do not count; accents and punctuation do.
int CompareLikeFinder(std::string_view a, std::string_view b) { return Compare(UCOL_SECONDARY, a, b); }

// Uses full case folding and no collator, so "Straße" equals "STRASSE", while accents still count,
// and a composed accent differs from a decomposed one.
bool IsEqualToStringCaseInsensitive(std::string_view a, std::string_view b) { return Folded(a) == Folded(b); }

// Walks both texts together, comparing digit runs as numbers and other bytes singly. For "1.10"
// and "1.9" the walk passes "1." and then meets 10 against 9, so the answer is 1.
int CompareNumericCaseInsensitive(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i] >= '0' && a[i] <= '9', digitB = b[j] >= '0' && b[j] <= '9';
        if (digitA && digitB) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && a[endA] >= '0' && a[endA] <= '9') ++endA;
            while (endB < b.size() && b[endB] >= '0' && b[endB] <= '9') ++endB;
            // Leading zeros do not make a number larger.
            std::size_t startA = i, startB = j;
            while (startA + 1 < endA && a[startA] == '0') ++startA;
            while (startB + 1 < endB && b[startB] == '0') ++startB;
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // order as text. Nothing is converted to an integer, so no length of number can
            // overflow.
            if (endA - startA != endB - startB) return endA - startA < endB - startB ? -1 : 1;
            const int order = a.substr(startA, endA - startA).compare(b.substr(startB, endB - startB));
            if (order != 0) return order < 0 ? -1 : 1;
            // Equal numbers are skipped with their zeros, so "1.07" and "1.7" compare as equal.
            i = endA;
            j = endB;
            continue;
        }
        // Folds ASCII letters only. The bytes are compared unsigned, which puts those of non-ASCII
        // characters after all ASCII ones.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        const unsigned char ca = static_cast<unsigned char>(lower(a[i])),
                            cb = static_cast<unsigned char>(lower(b[j]));
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i == a.size() && j == b.size()) return 0;
    // One text has run out, and the one that ended sorts first.
    return i == a.size() ? -1 : 1;
}

// Accepts any negative or positive number, not just -1 and 1.
int QNComparisonResultReverse(int result) { return result == 0 ? 0 : (result < 0 ? 1 : -1); }

// Smaller means larger in neither dimension and different in at least one: 10x20 is smaller than
// 10x30. Of 10x30 and 20x20 neither is smaller than the other, so a false answer does not mean "at
// least as large".
bool QNSizeIsSmallerThan(QNSize a, QNSize b) {
    if (a.width > b.width || a.height > b.height) return false;
    return !(a.width == b.width && a.height == b.height);
}

}  // namespace qn
