/*
 * Splits and joins paths as plain text, and carries out single file-system steps on them. Those
 * steps turn the wide path into a narrow one with NativePath just before the POSIX call, and
 * report failure only through their result. The one shared state is the temporary folder, which is
 * read and written under a mutex.
 */
#include "FNFileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "orvel/mutex.h"
#include "orvel/processes.h"

namespace storage {

namespace {

orvel::Mutex g_folderMutex;
FNWideString g_temporaryFolder ORVEL_GUARDED_BY(g_folderMutex);

bool MakePrivateFolder(const FNString& path) {
    // An existing item is accepted here only because the checks below decide whether it will do.
    if (::mkdir(path.Text(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(path.Text(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;  // a link or someone else's
    // A folder left with mode 0755 has 055 in the group and other bits, so it is tightened to
    // 0700.
    return (info.st_mode & 077) == 0 || ::chmod(path.Text(), 0700) == 0;
}

}  // namespace

// "/a/b" gives "/a"; both "/a" and a bare "a" give an empty text.
FNWideString ParentPath(const FNWideString& path) {
    int32_t slash = path.FindLast(L'/', 0);
    return slash < 0 ? FNWideString() : path.Head(slash);
}

FNWideString FileNamePart(const FNWideString& path) {
    int32_t slash = path.FindLast(L'/', 0);
    // A path ending in a slash gives an empty name, which MoveItem relies on to refuse such a
    // target.
    return slash < 0 ? path : path.Substring(slash + 1);
}

FNWideString JoinPath(const FNWideString& folder, const FNWideString& name) {
    FNWideString head(folder);
    FNWideString tail(name);
    if (!head.IsEmpty()) {
        wchar_t last = head.CharAt(head.Length() - 1);
        if (last == L'/' || last == L'\\') head = head.Head(head.Length() - 1);
    }
    if (!tail.IsEmpty() && (tail.CharAt(0) == L'/' || tail.CharAt(0) == L'\\')) tail = tail.Substring(1);
    // An empty folder gives "/name", a path from the root.
    return head + L"/" + tail;
}

FNString NativePath(const FNWideString& path) { return FNString(path.Text()); }

bool ItemExists(const FNWideString& path) {
    struct stat info {};
    // lstat also counts a symbolic link whose target is gone.
    return !path.IsEmpty() && ::lstat(NativePath(path).Text(), &info) == 0;
}

bool DeleteItem(const FNWideString& path) {
    FNString native = NativePath(path);
    if (native.IsEmpty()) return false;
    if (::unlink(native.Text()) == 0) return true;
    // A folder, which unlink refuses (EISDIR on Linux, EPERM where POSIX allows it).
    return (errno == EISDIR || errno == EPERM) && ::rmdir(native.Text()) == 0;
}

bool RemoveIfPresent(const FNWideString& path) {
    // The second look covers an item that something else removed between the first check and the
    // delete.
    return !ItemExists(path) || DeleteItem(path) || !ItemExists(path);
}

// Syncing the folder itself makes new, renamed or deleted entries in it durable; syncing a file
// need not do that.
bool SyncFolder(const FNWideString& folder) {
    FNString native = NativePath(folder);
    if (native.IsEmpty()) return false;
    int fd = ::open(native.Text(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool CreateFolder(const FNWideString& path) {
    FNString native = NativePath(path);
    return !native.IsEmpty() && ::mkdir(native.Text(), 0700) == 0;
}

bool CreateFileIn(const FNWideString& folder, const FNWideString& name) {
    FNString native = NativePath(JoinPath(folder, name));
    if (native.IsEmpty()) return false;
    // O_EXCL makes the check and the creation one step. CreateUniqueFile reads the errno left here
    // and tries another name only on EEXIST.
    int fd = ::open(native.Text(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool SetTemporaryFolder(const FNWideString& folder) {
    // The disk work is done before the lock is taken, so readers do not wait for it. A failure
    // also clears a folder set earlier.
    bool made = !folder.IsEmpty() && MakePrivateFolder(NativePath(folder));
    orvel::MutexLock guard(g_folderMutex);
    g_temporaryFolder = made ? folder : FNWideString();
    return made;
}

FNWideString TemporaryFolder() {
    orvel::MutexLock guard(g_folderMutex);
    return FNWideString(g_temporaryFolder.Text());  // a copy of its own for the caller's thread
}

FNWideString BundleFolder() {
    const std::string ownPath = orvel::ownExecutable().string();
    if (ownPath.empty()) return FNWideString();
    FNWideString executable(ownPath.c_str());
    FNWideString folder = ParentPath(executable);  // …/X.app/Contents/MacOS
    // "/Apps/X.app/Contents/MacOS/X" gives "/Apps"; an executable outside that layout gives its
    // own folder.
    if (FileNamePart(folder).Compare(L"MacOS") == 0) {
        FNWideString contents = ParentPath(folder);
        if (FileNamePart(contents).Compare(L"Contents") == 0)
            return ParentPath(ParentPath(contents));  // the folder holding X.app
    }
    return folder;
}

FNWideString BesideBundle(const FNWideString& path) {
    if (path.IsEmpty() || path.CharAt(0) == L'/') return path;
    return BundleFolder() + L"/" + path;
}

int OpenDataFork(const FNWideString& path) {
    FNString native = NativePath(path);
    if (native.IsEmpty()) return -1;
    // Without O_TRUNC, the bytes of an existing file are kept. The caller owns the descriptor and
    // must close it.
    return ::open(native.Text(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool GetFileSize(int fd, uint64_t& size) {
    struct stat info {};
    // Only a regular file has a size here; for anything else, size stays unchanged.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = uint64_t(info.st_size);
    return true;
}

}  // namespace storage
