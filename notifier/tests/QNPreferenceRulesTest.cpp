/*
 * Checks the rules behind the preferences that need no window: which localization key a tab or
 * menu item gets, how a setting of an unexpected kind is read, and in which order firmware
 * categories are listed. The first two are free functions fed with literals, while the ordering
 * also takes the fixture's resources_. Input that no rule covers gives an empty key, the caller's
 * default or a late place in the order, not an error.
 */
#include <algorithm>

#include "QNPreferenceRules.h"
#include "QuillonFixture.h"

namespace qn::test {
namespace {

using orvel::Value;

TEST(QNPreferenceRules, KeysOfTabsAndMenuItems) {
    EXPECT_EQ(QNLocalizeKeyForPreferenceTabItem(0), "IDS_Conf_Tab_Schedule");
    EXPECT_EQ(QNLocalizeKeyForPreferenceTabItem(2), "IDS_Conf_Tab_Language");
    EXPECT_EQ(QNLocalizeKeyForPreferenceTabItem(3), "");
    EXPECT_EQ(QNLocalizeKeyForPreferenceTabItem(-1), "");
    EXPECT_EQ(QNLocalizeKeyForPreferenceAutoConnectInterval(14), "IDS_Conf_Sched_Connect_PDMenu_2Weeks");
    EXPECT_EQ(QNLocalizeKeyForPreferenceAutoConnectInterval(8), "");
    const std::string prefix = "IDS_Conf_Sched_Info_AfterApp_PDMenu";
    EXPECT_EQ(QNLocalizeKeyForPreferenceInformationInterval(&prefix, 60), prefix + "_1hour");
    // An interval without a menu item gives an empty key altogether, not the bare prefix. A null
    // prefix counts as an empty one, so a known interval still gives its suffix.
    EXPECT_EQ(QNLocalizeKeyForPreferenceInformationInterval(&prefix, 45), "");
    EXPECT_EQ(QNLocalizeKeyForPreferenceInformationInterval(nullptr, 0), "_SameTime");
    EXPECT_TRUE(QNPreferenceController_isPreferenceTabIdentifier("firmware"));
    EXPECT_FALSE(QNPreferenceController_isPreferenceTabIdentifier("Firmware"));
}

TEST(QNPreferenceRules, SettingsOfTheWrongKindReadAsTheDefault) {
    const Value::Dictionary preferences{{"on", Value(true)},
                                        {"number", Value(14)},
                                        {"text", Value("14")},
                                        {"real", Value(30.0)},
                                        {"list", Value(Value::Array{})}};
    EXPECT_TRUE(QNPreferenceBool(preferences, "on", false));
    EXPECT_TRUE(QNPreferenceBool(preferences, "missing", true));
    EXPECT_FALSE(QNPreferenceBool(preferences, "text", false));
    EXPECT_EQ(QNPreferenceInteger(preferences, "number", 7), 14);
    EXPECT_EQ(QNPreferenceInteger(preferences, "text", 7), 7);
    EXPECT_EQ(QNPreferenceInteger(preferences, "list", 7), 7);
    // A real number is converted, 30.0 to 30, whereas the text "14" above is not parsed and leaves
    // the default 7.
    EXPECT_EQ(QNPreferenceInteger(preferences, "real", 7), 30);
}

class QNPreferenceCategoryOrder : public QuillonFixture {};

TEST_F(QNPreferenceCategoryOrder, SortedBySortValueWithUnknownsLast) {
    Value::Array categories{Value(Value::Dictionary{{"Name", Value("Mystery")}}),
                            Value(Value::Dictionary{{"Name", Value("Flash")}}),
                            Value(Value::Dictionary{{"Name", Value("")}}),
                            Value(Value::Dictionary{{"Name", Value("Camera")}})};
    // The comparison is three-way; testing for < 0 makes it the strict ordering that
    // std::stable_sort requires.
    std::stable_sort(categories.begin(), categories.end(), [this](const Value& a, const Value& b) {
        return QNPreferenceController_compareFirmwareCategory(a, b, *resources_) < 0;
    });
    std::vector<std::string> names;
    for (const Value& category : categories) names.push_back(*category.find("Name")->asString());
    // The empty name starts behind "Mystery" and ends before it, so the comparison itself ranks it
    // lower; stability alone would have kept "Mystery" first.
    EXPECT_EQ(names, (std::vector<std::string>{"Camera", "Flash", "", "Mystery"}));
    EXPECT_EQ(QNPreferenceController_firmwareCategoryCompareValue(Value("no dictionary"), *resources_), 5u);
}

}  // namespace
}  // namespace qn::test
