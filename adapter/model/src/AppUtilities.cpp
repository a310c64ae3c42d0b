/*
 * Answers questions about the surroundings the program runs in: its folders, its bundle, the
 * computer's name and system version, and the localized texts. A text lookup goes from the main
 * bundle, found once, to a strings table cached under a mutex, and falls back to the key when a
 * step finds nothing. Folder and name queries report failure with an empty result, the version
 * number with 0. The launch tool is started without waiting for it, and its exit is handled on the
 * main run loop.
 */
#include "Adapter/AppUtilities.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "orvel/bundle.h"
#include "orvel/mutex.h"
#include "orvel/paths.h"
#include "orvel/processes.h"
#include "orvel/run_loop.h"
#include "orvel/strings_table.h"
#include "orvel/text.h"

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
    // The answer rests on what is there afterwards, not on the creation's error: an existing
    // folder counts, while a plain file of that name or a failed creation gives an empty text.
    return fs::is_directory(folder, error) ? folder.string() : std::string();
}

std::optional<orvel::paths::UserFolders> ownFolders() { return orvel::paths::userFolders(getuid()); }

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0;
    // The search goes on in the source text behind the last match, so inserted text is not
    // replaced again. `from` must not be empty, because an empty match would never move `start`
    // on.
    for (size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
        out.append(text.substr(start, at - start));
        out.append(to);
    }
    out.append(text.substr(start));
    return out;
}

// Strings tables read so far, by bundle, table and languages: every caption of every page is
// looked up, and the tables do not change while the application runs. A table that could not be
// read is kept as none.
orvel::Mutex g_stringsMutex;
std::map<std::string, std::shared_ptr<const orvel::StringsTable>> g_stringsTables
    ORVEL_GUARDED_BY(g_stringsMutex);

std::shared_ptr<const orvel::StringsTable> stringsTable(const orvel::Bundle& bundle, const std::string& table,
                                                        const std::vector<std::string>& languages) {
    // The NUL characters keep the parts apart, so that path "a" with table "bc" does not share a
    // key with "ab" and "c". The languages belong to the key because they decide which file is
    // found.
    std::string key = bundle.path().string() + '\0' + table;
    for (const std::string& language : languages) key += '\0' + language;
    // Held through the file read as well, so two threads asking for the same table read it once;
    // the second finds it cached.
    orvel::MutexLock lock(g_stringsMutex);
    if (const auto cached = g_stringsTables.find(key); cached != g_stringsTables.end()) return cached->second;
    std::shared_ptr<const orvel::StringsTable> read;
    if (const auto file = bundle.resourcePath(table, "strings", languages))
        if (auto strings = orvel::readStringsFile(*file); strings)
            read = std::make_shared<const orvel::StringsTable>(std::move(*strings.table));
    g_stringsTables.emplace(std::move(key), read);
    return read;
}

// Launch tools started and not yet heard to end (main thread only): each is reaped when it ends.
std::map<pid_t, std::unique_ptr<orvel::ChildExitWatch>> g_launchedTools;

}  // namespace

std::string localPreferencesFolder() { return createdFolder(orvel::paths::systemPreferencesFolder()); }

std::string userPreferencesFolder() {
    const auto folders = ownFolders();
    return folders ? createdFolder(folders->preferences) : std::string();
}

// Unlike the preferences and support folders, this one is not created, so the path may name a
// folder that does not exist.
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

// "/Applications/X.app/Contents/MacOS/X" gives "/Applications", the folder the application stands
// in. An executable outside that layout gives its own folder, which mainBundle uses to tell the
// two cases apart.
fs::path applicationFolderOf(const fs::path& executable) {
    const fs::path folder = executable.parent_path();
    const fs::path contents = folder.parent_path();
    if (folder.filename() == "MacOS" && contents.filename() == "Contents" &&
        contents.parent_path().extension() == ".app")
        return contents.parent_path().parent_path();
    return folder;
}

