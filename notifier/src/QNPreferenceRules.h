// The preferences panel's rules without its window: text keys of tabs and menu items, tab
// identifiers, the order of firmware categories and settings read with the panel's defaults.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "QNBundleResources.h"
#include "orvel/notice.h"
#include "orvel/value.h"

namespace qn {

inline constexpr std::string_view QNPreferenceTab_Schedule = "schedule";
inline constexpr std::string_view QNPreferenceTab_Firmware = "firmware";
inline constexpr std::string_view QNPreferenceTab_Language = "language";

inline constexpr orvel::Notice<> QNPreferenceFirmwareDidChangeNotification{
    "QNPreferenceFirmwareDidCahngeNotification"};

// Tab 0, 1, 2: its label key; any other index the empty text.
std::string QNLocalizeKeyForPreferenceTabItem(std::int64_t index);
// 7, 14, 30 days: the menu item's key; any other the empty text.
std::string QNLocalizeKeyForPreferenceAutoConnectInterval(std::int64_t days);
// The prefix and "_SameTime", "_15min", "_30min" or "_1hour" for 0, 15, 30, 60 minutes; else empty.
std::string QNLocalizeKeyForPreferenceInformationInterval(const std::string* prefix, std::int64_t minutes);
bool QNPreferenceController_isPreferenceTabIdentifier(std::string_view identifier);

// The category's "CategorySortValues" entry ("OTHER" for a category without a name); 4294967295
// for one without a value, which so sorts last.
std::uint32_t QNPreferenceController_firmwareCategoryCompareValue(const orvel::Value& category,
                                                                  QNBundleResources& resources);
// Ascending by sort value: -1, 0 or 1.
int QNPreferenceController_compareFirmwareCategory(const orvel::Value& a, const orvel::Value& b,
                                                   QNBundleResources& resources);

// A setting the panel shows: the stored number (or boolean), else the default.
bool QNPreferenceBool(const orvel::Value::Dictionary& preferences, std::string_view key, bool fallback);
std::int64_t QNPreferenceInteger(const orvel::Value::Dictionary& preferences, std::string_view key,
                                 std::int64_t fallback);

}  // namespace qn
