/*
 * Filters what is typed into a text field by a character set first and a length second, both
 * optional. The factory builds the roman set for the current localization, and
 * useRomanCharacterFormatter installs such a formatter on a field together with the same limit.
 */
#include "LMValidationFormatter.h"

#include "Adapter/AppUtilities.h"
#include "orvel/text.h"

namespace lumetra {

namespace {

constexpr char32_t kYenSign = 0x00A5;

std::set<char32_t> romanCharacters(bool japanese) {
    std::set<char32_t> set;
    // The backslash is left out here because exactly one of yen sign and backslash is added after
    // the loop.
    for (char32_t c = 0x20; c <= 0x7E; ++c)
        if (c != U'\\') set.insert(c);
    set.insert(japanese ? kYenSign : U'\\');
    return set;
}

}  // namespace

std::shared_ptr<LMValidationFormatter> LMValidationFormatter::romanCharacterFormatterWithLength(
    std::size_t length) {
    auto formatter = std::make_shared<LMValidationFormatter>();
    formatter->setValidCharacterSet(romanCharacters(isJapaneseLocalization()));
    if (length >= 2) formatter->setMaximumLength(length);
    return formatter;
}

bool LMValidationFormatter::objectValueForString(const std::string& text, orvel::ui::PropertyValue& value,
                                                 std::string&) const {
    // The text is the value as it stands; the checks happen in isPartialStringValid, so this
    // conversion does not fail.
    value = orvel::ui::PropertyValue(text);
    return true;
}

bool LMValidationFormatter::isPartialStringValid(const std::string& partial,
                                                 std::optional<std::string>& replacement,
                                                 std::string& error) const {
    std::u32string text = orvel::text::utf8ToUtf32Lossy(partial);
    bool valid = true;
    // Erasing works on code points, so a refused character of several UTF-8 bytes goes as a whole.
    if (validCharacterSet_ &&
        std::erase_if(text, [&](char32_t c) { return !validCharacterSet_->contains(c); }) > 0) {
        replacement = orvel::text::utf32ToUtf8Lossy(text);
        valid = false;
    }
    // The length is measured after cleaning. With a limit of 4 and a refused "é", "abcdé" comes
    // back as "abcd", while "abcdeé" still has 5 characters: the replacement set above is
    // withdrawn and the edit refused.
    if (maximumLength_ && text.size() > *maximumLength_) {
        replacement.reset();
        error = "longer than " + std::to_string(*maximumLength_) + " characters";
        return false;
    }
    return valid;
}

void useRomanCharacterFormatter(orvel::ui::TextField& field, std::size_t length) {
    auto formatter = LMValidationFormatter::romanCharacterFormatterWithLength(length);
    // Read the limit before the pointer is moved into the field; a formatter without one passes 0.
    field.setMaximumLength(formatter->maximumLength().value_or(0));
    field.setFormatter(std::move(formatter));
}

}  // namespace lumetra
