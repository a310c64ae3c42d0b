// A text-field formatter that admits only a set of characters and a length: a refused character
// disappears from the field instead of the keystroke failing; an edit that makes the text too long
// is refused whole, so the text already there is never cut.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "orvel/ui/control.h"
#include "orvel/ui/text_field.h"

namespace lumetra {

class LMValidationFormatter : public orvel::ui::Formatter {
public:
    // No limit and no character set.
    LMValidationFormatter() = default;
    // The 94 printable ASCII characters and the blank without the backslash, plus the yen sign in the
    // Japanese localization or else the backslash. A length of 0 or 1 means no limit.
    static std::shared_ptr<LMValidationFormatter> romanCharacterFormatterWithLength(std::size_t length);

    std::optional<std::size_t> maximumLength() const { return maximumLength_; }
    void setMaximumLength(std::optional<std::size_t> length) { maximumLength_ = length; }
    const std::optional<std::set<char32_t>>& validCharacterSet() const { return validCharacterSet_; }
    void setValidCharacterSet(std::optional<std::set<char32_t>> set) { validCharacterSet_ = std::move(set); }

    bool objectValueForString(const std::string& text, orvel::ui::PropertyValue& value,
                              std::string& error) const override;
    // Cleans the text of refused characters (false with the cleaned text as replacement); a text
    // still longer than the length is refused without a replacement. Characters are counted as
    // Unicode code points.
    bool isPartialStringValid(const std::string& partial, std::optional<std::string>& replacement,
                              std::string& error) const override;

private:
    std::optional<std::size_t> maximumLength_;
    std::optional<std::set<char32_t>> validCharacterSet_;
};

// Gives the field the roman character formatter of that length, and the field the same limit so
// that a paste is cut to the room left beside the text that stays instead of being refused.
void useRomanCharacterFormatter(orvel::ui::TextField& field, std::size_t length);

}  // namespace lumetra
