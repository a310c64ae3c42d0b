// Deleting, creating, renaming, and whole-file input and output.
#include <OvbKestonRTL/COvvFileHandle.h>
#include <OvbKestonRTL/OvvFileUtilities.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/PeltaFile.h>

#include "FileNames.h"
#include "FileSystemOps.h"
#include "orvel/write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int kDeleteRetries = 100;
constexpr unsigned int kDeleteRetryMilliseconds = 40;

// The record is emptied before it is filled, so old text does not survive a path that yields
// nothing. A null record means the caller does not want the path.
void CopyOut(const COvvFilePath& path, PeltaFile* record) {
    if (!record) return;
    static_cast<char*>(*record)[0] = '\0';
    path.GetPeltaPath(record);
}

bool IsBusy(int error) { return error == EBUSY || error == ETXTBSY; }

// Removes a file or an empty folder, waiting for a busy one: about 4 seconds in all.
unsigned int RemoveWithRetries(ovv::FileSystemOps& ops, const std::string& path) {
    // The second try follows at once, whatever the first error was. Only errors after a wait are
    // judged, so a refusal such as EACCES costs three removals and one sleep of 40 ms before
    // kOvvInvalid.
    if (ops.Remove(path) == 0 || ops.Remove(path) == 0) return kOvvSuccess;
    for (int retry = 0; retry < kDeleteRetries; ++retry) {
        ops.Sleep(kDeleteRetryMilliseconds);
        const int error = ops.Remove(path);
        if (error == 0) return kOvvSuccess;
        if (!IsBusy(error)) return kOvvInvalid;
    }
    return kOvvInvalid;
}

// Stops at the first failure and returns its result; items handled before it stay deleted. An
// empty list succeeds.
template <typename Each>
unsigned int InOrder(const std::vector<COvvFilePath>& items, Each each) {
    for (const COvvFilePath& item : items) {
        const unsigned int result = each(item);
        if (!OvvSucceeded(result)) return result;
    }
    return kOvvSuccess;
}

// The full path of a new item `name` in `parent`; empty when either is not fit.
std::string NewItemPath(const COvvFilePath& parent, const COvvStringData& name) {
    const std::string text = name.GetPtrUtf8();
    FSRef ref;
    // The parent has to exist, because only an existing item yields a reference. Callers get the
    // same empty text for a bad name and a bad parent and must tell them apart themselves.
    if (!ovv::IsSingleComponent(text) || parent.GetFSRef(&ref) != kOvvSuccess) return {};
    return ovv::JoinPath(ref.path, text);
}

