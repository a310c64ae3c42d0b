// Conversions between the notifier's text (UTF-8 std::string) and the strings of the feed library
// and of the rule engine.
#pragma once

#include <string>
#include <string_view>

#include "OvRSSLib/Q7R3String.h"

namespace qn {

enum QNCompareOptions : unsigned {
    QNCompare_Literal = 0,
    QNCompare_CaseInsensitive = 1,
    QNCompare_Numeric = 2,  // digit runs compare as numbers ("1.9" < "1.10")
};

// The text's UTF-8 as a feed-library string.
Q7R3RSSLib::Q7R3String Q7R3StringOf(std::string_view text);
// The feed-library string's text up to its first NUL; bytes that are no UTF-8 become U+FFFD.
std::string StringWithQ7R3String(const Q7R3RSSLib::Q7R3String& string);
// -1, 0 or 1.
int CompareWithQ7R3String(std::string_view text, const Q7R3RSSLib::Q7R3String& string,
                          unsigned options = QNCompare_Literal);
// Equal without regard to case.
bool IsEqualToQ7R3String(std::string_view text, const Q7R3RSSLib::Q7R3String& string);

// The rule engine's strings are plain byte strings holding UTF-8.
std::string RLStringOf(std::string_view text);
std::string StringWithRLString(const std::string& string);
int CompareWithRLString(std::string_view text, const std::string& string,
                        unsigned options = QNCompare_Literal);
bool IsEqualToRLString(std::string_view text, const std::string& string);

// The feed-library string's buffer (up to its first NUL) as a rule-engine string.
std::string Q7R3StringToRLString(const Q7R3RSSLib::Q7R3String& string);

}  // namespace qn
