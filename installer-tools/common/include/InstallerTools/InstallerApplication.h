// The base of the installer's applications (Alerion, Tepsy): their value files, their language and
// their localized texts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/bundle.h"
#include "orvel/strings_table.h"
#include "orvel/value.h"

namespace insttools {

// The default localization of an application at start-up: what the Lingprobe.app nested in its
// bundle prints (also an empty text), else the bundle's own preferred localization, else
// "English.lproj".
std::string defaultLocalizationAtStartUp(const orvel::Bundle& application);

// The text with every FindAndReplace entry applied in the dictionary's order: each occurrence of a
// key, found case-insensitively from the end, is replaced by its value (both strings).
std::string replacedText(std::string text, const orvel::Value::Dictionary& findAndReplace);

class InstallerApplication {
public:
    InstallerApplication(orvel::Bundle application, std::string defaultLocalization);
    virtual ~InstallerApplication() = default;
    InstallerApplication(const InstallerApplication&) = delete;
    InstallerApplication& operator=(const InstallerApplication&) = delete;

    // Reads AppLocalizeWithInstallLaunguage (true unless Preferences.plist says otherwise).
    void awake();

    const std::string& defaultLocalization() const { return defaultLocalization_; }
    // UtilityPreference.plist beside the .app, read once (empty when unreadable).
    const orvel::Value::Dictionary& commonPreferences();
    std::filesystem::path installerPreferencesPath();
    // The installer preferences file (only root's or the login user's); null until a read succeeds.
    const orvel::Value::Dictionary* installerPreferences();
    // Preferences.plist directly inside the .app; null until a read succeeds.
    const orvel::Value::Dictionary* preferences();
    // Localizable.strings of the chosen localization; null when the bundle has none for it.
    const orvel::StringsTable* localizedStrings();
    // The text of `key` with the replacements applied; the key itself when no table has it; empty
    // for no key.
    std::string localizedString(std::optional<std::string_view> key);
    // A path made absolute against the folder holding the .app (see relativeBase) and standardized;
    // nothing for an empty path.
    std::optional<std::filesystem::path> fullpathOfString(std::string_view path) const;

protected:
    // A localization named on the command line (Alerion's), taken before any other.
    virtual std::optional<std::string> commandLineLocalization() const { return std::nullopt; }
    // What relative paths count from: the folder holding the .app (Tepsy: the .app itself).
    virtual std::filesystem::path relativeBase() const { return bundle_.path().parent_path(); }
    const orvel::Bundle& bundle() const { return bundle_; }
    // Drops the held installer preferences, so that the next read sees a rewritten file.
    void forgetInstallerPreferences() { installerPreferences_.reset(); }

private:
    orvel::Bundle bundle_;
    std::string defaultLocalization_;
    std::optional<orvel::Value::Dictionary> commonPreferences_;
    std::optional<orvel::Value::Dictionary> installerPreferences_;
    std::optional<orvel::Value::Dictionary> preferences_;
    std::optional<orvel::StringsTable> localizedStrings_;
    bool localizeWithInstallLanguage_ = true;
};

}  // namespace insttools
