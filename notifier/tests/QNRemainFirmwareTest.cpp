/*
 * Checks the text that tells, per displayed category, how many loaded items the count limit left
 * out, and the decision whether to show it. The text is built first from the inputs and then
 * handed with the same inputs to the display check. The inputs only point at the category list and
 * the loaded items, so both must outlive them. The naming function passed in decides how a
 * category is written, which Upper makes visible in the expected text.
 */
#include <gtest/gtest.h>

#include "QNLoadItems.h"
#include "QNRemainFirmware.h"

namespace qn::test {
namespace {

using orvel::Value;

Value Category(const char* name, bool shown) {
    return Value(Value::Dictionary{{"Name", Value(name)}, {"IsDisplay", Value(shown)}});
}

// Only the number of items matters to the count, so the dictionaries stay empty.
std::vector<Value::Dictionary> Items(std::size_t count) { return std::vector<Value::Dictionary>(count); }

std::string Upper(const std::string& name) {
    std::string text = name;
    // std::toupper accepts only unsigned char values and EOF, and a plain char may be negative,
    // hence the cast first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(QNRemainFirmware, CountsWhatTheLimitHidPerDisplayedCategory) {
    // Flash has the most items but is not displayed, and the last entry has no name; neither may
    // give a line.
    const Value list(Value::Array{Category("Camera", true), Category("Flash", false), Category("Lens", true),
                                  Value(Value::Dictionary{{"IsDisplay", Value(true)}})});
    const std::map<std::string, std::vector<Value::Dictionary>> loaded{
        {"Camera", Items(5)}, {"Lens", Items(2)}, {"Flash", Items(9)}};
    struct Case {
        std::uint64_t limit;
        bool enabled, selfFeed;
        std::string text;
        bool shown;
    };
    // With a limit of 3, Camera hides 5 - 3 = 2, and Lens with its 2 items hides 0 instead of
    // going below zero. Lens still gets its line because another category hides something; once
    // none does, as with 5, the text is empty. The two flags change only whether the row is shown,
    // not the text.
    const Case cases[] = {
        {3, true, false, "CAMERA : 2\nLENS : 0\n", true},
        {5, true, false, "", false},
        {QNFirmwareCategoryCountAll, true, false, "", false},
        {3, false, false, "CAMERA : 2\nLENS : 0\n", false},
        {3, true, true, "CAMERA : 2\nLENS : 0\n", false},
        {0, true, false, "CAMERA : 5\nLENS : 2\n", true},
    };
    for (const Case& c : cases) {
        const QNRemainFirmwareInputs inputs{&list, &loaded, c.limit, c.enabled, c.selfFeed};
        const std::string text = QNRemainFirmwareString(inputs, Upper);
        EXPECT_EQ(text, c.text) << c.limit;
        EXPECT_EQ(QNNeedsDisplayRemainFirmwareItem(inputs, text), c.shown) << c.limit;
    }
}

TEST(QNRemainFirmware, ListsOfTheWrongShapeCountNothing) {
    const Value notAList("Camera");
    // The string entry is skipped without ending the count: Lens still gives 4 - 3 = 1.
    const Value wrongEntries(Value::Array{Value("Camera"), Category("Lens", true)});
    const std::map<std::string, std::vector<Value::Dictionary>> loaded{{"Lens", Items(4)}};
    EXPECT_EQ(QNRemainFirmwareString({&notAList, &loaded, 3, true, false}, Upper), "");
    EXPECT_EQ(QNRemainFirmwareString({nullptr, &loaded, 3, true, false}, Upper), "");
    EXPECT_EQ(QNRemainFirmwareString({&wrongEntries, &loaded, 3, true, false}, Upper), "LENS : 1\n");
    EXPECT_EQ(QNRemainFirmwareString({&wrongEntries, nullptr, 3, true, false}, Upper), "");
}

TEST(QNRemainFirmware, TheRowIsAnItemWithoutDateOrLink) {
    const Value::Dictionary item = QNMakeRemainFirmwareItem("More firmware");
    EXPECT_EQ(*item.at("Title").asString(), "More firmware");
    EXPECT_EQ(*item.at("Link").asString(), "");
    EXPECT_EQ(*item.at("product-version").asString(), "");
    // The date keys must be absent, not merely empty; the sum is 0 only if neither exists.
    EXPECT_EQ(item.count("Date") + item.count("LocalDate"), 0u);
}

}  // namespace
}  // namespace qn::test
