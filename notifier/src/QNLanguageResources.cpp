// Resources and texts in the language chosen in the settings, falling back to the bundle's own.
#include "QNApplication.h"
#include "orvel/log.h"

namespace qn {

// Gives nothing for an empty code, a missing table, an unlisted code or an entry that is not text;
// the path lookups then turn to the bundle's own search by preferred languages.
std::optional<std::string> QNApplication::lprojOfLanguage(std::string_view code) {
    const orvel::Value::Dictionary* table =
        resources_.constantDictionary(QNResource_Application, "LanguageLprojTable");
    if (table == nullptr || code.empty()) return std::nullopt;
    const auto found = table->find(code);
    if (found == table->end() || found->second.asString() == nullptr) return std::nullopt;
    // The folder name comes from a file of ours, yet it names a folder: one plain component only.
    if (!IsPlainName(*found->second.asString())) return std::nullopt;
    return *found->second.asString();
}

std::optional<std::filesystem::path> QNApplication::pathForResource(std::string_view name,
                                                                    std::string_view directory,
                                                                    std::string_view code) {
    // Checked before the name is joined to a folder, because appending an absolute path with /
    // would replace the folder.
    if (!IsPlainName(name)) return std::nullopt;
    if (const auto lproj = lprojOfLanguage(code); lproj && !lproj->empty()) {
        std::filesystem::path path = resources_.bundle().resourcesFolder() / (*lproj + ".lproj");
        if (!directory.empty()) path /= directory;
        path /= name;
        std::error_code error;
        // The chosen language's file counts only if it exists; otherwise the bundle's search below
        // gets its turn. With the error_code overload a failed file check reads as false instead
        // of throwing.
        if (std::filesystem::is_regular_file(path, error)) return path;
    }
    return resources_.bundle().resourcePath(name, "", orvel::preferredLanguages(), directory);
}

std::optional<std::filesystem::path> QNApplication::pathForResource(std::string_view name) {
    return pathForResource(name, "", preferenceLanguage());
}

// Unlike pathForResource, this returns the language folder's path without looking whether the file
// exists, so a caller has to check it, as showHelp does.
std::optional<std::filesystem::path> QNApplication::pathForSharedSupport(std::string_view name,
                                                                         std::string_view directory,
                                                                         std::string_view code) {
    if (!IsPlainName(name)) return std::nullopt;
    if (const auto lproj = lprojOfLanguage(code); lproj && !lproj->empty()) {
        return resources_.bundle().sharedSupportFolder() / (*lproj + ".lproj") / name;
    }
    return resources_.bundle().resourcePath(name, "", orvel::preferredLanguages(), directory);
}

std::optional<std::filesystem::path> QNApplication::pathForSharedSupport(std::string_view name) {
    return pathForSharedSupport(name, "", preferenceLanguage());
}

// Reads each strings file once and keeps it under its path; later calls are answered from
// stringsTables_. The returned pointer refers into that container and must not outlive the entry.
const orvel::StringsTable* QNApplication::stringsTable(const std::optional<std::filesystem::path>& path) {
    if (!path) return nullptr;
    if (const auto found = stringsTables_.find(*path); found != stringsTables_.end()) return &found->second;
    orvel::StringsResult read = orvel::readStringsFile(*path);
    if (!read) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to read strings table: %s (%s)",
                            path->c_str(), read.error.c_str());
        // A failed read is not remembered, so the next call for this path tries again and logs
        // again.
        return nullptr;
    }
    return &stringsTables_.emplace(*path, std::move(*read.table)).first->second;
}

// The key is first mapped through the RC2 table, then looked up in the table for the given
// language, then in the bundle's own. If RC2 turns "A" into "B", both tables are searched for "B",
// and "B" is returned when neither has it.
std::string QNApplication::localizedStringForKey(const std::string* key, std::string_view code) {
    if (key == nullptr) return {};
    std::string mapped = *key;
    const orvel::StringsTable* rc2 =
        stringsTable(resources_.bundle().resourcePath("RC2", "strings", orvel::preferredLanguages()));
    if (rc2 != nullptr) {
        if (const auto found = rc2->find(*key); found != rc2->end()) mapped = found->second;
    }
    const auto path = pathForResource("Localizable.strings", "", code);
    // With no Localizable.strings to be found, the result is empty text and not the key.
    if (!path) return {};
    // A table that could not be read is null here, and the search goes on with the bundle's own
    // table.
    if (const orvel::StringsTable* table = stringsTable(path)) {
        if (const auto found = table->find(mapped); found != table->end()) return found->second;
    }
    const orvel::StringsTable* own =
        stringsTable(resources_.bundle().resourcePath("Localizable", "strings", orvel::preferredLanguages()));
    if (own != nullptr) {
        if (const auto found = own->find(mapped); found != own->end()) return found->second;
    }
    return mapped;
}

std::string QNApplication::localizedStringForKey(const std::string* key) {
    return localizedStringForKey(key, preferenceLanguage());
}

// The category name is exchanged for its title key where FirmwareCategoryTitles has a non-empty
// text for it; otherwise the name itself serves as the key. A null name gives empty text.
std::string QNApplication::localizeFirmwareCategoryName(const std::string* name) {
    if (name == nullptr) return {};
    std::string titleKey = *name;
    const orvel::Value::Dictionary* titles =
        resources_.constantDictionary(QNResource_Application, "FirmwareCategoryTitles");
    if (titles != nullptr) {
        if (const auto found = titles->find(*name);
            found != titles->end() && found->second.asString() && !found->second.asString()->empty()) {
            titleKey = *found->second.asString();
        }
    }
    return localizedStringForKey(&titleKey);
}

// True means the page itself was opened. False is returned even when standardHelp was called in
// its place.
bool QNApplication::showHelp(const std::function<void()>& standardHelp,
                             const std::function<bool(const std::string& page)>& open) {
    const std::string name = applicationString("HelpOpenAppName");
    const std::optional<std::filesystem::path> page =
        name.empty() ? std::nullopt : pathForSharedSupport(name);
    // Preset for the case where the block below is not entered; an attempt to open the page can
    // replace it before it is logged.
    std::string error = "no such file";
    std::error_code missing;
    if (page && std::filesystem::is_regular_file(*page, missing)) {
        // A given open function takes the place of the desktop opener; when it fails, the desktop
        // opener is not tried as well.
        if (open ? open(page->string())
                 : orvel::openWithDesktop(page->string(), &error, environment_.desktopOpener))
            return true;
        if (open) error = "the opener did not start";
    }
    orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to open help: %s (%s)",
                        page ? page->c_str() : name.c_str(), error.c_str());
    if (standardHelp) standardHelp();
    return false;
}

}  // namespace qn