fs::path applicationFolder() {
    const fs::path executable = orvel::ownExecutable();
    return executable.empty() ? fs::path() : applicationFolderOf(executable);
}

std::optional<orvel::Bundle> mainBundle() {
    // Found once: every text lookup asks for it, and the program does not move.
    static const std::optional<orvel::Bundle> main = []() -> std::optional<orvel::Bundle> {
        const fs::path executable = orvel::ownExecutable();
        // Only an application's bundle is the main one, not a program's inside another kind of bundle.
        if (applicationFolderOf(executable) == executable.parent_path()) return std::nullopt;
        return orvel::bundleOfExecutable(executable);
    }();
    return main;
}

bool pathExists(std::string_view utf8Path) {
    if (utf8Path.empty()) return false;
    std::error_code error;
    // With the error code passed in, a path that cannot be examined counts as absent and does not
    // throw.
    return fs::exists(fs::path(utf8Path), error);
}

bool pathExistsCString(const char* utf8Path) { return utf8Path != nullptr && pathExists(utf8Path); }

void createIntermediateFolders(std::string_view utf8Path, bool isFile) {
    const fs::path path(utf8Path);
    std::vector<fs::path> components(path.begin(), path.end());
    if (components.empty()) return;
    // The last component is then the file's own name: "/a/b/c.txt" creates "/a" and "/a/b" only.
    if (isFile) components.pop_back();
    fs::path folder;
    for (const fs::path& component : components) {
        folder /= component;
        // A failure is passed over and the loop goes on. The caller gets no result and has to look
        // with pathExists if it matters.
        std::error_code error;
        if (!fs::exists(folder, error)) fs::create_directories(folder, error);
    }
}

// These are the frameworks that registerPairedAdapter and hostGuid load from this folder; one
// missing is enough for false.
bool requiredFrameworksPresent(const fs::path& folder) {
    if (folder.empty()) return false;
    std::error_code error;
    return fs::exists(folder / "OvNimbrelLM7.framework", error) &&
           fs::exists(folder / "Ptpsock.framework", error);
}

std::string hostNameFrom(std::string_view systemName) {
    const std::string_view name = systemName.substr(0, systemName.find('\0'));
    // The limit counts characters, and characterOffset turns it into the byte length that substr
    // needs.
    return std::string(name.substr(0, orvel::text::characterOffset(name, kHostNameCharacters)));
}

std::string hostName() {
    // The array is zeroed and its last byte held back, so a name cut short by gethostname still
    // ends in NUL.
    char name[1024] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return hostNameFrom(name);
}

int majorVersionFromRelease(std::string_view release) {
    int major = 0, minor = 0, patch = 0;
    const std::string text(release);
    // One number read is enough: "22.6.0" and "22" both give 22. Text that does not start with a
    // number gives 0.
    return std::sscanf(text.c_str(), "%d.%d.%d", &major, &minor, &patch) >= 1 ? major : 0;
}

int darwinMajorVersion() {
    utsname names{};
    if (uname(&names) != 0) return 0;
    return majorVersionFromRelease(names.release);
}

bool isJapaneseLanguage(std::string_view localization) {
    std::string lower(localization);
    // The lambda takes an unsigned char because tolower is undefined for the negative values a
    // plain char can hold in UTF-8 text.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower == "japanese" || lower == "ja" || lower == "ja_jp" || lower == "ja-jp";
}

bool isJapaneseLocalizationOf(const orvel::Bundle* bundle) {
    const auto languages = orvel::preferredLanguages();
    // Without a bundle there is no table to go by, so the first preferred language decides.
    if (bundle == nullptr) return !languages.empty() && isJapaneseLanguage(languages.front());
    // The localization whose texts the application shows: the folder its strings table is found in.
    const auto table = bundle->resourcePath("Localizable", "strings", languages);
    // A table outside an .lproj folder tells no language and counts as not Japanese. For
    // ".../ja.lproj/Localizable.strings" the stem tested below is "ja".
    if (!table || table->parent_path().extension() != ".lproj") return false;
    return isJapaneseLanguage(table->parent_path().stem().string());
}

