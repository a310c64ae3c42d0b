#include "HelpBook.h"

#include <gio/gio.h>

#include <memory>

#include "InstallerTools/Localization.h"
#include "orvel/log.h"

namespace insttools {

std::optional<std::filesystem::path> helpBookIndex(const orvel::Bundle& bundle,
                                                   std::span<const std::string> languages) {
    const orvel::Value* name = bundle.infoValue("CFBundleHelpBookName");
    if (!name || !name->asString() || !isPlainFolderName(*name->asString())) return std::nullopt;
    return bundle.resourcePath("index", "html", languages, *name->asString());
}

bool openWithDefaultApplication(const std::filesystem::path& page, std::string* error) {
    const std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(page.c_str()),
                                                                 g_object_unref);
    const std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), g_free);
    GError* failure = nullptr;
    if (g_app_info_launch_default_for_uri(uri.get(), nullptr, &failure)) return true;
    if (error) *error = failure ? failure->message : "unknown failure";
    if (failure) g_error_free(failure);
    return false;
}

void openHelpBook(const orvel::Bundle& bundle, std::span<const std::string> languages) {
    const auto index = helpBookIndex(bundle, languages);
    if (!index) {
        orvel::logFormatted(orvel::LogLevel::Warning, "[?] no help book in [%s]", bundle.path().c_str());
        return;
    }
    std::string error;
    if (!openWithDefaultApplication(*index, &error)) {
        orvel::logFormatted(orvel::LogLevel::Warning, "[?] cannot open the help book [%s]: %s",
                            index->c_str(), error.c_str());
        return;
    }
    orvel::logFormatted(orvel::LogLevel::Info, "[i] opened the help book [%s]", index->c_str());
}

}  // namespace insttools
