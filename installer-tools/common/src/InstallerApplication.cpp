// The installer application base and its start-up step.
#include "InstallerTools/InstallerApplication.h"

#include <fcntl.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "InstallerTools/InstallerPreferences.h"
#include "InstallerTools/Localization.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/processes.h"
#include "orvel/text.h"
#include "orvel/unique_fd.h"
#include "orvel/users.h"

namespace insttools {

namespace {

// A localization name never needs more; a probe that writes more is broken.
constexpr size_t kMaxProbeOutput = 4096;

// Runs the nested probe and collects its standard output through a pipe. Nothing means that there
// was no usable answer and the caller looks further; an empty string is an answer of its own.
std::optional<std::string> probeOutput(const orvel::Bundle& application) {
    const auto probe = orvel::Bundle::open(application.path() / "Lingprobe.app");
    if (!probe) return std::nullopt;
    const auto executable = probe->executablePath();
    if (!executable || ::access(executable->c_str(), X_OK) != 0) return std::nullopt;
    int pipe[2];
    // Close-on-exec keeps the probe from inheriting the reading end. The two UniqueFd objects
    // close both ends on every early return below.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
    orvel::UniqueFd reader(pipe[0]);
    orvel::UniqueFd writer(pipe[1]);
    orvel::SpawnRequest request;
    request.program = *executable;
    request.environment = orvel::ownEnvironment();
    request.standardOutput = writer.get();
    pid_t pid = -1;
    try {
        pid = orvel::spawnProcess(request);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    // This process must drop its writing end before reading: while it stays open, read never
    // reports the end of the output and the loop would hang.
    writer.reset();
    std::string text;
    char chunk[512];
    for (ssize_t got; (got = ::read(reader.get(), chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        // Reading goes on to the end even when nothing more is kept. Otherwise a talkative probe
        // could block on a full pipe, and the wait below would not return.
        if (text.size() < kMaxProbeOutput) text.append(chunk, size_t(got));
    }
    // The exit status is not looked at; what was printed decides.
    orvel::waitForExit(pid);
    if (text.size() > kMaxProbeOutput || !orvel::text::isValidUtf8(text)) return std::nullopt;
    return text;
}

// Unlike readDictionaryFile, this tells a failed read from an empty dictionary, which lets
// preferences() try again later. The dictionary is moved out of the local result.
std::optional<orvel::Value::Dictionary> dictionaryAt(const std::filesystem::path& path) {
    auto result = orvel::readPlistFile(path);
    if (!result || !result.value->asDictionary()) return std::nullopt;
    return std::move(*result.value->asDictionary());
}

// Names come with or without the suffix: "English.lproj" becomes "English", while "German" stays
// as it is.
std::string withoutLproj(std::string name) {
    if (name.ends_with(".lproj")) name.resize(name.size() - 6);
    return name;
}

}  // namespace

// Printed text wins even when empty; localizedStrings() then falls back on the preferred
// languages.
std::string defaultLocalizationAtStartUp(const orvel::Bundle& application) {
    std::string localization = "English.lproj";
    if (auto printed = probeOutput(application)) {
        localization = std::move(*printed);
    } else if (auto preferred = preferredLocalization(application, orvel::preferredLanguages())) {
        localization = std::move(*preferred);
    }
    orvel::logFormatted(orvel::LogLevel::Info, "[i] default localization is [%s].", localization.c_str());
    return localization;
}

std::string replacedText(std::string text, const orvel::Value::Dictionary& findAndReplace) {
    icu::UnicodeString working = icu::UnicodeString::fromUTF8(text);
    for (const auto& [key, value] : findAndReplace) {
        const std::string* replacement = value.asString();
        // An empty key would match at every position without moving `at`, and the loop below would
        // not end.
        if (key.empty() || !replacement) continue;
        const icu::UnicodeString search = icu::UnicodeString::fromUTF8(key);
        const icu::UnicodeString by = icu::UnicodeString::fromUTF8(*replacement);
        // Working from the end keeps the positions still to be visited valid when the length
        // changes. With "aXbx", key "x" and value "yy", the match at 3 gives "aXbyy" and the one
        // at 1 gives "ayybyy".
        for (int32_t at = working.length() - search.length(); at >= 0;) {
            if (working.caseCompare(at, search.length(), search, U_FOLD_CASE_DEFAULT) == 0) {
                working.replace(at, search.length(), by);
                // Steps over a whole key length, so the next comparison covers only text before
                // the replacement, and inserted text is not searched again for this key. Later
                // keys do see it.
                at -= search.length();
            } else {
                --at;
            }
        }
    }
    std::string out;
    working.toUTF8String(out);
    return out;
}

// Reads no file: each one is loaded on first use, and the install language counts until awake()
// has read the setting.
InstallerApplication::InstallerApplication(orvel::Bundle application, std::string defaultLocalization)
    : bundle_(std::move(application)), defaultLocalization_(std::move(defaultLocalization)) {}

void InstallerApplication::awake() {
    localizeWithInstallLanguage_ = true;
    if (const auto* prefs = preferences()) {
        if (const auto found = prefs->find("AppLocalizeWithInstallLaunguage"); found != prefs->end()) {
            // A value that does not convert to a boolean leaves the default of true.
            if (const auto flag = found->second.toBool()) localizeWithInstallLanguage_ = *flag;
        }
    }
}

const orvel::Value::Dictionary& InstallerApplication::commonPreferences() {
    if (!commonPreferences_) {
        // An unreadable file is held as an empty dictionary, so it is not tried again, unlike the
        // other preference files.
        commonPreferences_ = readDictionaryFile(
            orvel::paths::standardizedPath(bundle_.path().parent_path() / kUtilityPreferenceName));
    }
    return *commonPreferences_;
}

std::filesystem::path InstallerApplication::installerPreferencesPath() {
    // The namespace is spelled out because this method hides the free function of the same name.
    return insttools::installerPreferencesPath(commonPreferences(), EmptyPath::UsesDefault);
}

// Only a successful read is held, so a file that appears later is still found. The pointer is good
// until forgetInstallerPreferences() drops the dictionary.
const orvel::Value::Dictionary* InstallerApplication::installerPreferences() {
    if (!installerPreferences_) {
        const auto login = orvel::loginUser();
        installerPreferences_ = readInstallerPreferences(
            installerPreferencesPath(), login ? std::optional<uid_t>(login->uid) : std::nullopt);
        if (installerPreferences_) {
            orvel::logFormatted(orvel::LogLevel::Info, "[i] installer preferences:[%s]",
                                orvel::Value(*installerPreferences_).description().c_str());
        }
    }
    return installerPreferences_ ? &*installerPreferences_ : nullptr;
}

const orvel::Value::Dictionary* InstallerApplication::preferences() {
    if (!preferences_) preferences_ = dictionaryAt(bundle_.path() / "Preferences.plist");
    return preferences_ ? &*preferences_ : nullptr;
}

// The name comes from the command line, else from InstallerLproj if the install language counts,
// else from the start-up default. Only a table that was read is held; until then each call goes
// through the choice again, and afterwards a changed preference has no effect.
const orvel::StringsTable* InstallerApplication::localizedStrings() {
    if (localizedStrings_) return &*localizedStrings_;
    std::optional<std::string> localization = commandLineLocalization();
    if (!localization && localizeWithInstallLanguage_) {
        if (const auto* installer = installerPreferences()) {
            if (const auto found = installer->find("InstallerLproj");
                found != installer->end() && found->second.asString())
                localization = *found->second.asString();
        }
    }
    if (!localization) localization = defaultLocalization_;
    const std::string name = withoutLproj(*localization);
    std::optional<std::filesystem::path> table;
    // An empty name, from an empty probe answer for instance, leaves the choice to the user's
    // preferred languages.
    if (name.empty()) {
        table = bundle_.resourcePath("Localizable", "strings", orvel::preferredLanguages());
    } else {
        // Only the named localization counts: the lookup's fallback to the development region
        // would show texts in a language the user did not choose.
        const std::string languages[] = {name};
        table = bundle_.resourcePath("Localizable", "strings", languages);
        // The fallback shows itself by giving the same table as a lookup without languages. If
        // "French" is asked for, French.lproj is absent and both lookups agree, the table is
        // dropped. With the folder present the match is genuine, as when French is itself the
        // development region.
        if (table && table == bundle_.resourcePath("Localizable", "strings") &&
            !std::filesystem::exists(bundle_.resourcesFolder() / (name + ".lproj")))
            table.reset();
    }
    if (!table) return nullptr;
    if (auto read = orvel::readStringsFile(*table)) localizedStrings_ = std::move(*read.table);
    return localizedStrings_ ? &*localizedStrings_ : nullptr;
}

// Looks in the chosen table, then in the one for the preferred languages, then takes the key. The
// replacements apply to whichever was found, so even a bare key can come out changed.
std::string InstallerApplication::localizedString(std::optional<std::string_view> key) {
    if (!key) return std::string();
    std::optional<std::string> text;
    if (const auto* table = localizedStrings()) {
        if (const auto found = table->find(*key); found != table->end()) text = found->second;
    }
    if (!text) {
        // The bundle's own lookup, with the key itself as the last resort.
        text = std::string(*key);
        if (const auto fallback =
                bundle_.resourcePath("Localizable", "strings", orvel::preferredLanguages())) {
            // This table is not held, so each key missing from the chosen one costs another read
            // of the file.
            if (const auto read = orvel::readStringsFile(*fallback)) {
                if (const auto found = read.table->find(*key); found != read.table->end())
                    text = found->second;
            }
        }
    }
    if (const auto* prefs = preferences()) {
        if (const auto found = prefs->find("FindAndReplace");
            found != prefs->end() && found->second.asDictionary())
            return replacedText(std::move(*text), *found->second.asDictionary());
    }
    return *text;
}

std::optional<std::filesystem::path> InstallerApplication::fullpathOfString(std::string_view path) const {
    if (path.empty()) return std::nullopt;
    const std::filesystem::path given(path);
    // relativeBase() is virtual, so a derived application decides where relative paths start. By
    // default, "x.plist" for /opt/A.app becomes /opt/x.plist.
    return orvel::paths::standardizedPath(given.is_absolute() ? given : relativeBase() / given);
}

}  // namespace insttools