bool isJapaneseLocalization() {
    const auto bundle = mainBundle();
    return isJapaneseLocalizationOf(bundle ? &*bundle : nullptr);
}

// In a Japanese localization "a\b" is shown as "a¥b". fromDisplayText turns the sign back in every
// localization, so a yen sign that was typed is also stored as a backslash.
std::string toDisplayText(std::string_view text) {
    return isJapaneseLocalization() ? replaceAll(text, kBackslash, kYenSign) : std::string(text);
}

std::string fromDisplayText(std::string_view text) { return replaceAll(text, kYenSign, kBackslash); }

std::string versionTextFrom(std::string_view version) {
    const size_t first = version.find('.');
    if (first == std::string_view::npos) return std::string(version);
    // Cuts at the second dot: "2.3.1" gives "2.3". With one dot the inner find returns npos and
    // the whole text stays.
    return std::string(version.substr(0, version.find('.', first + 1)));
}

std::string bundleVersionText() {
    const auto bundle = mainBundle();
    const orvel::Value* value = bundle ? bundle->infoValue("CFBundleVersion") : nullptr;
    const std::string* text = value ? value->asString() : nullptr;
    // Without a main bundle, or when the value is missing or not a string, the text is empty.
    return text ? versionTextFrom(*text) : std::string();
}

// Only a missing key gives none. When the main bundle, the table or the entry is not found, the
// key itself comes back and is what the user sees. A null `bundle` means the main bundle, a null
// `table` "Localizable".
std::optional<std::string> Rc2LocalizedString(const std::optional<std::string>& key, const char* table,
                                              const orvel::Bundle* bundle, const char* /*comment*/) {
    if (!key) return std::nullopt;
    // Declared outside the branch because `bundle` may point into it until the table has been
    // looked up.
    std::optional<orvel::Bundle> main;
    if (bundle == nullptr) {
        main = mainBundle();
        if (!main) return key;
        bundle = &*main;
    }
    const std::shared_ptr<const orvel::StringsTable> strings =
        stringsTable(*bundle, table ? table : "Localizable", orvel::preferredLanguages());
    if (!strings) return key;
    const auto found = strings->find(*key);
    if (found == strings->end()) return key;
    return found->second;
}

std::string localizedText(std::string_view key) {
    return Rc2LocalizedString(std::string(key)).value_or(std::string());
}

fs::path notifierLaunchToolPath() {
    return orvel::paths::applicationsFolder() / "Orvel Quillon 2" / "Orvel Quillon 2.app" / "Contents" /
           "SharedSupport" / "LaunchQuillon";
}

// Main thread only, since it changes g_launchedTools. None means the tool is no regular file or
// did not start. A returned id says only that it was started, not that its exit is watched.
std::optional<pid_t> launchNotifierLauncher(const fs::path& tool) {
    std::error_code error;
    if (!fs::is_regular_file(tool, error)) return std::nullopt;
    orvel::SpawnRequest request;
    request.program = tool;
    request.arguments = {"-a"};
    request.environment = orvel::ownEnvironment();
    pid_t child = 0;
    try {
        child = orvel::spawnProcess(request);
    } catch (const std::system_error&) {
        return std::nullopt;  // a tool that does not start changes nothing
    }
    try {
        // The map owns the watch while the tool runs. The right side is evaluated before the entry
        // is made, so a watch that throws leaves no empty entry behind.
        g_launchedTools[child] =
            std::make_unique<orvel::ChildExitWatch>(orvel::RunLoop::main(), child, [child](int) {
                // The watch is let go after its report, not inside it.
                orvel::RunLoop::main().perform([child] { g_launchedTools.erase(child); });
            });
    } catch (const std::system_error&) {
        // Not watched, the tool is reaped when Lumetra ends; it runs all the same.
    }
    return child;
}

}  // namespace lumetra
