/*
 * Turns the bundle's information values and resource files into one settings struct, and picks the
 * localization whose table supplies the texts. Each setting starts from a default that stays in
 * force when its value is absent or out of range, so loading reports no errors. The receipts
 * folder has to be settled before the protected folders are put together, because they include it.
 * Choosing a localization is a separate step that works on the folder names gathered here, and its
 * result goes to the texts table.
 */
#include "SweeptorSettings.h"

#include <pwd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

#include <orvel/paths.h>
#include <orvel/plist.h>

namespace sweeptor {
namespace {

constexpr const char* kReceiptsFolderName = "com.orvel.Sweeptor.Receipts";
// The older localization folder names the bundle uses, by language code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kLocalizationNames = {{
    {"en", "English"},
    {"de", "German"},
    {"fr", "French"},
    {"ja", "Japanese"},
    {"it", "Italian"},
    {"es", "Spanish"},
    {"nl", "Dutch"},
}};

// A missing file, a failed read and a root that is not an array all give an empty list, just as an
// empty array does. Items that are not strings or exceed kMaxPathBytes are dropped one by one, and
// the rest keep their order.
std::vector<std::string> StringsOfResource(const orvel::Bundle& bundle, std::string_view name) {
    std::vector<std::string> strings;
    const auto path = bundle.resourcePath(name, "plist");
    if (!path) return strings;
    const orvel::PlistResult read = orvel::readPlistFile(*path);
    const orvel::Value::Array* array = read ? read.value->asArray() : nullptr;
    if (!array) return strings;
    for (const orvel::Value& item : *array) {
        if (const std::string* text = item.asString(); text && text->size() <= kMaxPathBytes)
            strings.push_back(*text);
    }
    return strings;
}

std::vector<std::string> Homes() {
    std::vector<std::string> homes;
    // The user database has one read position for the whole process: this rewinds it, so the list
    // is complete even if something read from it before. No other thread may walk it meanwhile.
    setpwent();
    while (const passwd* entry = getpwent()) {
        if (entry->pw_dir && entry->pw_dir[0] == '/') homes.emplace_back(entry->pw_dir);
    }
    endpwent();
    return homes;
}

// A value of the bundle's "Constants" table that is a normalised absolute path.
std::optional<std::string> ConstantPath(const orvel::Bundle& bundle, std::string_view key) {
    const auto constants = bundle.resourcePath("Constants", "strings");
    if (!constants) return std::nullopt;
    const orvel::StringsResult read = orvel::readStringsFile(*constants);
    if (!read) return std::nullopt;
    const auto found = read.table->find(key);
    if (found == read.table->end()) return std::nullopt;
    return NormalisedPath(found->second);
}

}  // namespace

std::optional<std::string> RootFolderOf(const orvel::Bundle& bundle) {
    return ConstantPath(bundle, "RootFolder");
}

SweeptorSettings LoadSettings(const orvel::Bundle& bundle) {
    SweeptorSettings settings;
    if (const orvel::Value* need = bundle.infoValue("OvNeedAuthorization")) {
        settings.needAuthorization = need->toBool().value_or(false);
    }
    if (const orvel::Value* wait = bundle.infoValue("OvAppTerminateWaitTime")) {
        const auto seconds = wait->toDouble();
        // The range is tested before the conversion, so a huge value cannot overflow the integer
        // and a NaN fails the comparison and leaves the default. 2.5 becomes 2500 ms, and 0 is
        // accepted.
        if (seconds && *seconds >= 0 && *seconds <= kMaxTerminateWaitTime)
            settings.waitTime = std::chrono::milliseconds(std::int64_t(*seconds * 1000));
    }
    if (const orvel::Value* limit = bundle.infoValue("OvModuleToolTimeLimit")) {
        const auto seconds = limit->toDouble();
        // Zero is refused here, unlike for the wait above, so a tool limit of 0 leaves the default
        // in force.
        if (seconds && *seconds > 0 && *seconds <= kMaxModuleToolTimeLimit) {
            settings.toolTimeLimit = std::chrono::milliseconds(std::int64_t(*seconds * 1000));
        }
    }
    settings.searchPaths = StringsOfResource(bundle, "SearchPaths");
    settings.extensions = StringsOfResource(bundle, "SearchExtensions");
    settings.receiptsFolder =
        ConstantPath(bundle, "ReceiptsDirectory")
            .value_or((orvel::paths::systemPreferencesFolder() / kReceiptsFolderName).string());
    std::error_code error;
    // A resources folder that cannot be opened sets `error` and gives an empty walk, which leaves
    // the list empty.
    for (const auto& entry : std::filesystem::directory_iterator(bundle.resourcesFolder(), error)) {
        if (entry.path().extension() == ".lproj")
            settings.localizations.push_back(entry.path().stem().string());
    }
    // A directory is read in no particular order; sorting makes the list the same for each run.
    std::sort(settings.localizations.begin(), settings.localizations.end());
    settings.protectedFolders = {orvel::paths::suitePrefixOf(bundle.executableFolder() / "Sweeptor").string(),
                                 settings.receiptsFolder, Homes()};
    return settings;
}

// The order of `languages` decides: each is tried in full, then as its bare code, then under the
// older name, before the next gets a turn. With "pt_BR" and "fr" against a bundle that has only
// "French", the first matches nothing and the second gives "French".
std::optional<std::string> LocalizationFor(const std::vector<std::string>& languages,
                                           const std::vector<std::string>& localizations) {
    const auto has = [&](std::string_view name) {
        return std::find(localizations.begin(), localizations.end(), name) != localizations.end();
    };
    for (const std::string& language : languages) {
        if (has(language)) return language;
        // Without a separator the search gives npos, and substr then keeps the whole string.
        const std::string code = language.substr(0, language.find_first_of("_-"));
        if (has(code)) return code;
        for (const auto& [iso, name] : kLocalizationNames) {
            if (code == iso && has(name)) return std::string(name);
        }
    }
    return std::nullopt;
}

std::optional<std::string> OwnLocalizationFor(const std::vector<std::string>& languages,
                                              const std::vector<std::string>& localizations) {
    // An empty language list comes back from here as none, which leads to the fallback. That looks
    // for the folder name "English" alone, not "en".
    if (auto found = LocalizationFor(languages, localizations)) return found;
    if (std::find(localizations.begin(), localizations.end(), "English") != localizations.end())
        return std::string("English");
    return std::nullopt;
}

Texts::Texts(const orvel::Bundle& bundle, const std::optional<std::string>& localization) {
    const auto path =
        bundle.resourcesFolder() / (localization.value_or("English") + ".lproj") / "Localizable.strings";
    orvel::StringsResult read = orvel::readStringsFile(path);
    // A failed read leaves the table empty, so each lookup then shows its key.
    if (read) table_ = std::move(*read.table);
}

// Only an absent key falls back to itself: a key whose text is empty gives the empty text.
std::string Texts::operator()(const std::string& key) const { return find(key).value_or(key); }

std::optional<std::string> Texts::find(const std::string& key) const {
    const auto found = table_.find(key);
    return found == table_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

}  // namespace sweeptor
