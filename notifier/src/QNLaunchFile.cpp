/*
 * Passes the reason the notifier was started through a small property-list file in a folder
 * private to the user. A writer stores the options with QNWriteLaunchFile; the running notifier,
 * told by a local message, reads the type from the file, deletes it and posts a change notice. The
 * current and previous types live in two globals of this process, which change together in
 * QNAppSetLaunchType. File and service paths for the current user go through
 * QNPrivateRuntimeFolder, which checks the folder before its path is used; root's service address
 * is the exception.
 */
#include "Quillon/QNLaunchFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "Quillon/QNFoundationExtend.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/unique_fd.h"

namespace qn {

namespace fs = std::filesystem;

namespace {

// The order carries meaning: a text's index plus one is its launch type, so "LoginItems" at index
// 3 is type 4. Reordering or inserting texts without the same change to the type constants breaks
// both conversions below.
constexpr std::array<std::string_view, 5> kTypeTexts = {"User", "AppCheckUpdate", "AppLaunched", "LoginItems",
                                                        "Installer"};
// A launch file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxLaunchFileSize = 64 * 1024;

// Plain globals without a lock, so reads and changes must stay on one thread.
int g_launchType = QNLaunchTypeNone;
int g_previousLaunchType = QNLaunchTypeNone;

// The user's temporary folder, made 0700 when missing; refused when it is a link, another user's,
// or open to others' writing (someone else could then swap the file under the notifier).
bool ensurePrivateFolder(const fs::path& folder, std::string* error) {
    std::error_code code;
    // The error code is ignored on purpose: if the parent is still missing, the mkdir below fails
    // and reports the reason.
    fs::create_directories(folder.parent_path(), code);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    // lstat looks at the name itself, so a link to a folder shows up as a link and fails the
    // S_ISDIR test below.
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) {
        if (error) *error = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    // Others' read and enter bits are tolerated here, only write bits refuse the folder: 0755
    // passes, while 0775 has the group write bit and fails.
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (error) *error = folder.string() + ": not a private folder of this user";
        return false;
    }
    return true;
}

// The fallback in the shared /tmp, where anyone may have made the name first: made 0700 (never
// its parent), then opened without following a link and used only when it is this user's folder;
// one of this user's that others may enter is closed to them first.
bool ensureFallbackFolder(const fs::path& folder, std::string* error) {
    const auto refuse = [&](const std::string& why) {
        if (error) *error = folder.string() + ": " + why;
        return false;
    };
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return refuse(std::strerror(errno));
    // Owner and mode are checked and changed through this descriptor, so they concern the very
    // folder that was opened, even if the name in /tmp is replaced meanwhile.
    const orvel::UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return refuse(errno == ELOOP || errno == ENOTDIR ? "not a folder" : std::strerror(errno));
    struct stat status {};
    if (fstat(fd.get(), &status) != 0) return refuse(std::strerror(errno));
    if (status.st_uid != geteuid()) return refuse("another user's folder");
    // The mask takes in the set-id and sticky bits as well as the permissions, so a folder with
    // mode 0755 or 01700 is set back to exactly 0700.
    if ((status.st_mode & 07777) != 0700 && fchmod(fd.get(), 0700) != 0) return refuse(std::strerror(errno));
    return true;
}

// The launch file open for reading when it is a regular file of this user's; never through a link.
orvel::UniqueFd openOwnLaunchFile(const fs::path& path) {
    // O_NONBLOCK keeps the open from hanging when the name is a FIFO with no writer; the S_ISREG
    // test then turns it away.
    orvel::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != geteuid())
        return {};
    return fd;
}

// Reads to the end of the descriptor and parses the bytes as a property list. Gives nothing on a
// read error, an oversized file, a parse failure or a root value that is not a dictionary. The
// descriptor stays open and belongs to the caller.
std::optional<orvel::Value::Dictionary> readLaunchOptions(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // Checked after each block, so at most one extra buffer is held: 65536 + 4096 bytes. A
        // file of exactly 65536 bytes is still accepted.
        if (bytes.size() > kMaxLaunchFileSize) return std::nullopt;
    }
    auto result = orvel::readPlist(bytes);
    if (!result || !result.value->asDictionary()) return std::nullopt;
    return *result.value->asDictionary();
}

}  // namespace

// Case is ignored, so "appcheckupdate" matches index 1 and gives 2. Unknown text gives
// QNLaunchTypeNone, which QNAppSetLaunchType ignores.
int QNLaunchTypeFromString(std::string_view text) {
    for (std::size_t index = 0; index < kTypeTexts.size(); ++index) {
        if (IsEqualToStringCaseInsensitive(text, kTypeTexts[index])) return static_cast<int>(index) + 1;
    }
    return QNLaunchTypeNone;
}

std::string QNStringFromLaunchType(int type) {
    // The range test must come before the subtraction, which would otherwise index outside the
    // table.
    if (type < QNLaunchTypeUser || type > QNLaunchTypeInstaller) return "(Unknown)";
    return std::string(kTypeTexts[static_cast<std::size_t>(type - 1)]);
}

