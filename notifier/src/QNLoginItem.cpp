/*
 * Writes the autostart entry that runs the launcher at log-in, and decides when it has to be
 * written again. QNLoginItemIsDue compares the system version stored with the last entry to the
 * current one; QNWriteLoginItem then builds the text and replaces the file for the effective user.
 * Neither calls the other, and storing the new version is left to the caller.
 */
#include "QNLoginItem.h"

#include <unistd.h>

#include <span>
#include <vector>

#include "orvel/desktop_entry.h"
#include "orvel/paths.h"
#include "orvel/plist.h"

namespace qn {

namespace fs = std::filesystem;

namespace {

// The second "."-separated part of a version; empty when there is none ("12" has no minor part).
std::string_view minorVersion(std::string_view version) {
    // "14.2.1" gives "2", and so does "14.2": with no second point, find returns npos and substr
    // takes the rest.
    const auto first = version.find('.');
    if (first == std::string_view::npos) return {};
    const std::string_view rest = version.substr(first + 1);
    return rest.substr(0, rest.find('.'));
}

// The launcher's command; a notifier under a moved root (tests and demos) hands the root on, as
// LaunchQuillon does to it.
std::vector<std::string> launcherCommand(const fs::path& program) {
    // Program and arguments stay separate items because the path contains spaces; desktopExecValue
    // turns them into one Exec value.
    std::vector<std::string> command{program.string()};
    if (const fs::path& root = orvel::paths::root(); !root.empty())
        command.insert(command.end(), {"--root", root.string()});
    return command;
}

}  // namespace

// Empty when the user is not in the password database, so callers must test it before use.
fs::path QNLoginItemFile(uid_t uid) {
    const auto folders = orvel::paths::userFolders(uid);
    if (!folders) return {};
    return folders->preferences / "autostart" / (std::string(QNLoginItemIdentifier) + ".desktop");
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
        orvel::desktopExecValue(launcherCommand(program)) +
        "\n"
        "NoDisplay=true\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    std::error_code code;
    // A folder that already exists is no error here.
    fs::create_directories(file.parent_path(), code);
    if (code) {
        if (error) *error = file.parent_path().string() + ": " + code.message();
        return false;
    }
    // A view into the entry's text, not a copy; the text must live until the write is done.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size());
    return orvel::writeFileAtomically(file, bytes, error, 0644);
}

// Only minor parts count: added under "14.2", the item is due on "14.3" but not on "15.2". A
// stored value that is not text counts as an empty minor part.
bool QNLoginItemIsDue(const orvel::Value* addedLoginItem, std::string_view systemVersion) {
    if (addedLoginItem == nullptr) return true;
    const std::string* added = addedLoginItem->asString();
    return minorVersion(added ? std::string_view(*added) : std::string_view()) != minorVersion(systemVersion);
}

}  // namespace qn
