// The string class's comparison of two texts, with the option bits the installer's scripts give.
#pragma once

#include <cstdint>
#include <string_view>

namespace textmatch {

enum CompareOption : std::uint32_t {
    kCaseInsensitive = 1,
    kLiteral = 2,
    kBackwards = 4,  // no effect on a whole comparison
    kAnchored = 8,   // no effect on a whole comparison
    kNumeric = 64,
};

enum class Order { Ascending = -1, Same = 0, Descending = 1 };

// Compares UTF-8 texts: canonically equivalent texts are the same
// unless kLiteral; kCaseInsensitive folds case; kNumeric compares runs of decimal digits by value.
// When either is not valid UTF-8 both compare as bytes (ASCII folding and digit runs only).
Order compareStrings(std::string_view a, std::string_view b, std::uint32_t options);

}  // namespace textmatch
