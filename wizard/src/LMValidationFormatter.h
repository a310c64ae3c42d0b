// A text-field formatter that admits only a set of characters and a length: a refused character
// disappears from the field and a longer text (a paste) is cut, instead of the keystroke failing.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "orvel/ui/control.h"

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
    // Cleans the text of refused characters, then cuts it to the length; false with the cleaned text
    // as replacement when either changed it. Characters are counted as Unicode code points.
    bool isPartialStringValid(const std::string& partial, std::optional<std::string>& replacement,
                              std::string& error) const override;

private:
    std::optional<std::size_t> maximumLength_;
    std::optional<std::set<char32_t>> validCharacterSet_;
};

}  // namespace lumetra
