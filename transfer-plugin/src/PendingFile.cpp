#include "PendingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <vector>

#include <orvel/file_lock.h>

namespace ovt {
namespace {

// Hidden, so that file browsers and viewers do not show a picture being written.
constexpr char kPrefix[] = ".OvtTarrow3-";
constexpr char kSuffix[] = ".part";
constexpr int kNameAttempts = 100;

// A name no other temporary of this process had.
std::string NextTemporaryName() {
    static std::atomic<unsigned> serial{0};
    return kPrefix + std::to_string(getpid()) + "-" + std::to_string(serial++) + kSuffix;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// renameat2 with RENAME_NOREPLACE where the file system has it; else a hard
// link (which never replaces either) and the removal of the temporary name.
int RenameWithoutReplacing(int folder, const std::string& from, const std::string& to) {
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return errno;
    unlinkat(folder, from.c_str(), 0);
    return 0;
}

bool IsStampCopyName(const std::string& name) {
    return name.size() == 10 && name.rfind("OvvTmp", 0) == 0 &&
           std::all_of(name.begin() + 6, name.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The names of the folder's entries of one type (S_IFREG, S_IFDIR) that match.
template <typename Match>
std::vector<std::string> EntriesOf(int folder, mode_t type, Match&& match) {
    std::vector<std::string> names;
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return names;
    DIR* entries = fdopendir(listed);
    if (entries == nullptr) {
        close(listed);
        return names;
    }
    while (const dirent* entry = readdir(entries)) {
        if (!match(std::string(entry->d_name))) continue;
        struct stat item {};
        if (fstatat(folder, entry->d_name, &item, AT_SYMLINK_NOFOLLOW) == 0 &&
            (item.st_mode & S_IFMT) == type) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(entries);
    return names;
}

// The process a temporary's name carries; 0 when the name carries none.
pid_t WriterOf(const std::string& name) {
    pid_t pid = 0;
    for (std::size_t at = sizeof kPrefix - 1;
         at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])); ++at) {
        if (pid > 99999999) return 0;
        pid = pid * 10 + (name[at] - '0');
    }
    return pid;
}

// Whether a process of that number runs (EPERM: it runs as another user).
bool IsRunning(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Removes a leftover unless a running instance may still be writing it: a
// writer holds an flock on its file, and a pending file's writer is named in
// its name (which also covers the moment between its creation and its lock).
bool RemoveUnlessWritten(int folder, const std::string& name) {
    if (IsPendingFileName(name) && IsRunning(WriterOf(name))) return false;
    const UniqueFd file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file || orvel::lockFile(file.get(), false) != orvel::FileLock::Taken) return false;
    struct stat opened {};
    struct stat named {};
    // Only the file that was checked, not one that took its name meanwhile.
    return fstat(file.get(), &opened) == 0 &&
           fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino && unlinkat(folder, name.c_str(), 0) == 0;
}

// How many of the matching files stay.
template <typename Match>
std::size_t RemoveFilesNamed(int folder, Match&& match) {
    std::size_t kept = 0;
    for (const auto& name : EntriesOf(folder, S_IFREG, match))
        kept += RemoveUnlessWritten(folder, name) ? 0 : 1;
    return kept;
}

}  // namespace

PendingFile PendingFile::Create(int folder) {
    PendingFile file;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = NextTemporaryName();
        UniqueFd fd(openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd) {
            // Held while the file is written: another session's sweep leaves it alone.
            orvel::lockFile(fd.get(), true);
            file.folder_ = folder;
            file.temporaryName_ = std::move(name);
            file.fd_ = std::move(fd);
            return file;
        }
        if (errno != EEXIST) break;
    }
    return file;
}

PendingFile PendingFile::Link(int folder, int source) {
    // The open file's own link in /proc names the file and not a path that
    // could have changed; it needs no capability, unlike AT_EMPTY_PATH.
    const std::string origin = "/proc/self/fd/" + std::to_string(source);
    PendingFile file;
    // Only a file's data can be shared: a pipe or a device would be stored as such.
    struct stat item {};
    if (fstat(source, &item) != 0 || !S_ISREG(item.st_mode)) return file;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = NextTemporaryName();
        if (linkat(AT_FDCWD, origin.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            file.folder_ = folder;
            file.temporaryName_ = std::move(name);
            file.fd_ = UniqueFd(fcntl(source, F_DUPFD_CLOEXEC, 0));
            if (file.fd_) orvel::lockFile(file.fd_.get(), true);
            return file;
        }
        if (errno != EEXIST) break;
    }
    return file;
}

PendingFile::~PendingFile() {
    if (!temporaryName_.empty() && !placed_) unlinkat(folder_, temporaryName_.c_str(), 0);
}

int PendingFile::MoveIntoPlace(const std::string& name) {
    if (!fd_ || placed_) return EBADF;
    if (fdatasync(fd_.get()) != 0) return errno;
    if (const int error = RenameWithoutReplacing(folder_, temporaryName_, name)) return error;
    placed_ = true;
    // The new entry must outlive a crash as surely as the data: the host
    // deletes its received file once it is told the picture is stored.
    fsync(folder_);
    return 0;
}

bool IsPendingFileName(const std::string& name) {
    return name.rfind(kPrefix, 0) == 0 && EndsWith(name, kSuffix);
}

std::size_t RemoveLeftoverPendingFiles(const std::filesystem::path& destination) {
    const UniqueFd folder(open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return 0;
    std::size_t kept = RemoveFilesNamed(folder.get(), IsPendingFileName);
    for (const auto& name :
         EntriesOf(folder.get(), S_IFDIR, [](const std::string& n) { return n != "." && n != ".."; })) {
        const UniqueFd camera(
            openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (camera) kept += RemoveFilesNamed(camera.get(), IsPendingFileName);
    }
    return kept;
}

void RemoveLeftoverStampCopies(const std::filesystem::path& receivedFolder) {
    const UniqueFd folder(open(receivedFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) RemoveFilesNamed(folder.get(), IsStampCopyName);
}

}  // namespace ovt
