#include "Quillon/QNLoginItem.h"

#include <unistd.h>

#include <span>

#include "orvel/paths.h"
#include "orvel/plist.h"

namespace qn {

namespace fs = std::filesystem;

namespace {

// The second "."-separated part of a version; empty when there is none ("12" has no minor part).
std::string_view minorVersion(std::string_view version) {
    const auto first = version.find('.');
    if (first == std::string_view::npos) return {};
    const std::string_view rest = version.substr(first + 1);
    return rest.substr(0, rest.find('.'));
}

// A notifier under a moved root (tests and demos) hands the root on, as LaunchQuillon does to it.
std::string rootOption() {
    const fs::path& root = orvel::paths::root();
    if (root.empty()) return {};
    return " --root " + QNDesktopExecArgument(root.string());
}

}  // namespace

fs::path QNLoginItemFile(uid_t uid) {
    const auto folders = orvel::paths::userFolders(uid);
    if (!folders) return {};
    return folders->preferences / "autostart" / (std::string(QNLoginItemIdentifier) + ".desktop");
}

std::string QNDesktopExecArgument(std::string_view argument) {
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool needsQuotes = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    // The Exec line's own rules: inside quotes four characters take a backslash; '%' is doubled.
    std::string line = needsQuotes ? "\"" : "";
    for (char c : argument) {
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) line += '\\';
        if (c == '%') line += '%';
        line += c;
    }
    if (needsQuotes) line += '"';
    // Then the file's rules for any string value: every backslash written twice.
    std::string value;
    for (char c : line) {
        if (c == '\n')
            value += "\\n";
        else if (c == '\t')
            value += "\\t";
        else if (c == '\r')
            value += "\\r";
        else
            value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return value;
}

bool QNWriteLoginItem(const fs::path& launcher, std::string* error) {
    const fs::path file = QNLoginItemFile(geteuid());
    if (file.empty()) {
        if (error) *error = "this user has no entry in the password database";
        return false;
    }
    const fs::path program = launcher / "Contents" / "MacOS" / "Launch Orvel Quillon 2";
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Launch Orvel Quillon 2\n"
        "Comment=Tells Orvel Quillon 2 that the session has begun\n"
        "Exec=" +
        QNDesktopExecArgument(program.string()) + rootOption() +
        "\n"
        "NoDisplay=true\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    std::error_code code;
    fs::create_directories(file.parent_path(), code);
    if (code) {
        if (error) *error = file.parent_path().string() + ": " + code.message();
        return false;
    }
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size());
    return orvel::writeFileAtomically(file, bytes, error, 0644);
}

bool QNLoginItemIsDue(const orvel::Value* addedLoginItem, std::string_view systemVersion) {
    if (addedLoginItem == nullptr) return true;
    const std::string* added = addedLoginItem->asString();
    return minorVersion(added ? std::string_view(*added) : std::string_view()) != minorVersion(systemVersion);
}

}  // namespace qn
