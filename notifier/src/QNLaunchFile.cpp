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

constexpr std::array<std::string_view, 5> kTypeTexts = {"User", "AppCheckUpdate", "AppLaunched", "LoginItems",
                                                        "Installer"};
// A launch file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxLaunchFileSize = 64 * 1024;

int g_launchType = QNLaunchTypeNone;
int g_previousLaunchType = QNLaunchTypeNone;

// The user's temporary folder, made 0700 when missing; refused when it is a link, another user's,
// or open to others' writing (someone else could then swap the file under the notifier).
bool ensurePrivateFolder(const fs::path& folder, std::string* error) {
    std::error_code code;
    fs::create_directories(folder.parent_path(), code);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) {
        if (error) *error = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (error) *error = folder.string() + ": not a private folder of this user";
        return false;
    }
    return true;
}

// The launch file open for reading when it is a regular file of this user's; never through a link.
orvel::UniqueFd openOwnLaunchFile(const fs::path& path) {
    orvel::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != geteuid())
        return {};
    return fd;
}

std::optional<orvel::Value::Dictionary> readLaunchOptions(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > kMaxLaunchFileSize) return std::nullopt;
    }
    auto result = orvel::readPlist(bytes);
    if (!result || !result.value->asDictionary()) return std::nullopt;
    return *result.value->asDictionary();
}

}  // namespace

int QNLaunchTypeFromString(std::string_view text) {
    for (std::size_t index = 0; index < kTypeTexts.size(); ++index) {
        if (IsEqualToStringCaseInsensitive(text, kTypeTexts[index])) return static_cast<int>(index) + 1;
    }
    return QNLaunchTypeNone;
}

std::string QNStringFromLaunchType(int type) {
    if (type < QNLaunchTypeUser || type > QNLaunchTypeInstaller) return "(Unknown)";
    return std::string(kTypeTexts[static_cast<std::size_t>(type - 1)]);
}

int QNAppLaunchType() { return g_launchType; }
int QNAppPreviousLaunchType() { return g_previousLaunchType; }

int QNAppSetLaunchType(int type) {
    if (type == QNLaunchTypeNone || type == g_launchType) return 0;
    g_previousLaunchType = g_launchType;
    g_launchType = type;
    return 1;
}

fs::path QNLaunchFilePath(uid_t uid) {
    const auto folders = orvel::paths::userFolders(uid);
    if (!folders) return {};
    return folders->temporary / QNLaunchFileName;
}

bool QNWriteLaunchFile(const orvel::Value& options, std::string* error) {
    const fs::path path = QNLaunchFilePath(geteuid());
    if (path.empty()) {
        if (error) *error = "this user has no entry in the password database";
        return false;
    }
    if (!ensurePrivateFolder(path.parent_path(), error)) return false;
    return orvel::writePlistFile(path, options, orvel::PlistFormat::Xml, error, 0600);
}

std::optional<orvel::Value::Dictionary> QNReadLaunchFile(const fs::path& path) {
    const orvel::UniqueFd fd = openOwnLaunchFile(path);
    if (!fd.valid()) return std::nullopt;
    return readLaunchOptions(fd.get());
}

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
        center_.post(std::string(QNAppLaunchTypeDidChangeNotification));
        return;
    }
    orvel::logLine(orvel::LogLevel::Warning, "[?] observed unknown notification: " + message.name);
}

}  // namespace qn
