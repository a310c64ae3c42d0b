#include "Adapter/AppUtilities.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <system_error>

#include "orvel/bundle.h"
#include "orvel/paths.h"
#include "orvel/processes.h"
#include "orvel/strings_table.h"

namespace lumetra {
namespace fs = std::filesystem;
namespace {

constexpr size_t kHostNameCharacters = 39;
constexpr std::string_view kBackslash = "\\";
constexpr std::string_view kYenSign = "\xC2\xA5";  // U+00A5 in UTF-8

std::string createdFolder(const fs::path& folder) {
    if (folder.empty()) return {};
    std::error_code error;
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error) ? folder.string() : std::string();
}

std::optional<orvel::paths::UserFolders> ownFolders() { return orvel::paths::userFolders(getuid()); }

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0;
    for (size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
        out.append(text.substr(start, at - start));
        out.append(to);
    }
    out.append(text.substr(start));
    return out;
}

// The first `count` UTF-8 characters of the text.
std::string firstCharacters(std::string_view text, size_t count) {
    size_t end = 0;
    for (size_t characters = 0; end < text.size() && characters < count; ++characters) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return std::string(text.substr(0, end));
}

}  // namespace

std::string localPreferencesFolder() { return createdFolder(orvel::paths::systemPreferencesFolder()); }

std::string userPreferencesFolder() {
    const auto folders = ownFolders();
    return folders ? createdFolder(folders->preferences) : std::string();
}

std::string userPicturesFolder() {
    const auto folders = ownFolders();
    return folders ? folders->pictures.string() : std::string();
}

std::string localApplicationSupportFolder() {
    return createdFolder(orvel::paths::systemApplicationSupportFolder());
}

std::string userApplicationSupportFolder() {
    const auto folders = ownFolders();
    return folders ? createdFolder(folders->applicationSupport) : std::string();
}

fs::path applicationFolderOf(const fs::path& executable) {
    const fs::path folder = executable.parent_path();
    const fs::path contents = folder.parent_path();
    if (folder.filename() == "MacOS" && contents.filename() == "Contents" &&
        contents.parent_path().extension() == ".app")
        return contents.parent_path().parent_path();
    return folder;
}

fs::path applicationFolder() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : applicationFolderOf(executable);
}

std::optional<orvel::Bundle> mainBundle() {
    const fs::path executable = orvel::ownExecutable();
    // Only an application's bundle is the main one, not a program's inside another kind of bundle.
    if (applicationFolderOf(executable) == executable.parent_path()) return std::nullopt;
    return orvel::bundleOfExecutable(executable);
}

bool pathExists(std::string_view utf8Path) {
    if (utf8Path.empty()) return false;
    std::error_code error;
    return fs::exists(fs::path(utf8Path), error);
}

bool pathExistsCString(const char* utf8Path) { return utf8Path != nullptr && pathExists(utf8Path); }

void createIntermediateFolders(std::string_view utf8Path, bool isFile) {
    const fs::path path(utf8Path);
    std::vector<fs::path> components(path.begin(), path.end());
    if (components.empty()) return;
    if (isFile) components.pop_back();
    fs::path folder;
    for (const fs::path& component : components) {
        folder /= component;
        std::error_code error;
        if (!fs::exists(folder, error)) fs::create_directories(folder, error);
    }
}

bool requiredFrameworksPresent(const fs::path& folder) {
    if (folder.empty()) return false;
    std::error_code error;
    return fs::exists(folder / "OvNimbrelLM7.framework", error) &&
           fs::exists(folder / "Ptpsock.framework", error);
}

std::string hostNameFrom(std::string_view systemName) {
    return firstCharacters(systemName.substr(0, systemName.find('\0')), kHostNameCharacters);
}

std::string hostName() {
    char name[1024] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return hostNameFrom(name);
}

int majorVersionFromRelease(std::string_view release) {
    int major = 0, minor = 0, patch = 0;
    const std::string text(release);
    return std::sscanf(text.c_str(), "%d.%d.%d", &major, &minor, &patch) >= 1 ? major : 0;
}

int darwinMajorVersion() {
    utsname names{};
    if (uname(&names) != 0) return 0;
    return majorVersionFromRelease(names.release);
}

bool isJapaneseLanguage(std::string_view localization) {
    std::string lower(localization);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower == "japanese" || lower == "ja" || lower == "ja_jp" || lower == "ja-jp";
}

bool isJapaneseLocalization() {
    const auto languages = orvel::preferredLanguages();
    return !languages.empty() && isJapaneseLanguage(languages.front());
}

std::string toDisplayText(std::string_view text) {
    return isJapaneseLocalization() ? replaceAll(text, kBackslash, kYenSign) : std::string(text);
}

std::string fromDisplayText(std::string_view text) { return replaceAll(text, kYenSign, kBackslash); }

std::string versionTextFrom(std::string_view version) {
    const size_t first = version.find('.');
    if (first == std::string_view::npos) return std::string(version);
    return std::string(version.substr(0, version.find('.', first + 1)));
}

std::string bundleVersionText() {
    const auto bundle = mainBundle();
    const orvel::Value* value = bundle ? bundle->infoValue("CFBundleVersion") : nullptr;
    const std::string* text = value ? value->asString() : nullptr;
    return text ? versionTextFrom(*text) : std::string();
}

std::optional<std::string> Rc2LocalizedString(const std::optional<std::string>& key, const char* table,
                                              const orvel::Bundle* bundle, const char* /*comment*/) {
    if (!key) return std::nullopt;
    std::optional<orvel::Bundle> main;
    if (bundle == nullptr) {
        main = mainBundle();
        if (!main) return key;
        bundle = &*main;
    }
    const auto languages = orvel::preferredLanguages();
    const auto file = bundle->resourcePath(table ? table : "Localizable", "strings", languages);
    if (!file) return key;
    const auto strings = orvel::readStringsFile(*file);
    if (!strings) return key;
    const auto found = strings.table->find(*key);
    if (found == strings.table->end()) return key;
    return found->second;
}

std::string localizedText(std::string_view key) {
    return Rc2LocalizedString(std::string(key)).value_or(std::string());
}

fs::path notifierLaunchToolPath() {
    return orvel::paths::applicationsFolder() / "Orvel Quillon 2" / "Orvel Quillon 2.app" / "Contents" /
           "SharedSupport" / "LaunchQuillon";
}

std::optional<pid_t> launchNotifierLauncher(const fs::path& tool) {
    std::error_code error;
    if (!fs::is_regular_file(tool, error)) return std::nullopt;
    orvel::SpawnRequest request;
    request.program = tool;
    request.arguments = {"-a"};
    request.environment = orvel::ownEnvironment();
    try {
        return orvel::spawnProcess(request);
    } catch (const std::system_error&) {
        return std::nullopt;  // a tool that does not start changes nothing
    }
}

}  // namespace lumetra