int QNAppLaunchType() { return g_launchType; }
int QNAppPreviousLaunchType() { return g_previousLaunchType; }

// Returns 1 only when the type really changed. Starting from none, setting 1 and then 3 leaves 3
// as current and 1 as previous; setting 3 again returns 0 and keeps 1 as previous.
int QNAppSetLaunchType(int type) {
    if (type == QNLaunchTypeNone || type == g_launchType) return 0;
    g_previousLaunchType = g_launchType;
    g_launchType = type;
    return 1;
}

// Tries the user's temporary folder first and the one in /tmp second. On failure the error holds
// the reasons of the folders tried.
std::optional<fs::path> QNPrivateRuntimeFolder(std::string* error) {
    const uid_t uid = geteuid();
    const auto folders = orvel::paths::userFolders(uid);
    if (!folders) {
        if (error) *error = "this user has no entry in the password database";
        return std::nullopt;
    }
    std::string why;
    if (ensurePrivateFolder(folders->temporary, &why)) return folders->temporary;
    // Root gets no fallback: a refused temporary folder is final.
    if (uid == 0) {
        if (error) *error = why;
        return std::nullopt;
    }
    // A session without a runtime folder: the user's own folder in /tmp.
    const fs::path fallback = orvel::paths::underRoot("/tmp") / ("orvel-" + std::to_string(uid));
    std::string fallbackWhy;
    if (ensureFallbackFolder(fallback, &fallbackWhy)) {
        orvel::logLine(orvel::LogLevel::Warning,
                       "[?] no runtime folder (" + why + "), using " + fallback.string());
        return fallback;
    }
    if (error) *error = why + "; " + fallbackWhy;
    return std::nullopt;
}

// Root's service has a fixed address that depends on no session folder; for other users the
// address lies below the folder where their launch file is kept.
std::optional<fs::path> QNServiceAddress(std::string* error) {
    if (geteuid() == 0) return orvel::localMessageAddress(QNServiceName, 0);
    const auto folder = QNPrivateRuntimeFolder(error);
    if (!folder) return std::nullopt;
    return *folder / "orvel" / QNServiceName;
}

// For the current user this may create the folder, and the result is empty when none can be used.
// For another user the path is only worked out, with nothing created or checked.
fs::path QNLaunchFilePath(uid_t uid) {
    if (uid == geteuid()) {
        const auto folder = QNPrivateRuntimeFolder();
        return folder ? *folder / QNLaunchFileName : fs::path();
    }
    const auto folders = orvel::paths::userFolders(uid);
    if (!folders) return {};
    return folders->temporary / QNLaunchFileName;
}

bool QNWriteLaunchFile(const orvel::Value& options, std::string* error) {
    const auto folder = QNPrivateRuntimeFolder(error);
    if (!folder) return false;
    return orvel::writePlistFile(*folder / QNLaunchFileName, options, orvel::PlistFormat::Xml, error, 0600);
}

// Leaves the file in place, unlike QNAppSetLaunchTypeFromFile, which uses it up.
std::optional<orvel::Value::Dictionary> QNReadLaunchFile(const fs::path& path) {
    const orvel::UniqueFd fd = openOwnLaunchFile(path);
    if (!fd.valid()) return std::nullopt;
    return readLaunchOptions(fd.get());
}

// A launch file counts once: after it has been opened it is removed, even when its content could
// not be used, so a later call does not apply it again. A file that openOwnLaunchFile refuses
// stays where it is. Returns 1 when the current type changed, else 0.
int QNAppSetLaunchTypeFromFile() {
    const fs::path path = QNLaunchFilePath(geteuid());
    if (path.empty()) return 0;
    const orvel::UniqueFd fd = openOwnLaunchFile(path);
    if (!fd.valid()) return 0;
    int changed = 0;
    if (const auto options = readLaunchOptions(fd.get())) {
        const auto found = options->find(QNLaunchTypeKey);
        const std::string* text = found == options->end() ? nullptr : found->second.asString();
        if (text && !text->empty()) changed = QNAppSetLaunchType(QNLaunchTypeFromString(*text));
    }
    if (unlink(path.c_str()) != 0) orvel::logLine(orvel::LogLevel::Error, "<!> failed to remove launch file");
    return changed;
}

void QNNotificationObserver::observe(const orvel::LocalMessage& message) {
    if (IsEqualToStringCaseInsensitive(message.body, QNDistributedNotificationObject) &&
        IsEqualToStringCaseInsensitive(message.name, QNSetLaunchTypeNotification)) {
        QNAppSetLaunchTypeFromFile();
        // Posted even when the file was missing or named the current type, so receivers must not
        // take the notice as proof of a new value.
        QNAppLaunchTypeDidChangeNotification.post(center_);
        return;
    }
    orvel::logLine(orvel::LogLevel::Warning, "[?] observed unknown notification: " + message.name);
}

}  // namespace qn
