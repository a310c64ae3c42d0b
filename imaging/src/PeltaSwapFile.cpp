/*
 * Does the file work behind tile swapping: it names, opens, fills, reads, shortens and deletes
 * files laid out as equal slots, one block each, so that a slot's number and the block size alone
 * give its place. A PeltaSwapFile must be open before its slots are read or written, since both go
 * straight to the stored descriptor. The members report a failure as an IPeltaError chain built
 * from errno, the swap code or both, and null means success.
 */
#include "PeltaSwapFile.h"

#include "PeltaChains.h"

#include <Pelta/PeltaTypes.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pelta {
namespace {

// O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and O_CLOEXEC
// keeps the descriptor out of programs this process executes.
constexpr int kSwapFlags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
constexpr mode_t kSwapMode = 0600;

// Both factors are widened first because the product can exceed an int: slot 40000 of 65536-byte
// blocks starts at 2621440000.
off_t SlotOffset(int slot, int blockSize) { return static_cast<off_t>(slot) * static_cast<off_t>(blockSize); }

}  // namespace

int MakeEmptySwapFile(const char* path) {
    const int descriptor = ::open(path, kSwapFlags | O_TRUNC, kSwapMode);
    if (descriptor < 0) return errno;
    ::close(descriptor);  // a failure to close changes nothing for the caller
    return 0;
}

bool NameFurtherSwapFile(const char* firstPath, unsigned int number, PeltaFile* path) {
    // Only a dot after the last slash counts: with number 2, "/tmp/a.swp" gives "/tmp/a2.swp", but
    // "/tmp.d/swap" gives "/tmp.d/swap2".
    const char* name = std::strrchr(firstPath, '/');
    name = name ? name + 1 : firstPath;
    const char* dot = std::strrchr(name, '.');
    const std::size_t stemLength = dot ? static_cast<std::size_t>(dot - firstPath) : std::strlen(firstPath);
    char text[PeltaFile::kSize];
    const int written = std::snprintf(text, sizeof text, "%.*s%u%s", static_cast<int>(stemLength), firstPath,
                                      number, dot ? dot : "");
    // snprintf returns the length the whole text needs, so a value equal to the buffer size
    // already means a cut name; *path is then left alone.
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof text) return false;
    *path = text;
    return true;
}

IPeltaError* PeltaSwapFile::Open(bool further, int* error) {
    if (error) *error = 0;
    // A file already open is left as it is, so callers may call this before each use without
    // emptying the file again.
    if (descriptor >= 0) return nullptr;
    const int flags = further ? kSwapFlags | O_EXCL : kSwapFlags | O_TRUNC;
    descriptor = ::open(path, flags, kSwapMode);
    if (descriptor >= 0) {
        madeHere = true;
        return nullptr;
    }
    // Saved at once, before a later call can change errno.
    const int failure = errno;
    if (error) *error = failure;
    IPeltaError* result = nullptr;
    AppendSystemError(&result, kManagerModule, failure);
    return AppendCode(&result, kManagerModule, kPeltaCodeSwapFailed);
}

void PeltaSwapFile::Close() {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

void PeltaSwapFile::Remove() {
    Close();
    if (madeHere) ::unlink(path);
    madeHere = false;
}

IPeltaError* PeltaSwapFile::WriteSlot(SwapWriter writer, int slot, int blockSize, const void* data) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    const std::size_t size = static_cast<std::size_t>(blockSize);
    while (done < size) {
        // A write may take only part of the block: after 4096 of 65536 bytes, the next pass asks
        // for 61440 bytes at the slot's start plus 4096.
        const ssize_t written =
            writer(descriptor, bytes + done, size - done, SlotOffset(slot, blockSize) + done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        IPeltaError* result = nullptr;
        // A return of 0 need not set errno, so it is reported by the swap code alone; taking it as
        // a failure also keeps the loop from running forever.
        if (written < 0) AppendSystemError(&result, kManagerModule, errno);
        return AppendCode(&result, kManagerModule, kPeltaCodeSwapFailed);
    }
    return nullptr;
}

IPeltaError* PeltaSwapFile::ReadSlot(int slot, int blockSize, void* data) const {
    char* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    const std::size_t size = static_cast<std::size_t>(blockSize);
    while (done < size) {
        const ssize_t got =
            ::pread(descriptor, bytes + done, size - done, SlotOffset(slot, blockSize) + done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        IPeltaError* result = nullptr;
        if (got < 0) return AppendSystemError(&result, kManagerModule, errno);
        return AppendCode(&result, kManagerModule, kPeltaCodeSwapFailed);  // the file ends inside the slot
    }
    return nullptr;
}

IPeltaError* PeltaSwapFile::Truncate(int slots, int blockSize) {
    // A file that is not open has nothing to cut, which counts as success. Otherwise `slots` is
    // the number kept: 3 slots of 4096 bytes leave 12288 bytes.
    if (descriptor < 0 || ::ftruncate(descriptor, SlotOffset(slots, blockSize)) == 0) return nullptr;
    IPeltaError* result = nullptr;
    return AppendSystemError(&result, kManagerModule, errno);
}

}  // namespace pelta
