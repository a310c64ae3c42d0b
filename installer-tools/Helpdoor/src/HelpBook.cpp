/*
 * Finds the index page of a bundle's help book and hands its URI to GIO's default handler.
 * openHelpBook joins the two steps and logs the outcome; its empty result covers both an opened
 * book and a missing one, so only a failed launch reaches the caller as a value. helpdoorText is
 * independent of this and looks up the wording for messages.
 */
#include "HelpBook.h"

#include <gio/gio.h>

#include <memory>

#include "InstallerTools/Localization.h"
#include "orvel/log.h"
#include "orvel/strings_table.h"

namespace insttools {

std::optional<std::filesystem::path> helpBookIndex(const orvel::Bundle& bundle,
                                                   std::span<const std::string> languages) {
    const orvel::Value* name = bundle.infoValue("CFBundleHelpBookName");
    // The name becomes a folder in the resource path, so it is checked before the lookup; a
    // missing name, a non-string and a refused one such as ".." all end as no book.
    if (!name || !name->asString() || !isPlainFolderName(*name->asString())) return std::nullopt;
    return bundle.resourcePath("index", "html", languages, *name->asString());
}

bool openWithDefaultApplication(const std::filesystem::path& page, std::string* error) {
    const std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(page.c_str()),
                                                                 g_object_unref);
    const std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), g_free);
    GError* failure = nullptr;
    if (g_app_info_launch_default_for_uri(uri.get(), nullptr, &failure)) return true;
    // The message belongs to the GError, so it is copied before the error is freed. Callers may
    // pass null when they don't need the reason.
    if (error) *error = failure ? failure->message : "unknown failure";
    if (failure) g_error_free(failure);
    return false;
}

std::optional<HelpNotShown> openHelpBook(const orvel::Bundle& bundle,
                                         std::span<const std::string> languages) {
    const auto index = helpBookIndex(bundle, languages);
    if (!index) {
        orvel::logFormatted(orvel::LogLevel::Warning, "[?] no help book in [%s]", bundle.path().c_str());
        return std::nullopt;
    }
    std::string error;
    if (!openWithDefaultApplication(*index, &error)) {
        orvel::logFormatted(orvel::LogLevel::Warning, "[?] cannot open the help book [%s]: %s",
                            index->c_str(), error.c_str());
        return HelpNotShown{*index, error};
    }
    orvel::logFormatted(orvel::LogLevel::Info, "[i] opened the help book [%s]", index->c_str());
    return std::nullopt;
}

std::string helpdoorText(const orvel::Bundle& bundle, std::span<const std::string> languages,
                         std::string_view key) {
    const auto path = bundle.resourcePath("Localizable", "strings", languages);
    // Without a file the default result has no table, so the lookup is skipped and the key itself
    // is returned: "OK" stays "OK".
    const orvel::StringsResult read = path ? orvel::readStringsFile(*path) : orvel::StringsResult{};
    if (read.table)
        if (const auto found = read.table->find(key); found != read.table->end()) return found->second;
    return std::string(key);
}

}  // namespace insttools
