// Localization choice shared by Lingprobe and the installer applications.
#include "InstallerTools/Localization.h"

#include <climits>
#include <string_view>

#include "orvel/paths.h"
#include "orvel/small_file.h"

namespace insttools {

namespace {

// Upper limit handed to each settings read; the files looked at here hold a few short lines.
constexpr std::uintmax_t kMaxSettingsBytes = 64 * 1024;

// The value of `key` in KEY=value lines (optionally quoted), within `group` when one is given.
std::optional<std::string> settingOf(const std::filesystem::path& file, std::string_view key,
                                     std::string_view group = {}) {
    const auto text = orvel::readSmallFile(file, kMaxSettingsBytes);
    if (!text) return std::nullopt;
    // Without a group, lines count from the first one on; with a group, only those after its
    // header line and before the next header.
    bool inGroup = group.empty();
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a line feed leaves nothing to go on with, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);  // a file saved with CR LF line ends
        if (line.starts_with('[')) {
            inGroup = group.empty() || line == group;
            continue;
        }
        // The '=' must follow the key at once, so a search for LANG passes over "LANGUAGE=de": the
        // character after the first four is 'U'. The substr cannot throw, since the line is known
        // to start with the key.
        if (!inGroup || !line.starts_with(key) || line.substr(key.size(), 1) != "=") continue;
        std::string_view value = line.substr(key.size() + 1);
        // The size check keeps a lone quote character from counting as both ends of a quoted
        // value.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // An empty value does not end the search; a later line with the same key may still answer.
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

// "de_DE.UTF-8@euro" names the language "de_DE"; C and POSIX name none.
std::optional<std::string> languageOf(std::optional<std::string> locale) {
    if (!locale) return std::nullopt;
    // The cut comes before the comparison, so "C.UTF-8" becomes "C" and names no language either.
    // Without '.' or '@' the whole text stays.
    const std::string language = locale->substr(0, locale->find_first_of(".@"));
    if (language.empty() || language == "C" || language == "POSIX") return std::nullopt;
    return language;
}

}  // namespace

// Refuses ".." anywhere in the name, not only as the whole of it, so "a..b" fails too. A NUL is
// refused because a C path would end there.
bool isPlainFolderName(std::string_view name) {
    return !name.empty() && name.size() <= NAME_MAX && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name.find("..") == std::string_view::npos &&
           name != ".";
}

// The answer is read off the folder the lookup ended in: ".../Japanese.lproj/Localizable.strings"
// gives "Japanese". A table found outside an .lproj folder names no localization.
std::optional<std::string> preferredLocalization(const orvel::Bundle& bundle,
                                                 std::span<const std::string> languages) {
    const auto found = bundle.resourcePath("Localizable", "strings", languages);
    if (!found || found->parent_path().extension() != ".lproj") return std::nullopt;
    return found->parent_path().stem().string();
}

// Asks the account's own locale.conf first, then the AccountsService entry, the system default and
// last the caller's variable. Each answer goes through languageOf, so a source that says "C"
// counts as silent and the next one is asked.
std::optional<std::string> userLanguage(const orvel::UserAccount& user, const char* langVariable) {
    const auto folders = orvel::paths::accountFolders(user.uid);
    if (folders) {
        if (auto language = languageOf(settingOf(folders->preferences / "locale.conf", "LANG")))
            return language;
    }
    if (auto language = languageOf(settingOf(
            orvel::paths::underRoot("/var/lib/AccountsService/users") / user.name, "Language", "[User]")))
        return language;
    if (auto language = languageOf(settingOf(orvel::paths::underRoot("/etc/default/locale"), "LANG")))
        return language;
    // Checked first because a std::string cannot be made from a null pointer.
    if (langVariable) return languageOf(std::string(langVariable));
    return std::nullopt;
}

}  // namespace insttools