// Whole-file reads and writes leave nothing behind in the page cache: the pages
// of a written file are written back first, since only clean pages can be dropped.
void DropWrittenPages(int fd, std::size_t size) {
    // A length of 0 would mean "to the end of the file" to both calls below.
    if (size == 0) return;
    // Waits for the data pages only; it does not flush metadata, so it is no substitute for fsync.
    sync_file_range(fd, 0, static_cast<off_t>(size),
                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    posix_fadvise(fd, 0, static_cast<off_t>(size), POSIX_FADV_DONTNEED);
}

void DropReadPages(int fd, std::size_t size) {
    if (size > 0) posix_fadvise(fd, 0, static_cast<off_t>(size), POSIX_FADV_DONTNEED);
}

bool ReadAll(int fd, unsigned char* buffer, std::size_t size) {
    // One read may deliver less than asked: for 10 bytes it can return 6, and the next round asks
    // for the other 4. A size of 0 succeeds without reading.
    while (size > 0) {
        const ssize_t got = read(fd, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // an error, or the file is shorter than asked
        buffer += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

unsigned int ovv::DeleteFile(FileSystemOps& ops, const COvvFilePath& file) {
    const COvvFileHandle handle(file);
    const unsigned int attributes = handle.GetAttribute();
    // Judged before the attributes, so an empty handle answers kOvvCannotExamine and not
    // kOvvRefused.
    if (handle.IsEmpty()) return kOvvCannotExamine;
    if (!(attributes & COvvFileHandle::kAttributeWritable) ||
        (attributes & COvvFileHandle::kAttributeLocked)) {
        return kOvvRefused;
    }
    FSRef ref;
    if (file.GetFSRef(&ref) != kOvvSuccess) return kOvvNotFound;
    return RemoveWithRetries(ops, ref.path);
}

unsigned int OvvDeleteFile(const COvvFilePath& file) { return ovv::DeleteFile(ovv::Ops(), file); }

unsigned int OvvDeleteFile(const PeltaFile& file) { return OvvDeleteFile(ovv::PathOfRecord(file)); }

unsigned int OvvDeleteFile(const std::vector<COvvFilePath>& files) {
    return InOrder(files, [](const COvvFilePath& file) { return OvvDeleteFile(file); });
}

unsigned int OvvDeleteFolder(const COvvFilePath& item) {
    const std::string path = ovv::Utf8Of(item);
    struct stat status {};
    // remove_all reports a missing path as success with a count of 0, so this check is what turns
    // a missing item into a refusal. lstat also finds a link whose target is gone.
    if (path.empty() || lstat(path.c_str(), &status) != 0) return kOvvRefused;
    // With an error code remove_all reports file-system errors here instead of throwing. What it
    // removed before a failure stays removed.
    std::error_code error;
    // Links inside are removed themselves, never followed.
    if (path.empty() || std::filesystem::remove_all(path, error) == static_cast<std::uintmax_t>(-1) ||
        error) {
        return kOvvRefused;
    }
    return kOvvSuccess;
}

unsigned int OvvDeleteFolder(const PeltaFile& item) {
    const COvvFilePath path = ovv::PathOfRecord(item);
    return OvvDeleteFolder(path);
}

unsigned int OvvDeleteFolder(const std::vector<COvvFilePath>& items) {
    return InOrder(items, [](const COvvFilePath& item) { return OvvDeleteFolder(item); });
}

unsigned int OvvCreateFolder(const COvvFilePath& parent, const COvvStringData& name, COvvFilePath* folder) {
    const std::string path = NewItemPath(parent, name);
    // An empty path has two causes, so the name is checked again: a bad name is kOvvInvalid, an
    // unusable parent kOvvRefused. OvvCreateFile answers kOvvNotFound for the latter.
    if (path.empty()) return ovv::IsSingleComponent(name.GetPtrUtf8()) ? kOvvRefused : kOvvInvalid;
    // mkdir itself tests whether the name is taken, leaving no gap between a check and the
    // creation.
    if (mkdir(path.c_str(), 0777) != 0) return errno == EEXIST ? kOvvExists : kOvvRefused;
    if (folder) *folder = ovv::PathOfText(path);
    return kOvvSuccess;
}

unsigned int OvvCreateFolder(const PeltaFile& parent, const COvvStringData& name, PeltaFile* folder) {
    COvvFilePath made;
    const unsigned int result = OvvCreateFolder(ovv::PathOfRecord(parent), name, &made);
    // Runs after a failure too, so the caller's record does not keep its old text.
    CopyOut(made, folder);
    return result;
}

unsigned int OvvCreateFile(const COvvFilePath& parent, const COvvStringData& name, COvvFilePath* file) {
    // Freed before anything can fail, so no stale path remains; OvvCreateFolder leaves its output
    // alone on failure.
    if (file) file->Free();
    const std::string path = NewItemPath(parent, name);
    if (path.empty()) return ovv::IsSingleComponent(name.GetPtrUtf8()) ? kOvvNotFound : kOvvInvalid;
    switch (ovv::CreateExclusive(path)) {
        case 0:
            if (file) *file = ovv::PathOfText(path);
            return kOvvSuccess;
        case EEXIST:
            return kOvvExists;
        case ENOSPC:
        case EDQUOT:
        case EMLINK:
            return kOvvNoRoom;
        default:
            return kOvvRefused;
    }
}

unsigned int OvvCreateFile(const PeltaFile& parent, const COvvStringData& name, PeltaFile* file) {
    COvvFilePath made;
    const unsigned int result = OvvCreateFile(ovv::PathOfRecord(parent), name, &made);
    CopyOut(made, file);
    return result;
}

unsigned int ovv::RenameFile(FileSystemOps& ops, const COvvFilePath& item, const COvvStringData& name,
                             COvvFilePath* newPath) {
    const std::string newName = name.GetPtrUtf8();
    if (!ovv::IsSingleComponent(newName)) return kOvvInvalid;
    FSRef ref;
    if (item.GetFSRef(&ref) != kOvvSuccess) return kOvvInvalid;
    if (COvvFileHandle(item).GetAttribute() & COvvFileHandle::kAttributeLocked) return kOvvRefused;
    const std::string from = ref.path;
    const std::size_t slash = from.rfind('/');
    // For "/a" the slash is at 0 and the text before it is empty, which would make the new path
    // relative; the root is put in instead. "/x/a" renamed to "b" gives "/x/b".
    const std::string to = ovv::JoinPath(slash == 0 ? "/" : from.substr(0, slash), newName);
    // Never onto an existing item.
    switch (ops.RenameWithoutReplacing(from, to)) {
        case 0:
            if (newPath) *newPath = ovv::PathOfText(to);
            return kOvvSuccess;
        case EACCES:
        case EPERM:
        case EROFS:
            return kOvvRefused;
        case EBUSY:
        case ETXTBSY:
            return kOvvBusy;
        // Any other errno ends here, EEXIST included, so a taken name answers kOvvInvalid and not
        // kOvvExists.
        default:
            return kOvvInvalid;
    }
}

unsigned int OvvRenameFile(const COvvFilePath& item, const COvvStringData& name, COvvFilePath* newPath) {
    return ovv::RenameFile(ovv::Ops(), item, name, newPath);
}

unsigned int OvvRenameFile(const PeltaFile& item, const COvvStringData& name, PeltaFile* newPath) {
    COvvFilePath made;
    const unsigned int result = OvvRenameFile(ovv::PathOfRecord(item), name, &made);
    // Unlike the creating members, a failed rename leaves the caller's record as it was.
    if (newPath && OvvSucceeded(result)) CopyOut(made, newPath);
    return result;
}

unsigned int OvvWriteFile(const COvvFilePath& file, const void* data, unsigned int size) {
    FSRef ref;
    // Null data is accepted only with size 0, which empties the file.
    if ((!data && size > 0) || file.GetFSRef(&ref) != kOvvSuccess) return kOvvInvalid;
    // Without O_CREAT the file must already exist, and without O_TRUNC the old bytes are
    // overwritten in place. ftruncate then cuts the rest: 40 bytes written over 100 leave 40.
    const int fd = open(ref.path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return kOvvInvalid;
    const bool written = orvel::writeAll(fd, data, size) && ftruncate(fd, size) == 0;
    if (written) DropWrittenPages(fd, size);
    // Closed on every path, and its result counts because some file systems report a write error
    // only at close.
    const bool closed = close(fd) == 0;
    return written && closed ? kOvvSuccess : kOvvInvalid;
}

unsigned int OvvWriteFile(const PeltaFile& file, const void* data, unsigned int size) {
    return OvvWriteFile(ovv::PathOfRecord(file), data, size);
}

unsigned int OvvReadFile(const COvvFilePath& file, void* buffer, unsigned int size) {
    FSRef ref;
    if ((!buffer && size > 0) || file.GetFSRef(&ref) != kOvvSuccess) return kOvvInvalid;
    const int fd = open(ref.path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kOvvInvalid;
    posix_fadvise(fd, 0, static_cast<off_t>(size), POSIX_FADV_NOREUSE);
    // A file shorter than `size` fails, though the buffer may be partly filled by then; of a
    // longer file only the first `size` bytes are read.
    const bool read = ReadAll(fd, static_cast<unsigned char*>(buffer), size);
    DropReadPages(fd, size);
    const bool closed = close(fd) == 0;
    return read && closed ? kOvvSuccess : kOvvInvalid;
}

unsigned int OvvReadFile(const PeltaFile& file, void* buffer, unsigned int size) {
    return OvvReadFile(ovv::PathOfRecord(file), buffer, size);
}
