// The notifier's settings: defaults, firmware categories, portal address and schedule.
#include "QNApplication.h"

#include <chrono>

#include "QNCollectionExtend.h"
#include "QNPropertyListExtend.h"
#include "Quillon/QNFoundationExtend.h"
#include "orvel/log.h"
#include "orvel/notification_center.h"

namespace qn {
namespace {

// The result points into the entry and lives no longer than it does. Null covers both a missing
// name and a name that is not a string.
const std::string* CategoryName(const orvel::Value& entry) {
    const orvel::Value* name = entry.find(QNPref_FirmCategory_Name);
    return name == nullptr ? nullptr : name->asString();
}

// Adds each default firmware category the user's list lacks, before the user's last two entries.
void MergeFirmwareCategories(orvel::Value::Array& list, const orvel::Value::Array& defaults) {
    for (const orvel::Value& category : defaults) {
        const std::string* name = CategoryName(category);
        if (name == nullptr) continue;
        bool present = false;
        // The list is searched again for each default, including the ones inserted on earlier
        // turns, so a name that occurs twice in the defaults is added once.
        for (const orvel::Value& entry : list) {
            const std::string* existing = CategoryName(entry);
            if (existing != nullptr && *existing == *name) present = true;
        }
        if (present) continue;
        // An empty list, or one whose last entry has no name, takes no additions: the category is
        // logged and skipped, and an empty user list stays empty.
        if (list.empty() || CategoryName(list.back()) == nullptr) {
            orvel::logLine(orvel::LogLevel::Error, "<!>failed to add Firmware category name");
            continue;
        }
        // A list of one entry has no place "before the last two": the category goes first.
        const std::size_t position = list.size() >= 2 ? list.size() - 2 : 0;
        // The position is worked out anew for each insertion, which keeps the defaults in their
        // own order. With A, B, C, D and missing X and Y, X goes in at 2 and Y at 3, giving A, B,
        // X, Y, C, D.
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), category);
    }
}

}  // namespace

QNApplication::QNApplication(QNBundleResources& resources, orvel::UserDefaults& defaults,
                             QNSystemEnvironment environment)
    : resources_(resources), defaults_(defaults), environment_(std::move(environment)) {
    // An environment without a clock gets the system clock, so isPastServerConnectionPeriod() and
    // setLastConnectDate() can call now() unchecked.
    if (!environment_.now) {
        environment_.now = [] {
            return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
    }
    if (const orvel::Value::Dictionary* application =
            resources_.dictionaryForConstantResource(QNResource_Application)) {
        if (const auto limit = application->find("UserAgentLengthLimit"); limit != application->end()) {
            // A boolean is refused as a limit, and a negative or non-numeric value leaves the 200
            // set in the class. Zero is accepted, as it stands for no limit.
            if (const auto value = limit->second.toInt64(); value && *value >= 0 && !limit->second.asBool()) {
                userAgentLengthLimit_ = static_cast<std::uint64_t>(*value);
            }
        }
    }
    // The defaults are registered before the verbose flag is looked up below, so that lookup
    // already has them behind it.
    if (const orvel::Value::Dictionary* registration =
            resources_.constantDictionary(QNResource_Preferences, "DefaultPreferences")) {
        defaults_.registerDefaults(*registration);
    }
    defaults_.synchronize();
    if (const auto verbose = defaults_.value(QNPref_VerboseLog); verbose && verbose->asBool()) {
        verbose_ = *verbose->asBool();
    }
    if (verbose_) orvel::logLine(orvel::LogLevel::Info, "[i] verbose mode");
    setSystemLocale();
    setPreferenceProductInfo();
}

// The dictionary is loaded and merged with the defaults on the first call, then kept. Callers get
// a reference to that one copy, so what they change is seen by later calls but reaches the user
// defaults through savePreferences().
orvel::Value::Dictionary& QNApplication::preferences() {
    if (preferences_) return *preferences_;
    preferences_.emplace();
    auto stored = PropertyListForKey(defaults_, QNPref_Preferences);
    if (stored && stored->asDictionary()) {
        *preferences_ = std::move(*stored->asDictionary());
    } else {
        // After a missing or wrongly typed value the dictionary is still empty, and the merge
        // below fills it from the defaults.
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to read user default: %s",
                            std::string(QNPref_Preferences).c_str());
    }
    const orvel::Value::Dictionary* registration =
        resources_.constantDictionary(QNResource_Preferences, "DefaultPreferences");
    orvel::Value::Dictionary defaultSettings;
    if (registration != nullptr) {
        if (const auto found = registration->find(QNPref_Preferences);
            found != registration->end() && found->second.asDictionary()) {
            // This is a copy because the constant dictionary belongs to the cache of resources_
            // and is shared with its other readers.
            defaultSettings = *found->second.asDictionary();
        }
    }
    AddNewEntriesFromDictionary(*preferences_, defaultSettings);
    // The category list gets its own merge, by category name, so that a user who already has a
    // list still receives categories added to the defaults. Without a default list the user's list
    // stays as it is.
    const auto defaultList = defaultSettings.find(QNPref_FirmwareCategoryList);
    if (defaultList != defaultSettings.end() && defaultList->second.asArray()) {
        auto userList = preferences_->find(QNPref_FirmwareCategoryList);
        // A list of the wrong kind is a broken setting: the default list takes its place.
        if (userList == preferences_->end() || !userList->second.asArray()) {
            (*preferences_)
                .insert_or_assign(std::string(QNPref_FirmwareCategoryList),
                                  orvel::Value(defaultList->second));
        } else {
            MergeFirmwareCategories(*userList->second.asArray(), *defaultList->second.asArray());
        }
    }
    return *preferences_;
}

