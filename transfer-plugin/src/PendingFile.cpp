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
#include <cstdint>
#include <cstdio>
#include <vector>

#include <orvel/file_lock.h>
#include <orvel/log.h>
#include <orvel/rename_without_replacing.h>

#include "Digest.h"
#include "StoreRound.h"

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

// 16 hexadecimal digits of a name's digest: a temporary about to take that
// name carries them, so that a sweep finds the claim a kill left (below).
std::string DigestOfName(const std::string& name) {
    char digits[17];
    snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(DigestOf(name)));
    return digits;
}

// The digest a temporary's name carries ("<stem>-<digest>.part"), or "".
std::string ClaimedDigestOf(const std::string& name) {
    constexpr std::size_t kDigits = 16;
    const std::size_t end = name.size() - (sizeof kSuffix - 1);
    if (name.size() < sizeof kPrefix + kDigits + sizeof kSuffix || name[end - kDigits - 1] != '-') return "";
    const std::string digest = name.substr(end - kDigits, kDigits);
    const bool hex = std::all_of(digest.begin(), digest.end(),
                                 [](unsigned char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); });
    // The stem's serial comes before it: a name of the stem alone carries none.
    return hex && name.find('-', sizeof kPrefix - 1) < end - kDigits - 1 ? digest : "";
}

// A temporary's name without the digest of a claimed name and the suffix.
std::string TemporaryStem(const std::string& name) {
    const std::size_t digest = ClaimedDigestOf(name).size();
    return name.substr(0, name.size() - (sizeof kSuffix - 1) - (digest ? digest + 1 : 0));
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

// A temporary about to take a name by a claim (PendingFile::MoveIntoPlace)
// whose writer was killed: the empty file that claimed the name goes, first,
// so that a sweep cut short finds the temporary again. False when it stays.
bool RemoveClaimOf(int folder, const std::string& temporary) {
    const std::string digest = ClaimedDigestOf(temporary);
    if (digest.empty()) return true;
    for (const auto& name : EntriesOf(folder, S_IFREG, [&](const std::string& n) {
             return !IsPendingFileName(n) && DigestOfName(n) == digest;
         })) {
        // Only an empty file: a picture under that name (one that won the
        // name first) is someone's.
        const UniqueFd claim(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        struct stat named {};
        if (!claim || fstat(claim.get(), &opened) != 0 || opened.st_size != 0) continue;
        if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, named))
            continue;
        if (unlinkat(folder, name.c_str(), 0) != 0) return false;
    }
    return true;
}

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
           fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named) &&
           RemoveClaimOf(folder, name) && unlinkat(folder, name.c_str(), 0) == 0;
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

int PendingFile::SyncData() {
    if (!fd_) return EBADF;
    if (!synced_ && SyncLettingOthersOn([this] { return fdatasync(fd_.get()); }) != 0) return errno;
    synced_ = true;
    return 0;
}

int PendingFile::MoveIntoPlace(const std::string& name) {
    if (!fd_ || placed_) return EBADF;
    if (const int error = SyncData(); error != 0) return error;
    // Where the file system knows neither a rename without replacing nor a hard link (FUSE's exFAT
    // and FAT), the name is claimed; the temporary first takes a name that carries the claimed
    // name's digest, so that the next sweep finds a claim a kill left and removes it with the
    // temporary (RemoveClaimOf). A kill never leaves a picture cut short under its name.
    const orvel::ClaimRoad claim{ClaimingName(temporaryName_, name)};
    const orvel::RenameResult result =
        orvel::renameWithoutReplacing(folder_, temporaryName_, folder_, name, &claim);
    if (result.road == orvel::RenameRoad::Claim && result.error != 0) temporaryName_ = claim.claimingName;
    if (result.raced)
        orvel::logFormatted(
            orvel::LogLevel::Warning,
            "OvtTarrow3: another program renamed a file under the name %s as a picture took it; %s",
            orvel::escapedForLog(name).c_str(),
            result.error != 0 ? "the picture was replaced and is not taken for stored"
                              : "what it renamed may be lost");
    if (result.error != 0) return result.error;
    placed_ = true;
    return 0;
}

std::string ClaimingName(const std::string& temporaryName, const std::string& name) {
    return TemporaryStem(temporaryName) + "-" + DigestOfName(name) + kSuffix;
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
