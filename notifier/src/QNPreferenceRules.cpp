// The preferences panel's keys, identifiers, category order and setting defaults.
#include "QNPreferenceRules.h"

#include "QNPreferenceKeys.h"

namespace qn {

// Turns the panel's numbers and stored values into what it shows, and keeps no state between
// calls. The first three functions map a tab index, a number of days or a number of minutes to a
// text key. Firmware categories are ordered by a number looked up in the application resource, and
// both sides of a comparison go through the same lookup. The two readers at the end take the
// caller's default when a setting is absent or does not convert.
std::string QNLocalizeKeyForPreferenceTabItem(std::int64_t index) {
    switch (index) {
        case 0:
            return "IDS_Conf_Tab_Schedule";
        case 1:
            return "IDS_Conf_Tab_Firmware";
        case 2:
            return "IDS_Conf_Tab_Language";
        default:
            return {};
    }
}

std::string QNLocalizeKeyForPreferenceAutoConnectInterval(std::int64_t days) {
    switch (days) {
        case 7:
            return "IDS_Conf_Sched_Connect_PDMenu_1Week";
        case 14:
            return "IDS_Conf_Sched_Connect_PDMenu_2Weeks";
        case 30:
            return "IDS_Conf_Sched_Connect_PDMenu_Month";
        default:
            return {};
    }
}

std::string QNLocalizeKeyForPreferenceInformationInterval(const std::string* prefix, std::int64_t minutes) {
    // A null prefix counts as empty, so 15 minutes then gives just "_15min".
    const std::string start = prefix != nullptr ? *prefix : std::string();
    switch (minutes) {
        case 0:
            return start + "_SameTime";
        case 15:
            return start + "_15min";
        case 30:
            return start + "_30min";
        case 60:
            return start + "_1hour";
        default:
            return {};
    }
}

bool QNPreferenceController_isPreferenceTabIdentifier(std::string_view identifier) {
    return identifier == QNPreferenceTab_Schedule || identifier == QNPreferenceTab_Firmware ||
           identifier == QNPreferenceTab_Language;
}

std::uint32_t QNPreferenceController_firmwareCategoryCompareValue(const orvel::Value& category,
                                                                  QNBundleResources& resources) {
    const orvel::Value* name = category.find(QNPref_FirmCategory_Name);
    std::string key = name != nullptr && name->asString() != nullptr ? *name->asString() : std::string();
    // A missing name, one that is not text and an empty one share the "OTHER" entry.
    if (key.empty()) key = "OTHER";
    const orvel::Value::Dictionary* values =
        resources.constantDictionary(QNResource_Application, "CategorySortValues");
    if (values != nullptr) {
        if (const auto found = values->find(key); found != values->end()) {
            // The range is tested before the narrowing cast: 4294967296 would otherwise become 0
            // and sort first. A negative or non-numeric entry falls through to the same last place
            // as a missing one.
            if (const auto value = found->second.toInt64(); value && *value >= 0 && *value <= UINT32_MAX)
                return static_cast<std::uint32_t>(*value);
        }
    }
    return UINT32_MAX;
}

int QNPreferenceController_compareFirmwareCategory(const orvel::Value& a, const orvel::Value& b,
                                                   QNBundleResources& resources) {
    const std::uint32_t first = QNPreferenceController_firmwareCategoryCompareValue(a, resources);
    const std::uint32_t second = QNPreferenceController_firmwareCategoryCompareValue(b, resources);
    // Compared rather than subtracted, because 1 - 2 in unsigned arithmetic wraps to 4294967295.
    // Two categories without a value compare as 0.
    return first < second ? -1 : first > second ? 1 : 0;
}

bool QNPreferenceBool(const orvel::Value::Dictionary& preferences, std::string_view key, bool fallback) {
    const auto found = preferences.find(key);
    if (found == preferences.end()) return fallback;
    // A stored false stays false even when the fallback is true.
    return found->second.toBool().value_or(fallback);
}

std::int64_t QNPreferenceInteger(const orvel::Value::Dictionary& preferences, std::string_view key,
                                 std::int64_t fallback) {
    const auto found = preferences.find(key);
    if (found == preferences.end()) return fallback;
    return found->second.toInt64().value_or(fallback);
}

}  // namespace qn
