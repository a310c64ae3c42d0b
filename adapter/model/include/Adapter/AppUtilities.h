// Free functions the session, the profile code and the wizard pages share: special folders, path
// tests, this computer's facts, the backslash/yen display tweak, the version text and text lookup.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {
class Bundle;
}

namespace lumetra {

// Folders. The Preferences and Application Support ones are created when missing; each is empty
// when it cannot be found.
std::string localPreferencesFolder();
std::string userPreferencesFolder();
std::string userPicturesFolder();  // not created
std::string localApplicationSupportFolder();
std::string userApplicationSupportFolder();

// The folder that holds the application: the folder around X.app when this program runs from
// X.app/Contents/MacOS, else the program's own folder. Found from /proc/self/exe, so the outside
// libraries loaded from it are the ones shipped with the application.
std::filesystem::path applicationFolder();
std::filesystem::path applicationFolderOf(const std::filesystem::path& executable);
// The application bundle this program runs from, if any.
std::optional<orvel::Bundle> mainBundle();

bool pathExists(std::string_view utf8Path);
bool pathExistsCString(const char* utf8Path);
// Creates every missing folder along the path (all but the last component when `isFile`).
// Failures are not reported: the caller finds out when it writes.
void createIntermediateFolders(std::string_view utf8Path, bool isFile);
// Both outside frameworks lie in `folder`.
bool requiredFrameworksPresent(const std::filesystem::path& folder = applicationFolder());

// This computer's host name, at most 39 characters.
std::string hostName();
std::string hostNameFrom(std::string_view systemName);
// The major number of the kernel's release ("%d.%d.%d"); 0 when it cannot be read.
int darwinMajorVersion();
int majorVersionFromRelease(std::string_view release);

// The main bundle's preferred localization (the one whose texts it shows) is Japanese ("Japanese"
// in any case, "ja", "ja_JP", "ja-JP"). A program outside an application bundle goes by the user's
// first language.
bool isJapaneseLocalization();
bool isJapaneseLocalizationOf(const orvel::Bundle* bundle);
bool isJapaneseLanguage(std::string_view localization);
// Backslash shown as a yen sign under a Japanese first localization; handed back always as backslash.
std::string toDisplayText(std::string_view text);
std::string fromDisplayText(std::string_view text);

// "CFBundleVersion" cut to its first two dot-separated parts.
std::string bundleVersionText();
std::string versionTextFrom(std::string_view bundleVersion);

// The key's text in the bundle's strings table `table` (none: "Localizable"), for the user's
// languages; a missing key answers the key itself, no key answers none. No bundle means the main
// bundle; without one every key answers itself.
std::optional<std::string> Rc2LocalizedString(const std::optional<std::string>& key,
                                              const char* table = nullptr,
                                              const orvel::Bundle* bundle = nullptr,
                                              const char* comment = nullptr);
std::string localizedText(std::string_view key);

// The notifier's launch tool, in its place among the suite's applications.
std::filesystem::path notifierLaunchToolPath();
// Starts the tool with the single argument "-a" when it exists, without waiting; the child's pid,
// or none when nothing was started. Nothing is reported to the user either way.
std::optional<pid_t> launchNotifierLauncher(const std::filesystem::path& tool = notifierLaunchToolPath());

}  // namespace lumetra