// Hands the whole settings dictionary to the user defaults and synchronises them. The setters in
// this file change memory alone, so their changes last beyond the process once this has succeeded.
// After a failure the dictionary is still in memory and a later call can try again.
bool QNApplication::savePreferences() {
    defaults_.set(std::string(QNPref_Preferences), preferences());
    std::string error;
    if (!defaults_.synchronize(&error)) {
        orvel::logFormatted(orvel::LogLevel::Warning, "[?] failed to synchronize user default: %s (%s)",
                            std::string(QNPref_Preferences).c_str(), error.c_str());
        return false;
    }
    return true;
}

// The pointer leads into the live dictionary, so it should not be held across a setter that
// replaces the same entry.
const orvel::Value* QNApplication::preference(std::string_view key) {
    orvel::Value::Dictionary& settings = preferences();
    const auto found = settings.find(key);
    return found == settings.end() ? nullptr : &found->second;
}

// A missing setting and one that is not a boolean both read as false.
bool QNApplication::preferenceBool(std::string_view key) {
    const orvel::Value* value = preference(key);
    return value != nullptr && value->asBool() != nullptr && *value->asBool();
}

// The user's own address wins over the constant one. An empty string counts as unset at both
// places, so clearing the user's value brings the constant back.
std::optional<std::string> QNApplication::portalURL() const {
    if (const auto user = defaults_.value(QNPref_PortalURL);
        user && user->asString() && !user->asString()->empty()) {
        return *user->asString();
    }
    const std::string* constant = resources_.constantString(QNResource_Application, QNPref_PortalURL);
    if (constant != nullptr && !constant->empty()) return *constant;
    return std::nullopt;
}

// A missing last date, or one of the wrong kind, counts as past. With a last connection on day 10
// and an interval of 7, the answer is false until day 17 and true from that very moment on.
bool QNApplication::isPastServerConnectionPeriod() {
    const orvel::Value* last = preference(QNPref_LastConnectDate);
    if (last == nullptr || last->asDate() == nullptr) return true;
    double days = 7;
    if (const orvel::Value* interval = preference(QNPref_AutoConnectionInterval);
        interval != nullptr && !interval->asBool()) {
        // An interval outside 0 up to but not including 1e6 is ignored and the 7 days stay. Zero
        // is valid and makes the period past as soon as the last date is not in the future.
        if (const auto value = interval->toDouble(); value && *value >= 0 && *value < 1e6) days = *value;
    }
    return !(last->asDate()->toUnix() + days * QNTimeInterval_1Day > environment_.now());
}

void QNApplication::setLastConnectDate() {
    preferences().insert_or_assign(std::string(QNPref_LastConnectDate),
                                   orvel::Value(orvel::Date::fromUnix(environment_.now())));
    // The notification is posted after the new date is in the dictionary, so an observer that asks
    // for it at once gets the new one.
    QNAppLastConnectDateDidChangeNotification.post(orvel::NotificationCenter::defaultCenter());
}

bool QNApplication::isServiceEnd() { return preferenceBool(QNPref_ServiceEnd); }

void QNApplication::setServiceEnd(bool serviceEnd) {
    preferences().insert_or_assign(std::string(QNPref_ServiceEnd), orvel::Value(serviceEnd));
}

bool QNApplication::isFirmwareEnabled() { return preferenceBool(QNPref_FirmwareEnabled); }

