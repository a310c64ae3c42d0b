// The notifier's settings and the facts about this computer the rest of the notifier asks for: the
// settings dictionary with its defaults, the portal address, the schedule, system and processor,
// region and language of the locale and of the installed product, the HTTP user agent, and the
// texts and resources of the chosen language.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QNBundleResources.h"
#include "QNPreferenceKeys.h"
#include "orvel/desktop_opener.h"
#include "orvel/strings_table.h"
#include "orvel/user_defaults.h"
#include "orvel/value.h"

namespace qn {

// Size of the product-information record Specula fills, and where the two codes lie in it.
inline constexpr std::size_t kProductInfoRecordSize = 104;
inline constexpr std::size_t kProductInfoRegionOffset = 64;
inline constexpr std::size_t kProductInfoLanguageOffset = 68;

// What the notifier reads of the running system; tests give their own.
struct QNSystemEnvironment {
    std::string localeIdentifier;  // "de_DE", no codeset or modifier
    std::string systemName;
    std::string systemVersion;
    std::filesystem::path cpuInfoFile = "/proc/cpuinfo";
    std::string machine;  // the processor architecture (uname)
    // Fills the record for the product name; false when there is no information.
    std::function<bool(std::string_view productName, unsigned char (&record)[kProductInfoRecordSize])>
        readProductInfo;
    std::function<double()> now;  // Unix seconds
    // The program the help page is handed to.
    std::filesystem::path desktopOpener = orvel::kDesktopOpener;
};

// The locale identifier of LC_ALL, LC_MESSAGES or LANG without codeset and modifier.
std::string LocaleIdentifierFromEnvironment();
// This system: the locale above, name and version of the system facts (the facts file, else
// os-release, under the paths root), uname's machine, the wall clock, and the product information
// of Specula through the rule library's loader.
QNSystemEnvironment CurrentSystemEnvironment();

class QNApplication {
public:
    // Registers the default settings, reads the verbose flag, the system locale and the product
    // information (the first use of the application object).
    QNApplication(QNBundleResources& resources, orvel::UserDefaults& defaults,
                  QNSystemEnvironment environment);

    // The process's application object, made on first use over the resources of the bundle this
    // program is the code of, the process's shared user defaults and this system's facts, and kept
    // until the program ends. Null (logged) for a program outside a bundle, where the next call
    // looks again, or when this user's folders are unknown, where it stays null: the shared user
    // defaults are made only once.
    static QNApplication* sharedApplication();

    QNBundleResources& resources() { return resources_; }
    orvel::UserDefaults& userDefaults() { return defaults_; }

    // Settings.
    orvel::Value::Dictionary& preferences();
    bool savePreferences();
    std::optional<std::string> portalURL() const;
    bool isPastServerConnectionPeriod();
    void setLastConnectDate();
    bool isServiceEnd();
    void setServiceEnd(bool serviceEnd);
    bool isFirmwareEnabled();
    // The firmware notices per product; UINT64_MAX means all.
    std::uint64_t firmwareCategoryCount();
    bool isFirmwareCategoryName(std::string_view name);
    bool isTargetFirmwareCategory(std::string_view name);
    void setAddedLoginItem();
    // Rebuilds "Firmware Category List" from the categories a load met, keeping the user's entry of
    // each and taking "DefaultFirmwareCategory" for new ones; nothing when the outline did not end
    // cleanly (a word above 0xFFFF). The categories come in the order they were met.
    void setFirmwareCategories(std::int32_t outlineResult, const std::vector<std::string>& categoriesMet);
    bool isVerboseLog() const { return verbose_; }

    // System facts.
    orvel::Value::Dictionary systemInfoDictionary() const;
    const std::string& systemVersionString() const { return environment_.systemVersion; }
    const std::string& systemNameString() const { return environment_.systemName; }
    std::string systemCPUString();
    std::string systemCPUString_sysctl();
    std::string systemCPUString_NXArchInfo() const { return environment_.machine; }
    bool systemVersionIsOver1080() const { return systemVersionIsNotLowerThan("10.8"); }
    bool systemVersionIsOver1060() const { return systemVersionIsNotLowerThan("10.6"); }
    bool systemVersionIsOver1050() const { return systemVersionIsNotLowerThan("10.5"); }
    bool systemVersionIsOver1040() const { return systemVersionIsNotLowerThan("10.4"); }
    const std::string& userAgent();

    // Region and language.
    void setSystemLocale();
    bool productInfo(unsigned char (&record)[kProductInfoRecordSize]);
    void setPreferenceProductInfo();
    std::string recLibName();
    std::string recLibRegion() const;
    std::string recLibLanguage() const;
    const std::string& systemRegion() const { return systemRegion_; }
    const std::string& systemLanguage() const { return systemLanguage_; }
    std::string preferenceRegion();
    std::string preferenceLanguage();
    void setPreferenceLanguage(const std::string* code);

    // Resources and texts of a language ("AppLanguage" codes).
    std::optional<std::string> lprojOfLanguage(std::string_view code);
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view directory,
                                                         std::string_view code);
    std::optional<std::filesystem::path> pathForResource(std::string_view name);
    std::optional<std::filesystem::path> pathForSharedSupport(std::string_view name,
                                                              std::string_view directory,
                                                              std::string_view code);
    std::optional<std::filesystem::path> pathForSharedSupport(std::string_view name);
    std::string localizedStringForKey(const std::string* key, std::string_view code);
    std::string localizedStringForKey(const std::string* key);
    std::string localizeFirmwareCategoryName(const std::string* name);
    // Opens the help page of the current language ("HelpOpenAppName" in the shared-support folder)
    // with `open` (the desktop's opener when empty); when it cannot, logs it and runs `standardHelp`
    // (the framework's own help action) instead. True when the page was handed to the opener.
    bool showHelp(const std::function<void()>& standardHelp = {},
                  const std::function<bool(const std::string& page)>& open = {});

private:
    const orvel::Value* preference(std::string_view key);
    bool preferenceBool(std::string_view key);
    bool systemVersionIsNotLowerThan(std::string_view version) const;
    std::string applicationString(std::string_view key);
    // The strings table at the path, read once; null when it cannot be read.
    const orvel::StringsTable* stringsTable(const std::optional<std::filesystem::path>& path);

    QNBundleResources& resources_;
    orvel::UserDefaults& defaults_;
    QNSystemEnvironment environment_;
    std::optional<orvel::Value::Dictionary> preferences_;
    std::map<std::filesystem::path, orvel::StringsTable> stringsTables_;
    std::string systemCPU_, userAgent_;
    std::string systemRegion_, systemLanguage_, recLibRegion_, recLibLanguage_;
    // "UserAgentLengthLimit" of the application's constants (0: none).
    std::uint64_t userAgentLengthLimit_ = 200;
    bool verbose_ = false;
};

}  // namespace qn