// A stored 3 gives 3, while 0 or -1 gives UINT64_MAX. A missing value, a boolean or one with no
// integer form gives 5.
std::uint64_t QNApplication::firmwareCategoryCount() {
    std::int64_t count = 5;
    if (const orvel::Value* value = preference(QNPref_FirmwareCategoryCount);
        value != nullptr && !value->asBool()) {
        if (const auto number = value->toInt64()) count = *number;
    }
    return count <= 0 ? UINT64_MAX : static_cast<std::uint64_t>(count);
}

// Looks the name up among the keys of the constant titles, by the dictionary's own key comparison
// and without regard to the user's list.
bool QNApplication::isFirmwareCategoryName(std::string_view name) {
    const orvel::Value::Dictionary* titles =
        resources_.constantDictionary(QNResource_Application, "FirmwareCategoryTitles");
    return titles != nullptr && titles->find(name) != titles->end();
}

// The first entry whose name matches, ignoring case, decides, and later duplicates are not looked
// at. A name that is not in the list, or an entry without a boolean display flag, is no target.
bool QNApplication::isTargetFirmwareCategory(std::string_view name) {
    if (!isFirmwareEnabled()) return false;
    const orvel::Value* list = preference(QNPref_FirmwareCategoryList);
    if (list == nullptr || list->asArray() == nullptr) return false;
    for (const orvel::Value& entry : *list->asArray()) {
        const std::string* entryName = CategoryName(entry);
        if (entryName == nullptr || !IsEqualToStringCaseInsensitive(*entryName, name)) continue;
        const orvel::Value* display = entry.find(QNPref_FirmCategory_IsDisplay);
        return display != nullptr && display->asBool() != nullptr && *display->asBool();
    }
    return false;
}

void QNApplication::setFirmwareCategories(std::int32_t outlineResult,
                                          const std::vector<std::string>& categoriesMet) {
    // Results from 0 to 0xFFFF go on; -1 or 0x10000 leaves the list as it was, so a load that
    // broke off cannot drop categories it did not reach.
    if (outlineResult > 0xFFFF || outlineResult < 0) {
        orvel::logLine(orvel::LogLevel::Info, "[i] no update firmware categories");
        return;
    }
    const orvel::Value* current = preference(QNPref_FirmwareCategoryList);
    const orvel::Value::Array* list = current != nullptr ? current->asArray() : nullptr;
    const orvel::Value::Dictionary* preferencesFile =
        resources_.dictionaryForConstantResource(QNResource_Preferences);
    // New categories are displayed unless the constant file supplies its own template, which then
    // replaces this one as a whole.
    orvel::Value::Dictionary fallback{{std::string(QNPref_FirmCategory_IsDisplay), orvel::Value(true)}};
    if (preferencesFile != nullptr) {
        if (const auto found = preferencesFile->find("DefaultFirmwareCategory");
            found != preferencesFile->end() && found->second.asDictionary()) {
            fallback = *found->second.asDictionary();
        }
    }
    // The new list is built apart from the old one because kept points into the old array, which
    // has to stay intact until the last entry is copied.
    orvel::Value::Array rebuilt;
    // The result follows categoriesMet: with a list of A, B, C and C, D met, it becomes C, D,
    // where C is the user's entry and D comes from the template. A and B drop out, and no
    // categories met means an empty list.
    for (const std::string& name : categoriesMet) {
        const orvel::Value* kept = nullptr;
        for (std::size_t i = 0; list != nullptr && i < list->size() && kept == nullptr; ++i) {
            const std::string* entryName = CategoryName((*list)[i]);
            if (entryName != nullptr && IsEqualToStringCaseInsensitive(*entryName, name)) kept = &(*list)[i];
        }
        if (kept != nullptr) {
            // The entry is copied whole, so the user's display flag and the stored spelling of the
            // name survive a difference in case.
            rebuilt.push_back(*kept);
        } else {
            orvel::Value::Dictionary entry = fallback;
            entry.insert_or_assign(std::string(QNPref_FirmCategory_Name), orvel::Value(name));
            rebuilt.push_back(std::move(entry));
        }
    }
    preferences().insert_or_assign(std::string(QNPref_FirmwareCategoryList),
                                   orvel::Value(std::move(rebuilt)));
}

// The system version is stored rather than a plain flag, so the setting also tells under which
// version the login item was added.
void QNApplication::setAddedLoginItem() {
    preferences().insert_or_assign(std::string(QNPref_AddedLoginItem),
                                   orvel::Value(environment_.systemVersion));
}

}  // namespace qn
