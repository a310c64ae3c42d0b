/*
 * Gives a stream one descriptor, for writing if a write path is passed and otherwise for reading;
 * Load duplicates the read one and writes the saved picture through the other.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "MeridorErrors.h"
#include "MeridorObjects.h"

namespace meridor {

FileStream::~FileStream() {
    if (readFd_ >= 0) close(readFd_);
    if (writeFd_ >= 0) close(writeFd_);
}

IPeltaError* FileStream::Open(const PeltaFile* readFrom, const PeltaFile* writeTo) {
    // A stream opens once: a held descriptor refuses a second call, while a failed open leaves -1
    // and may be retried.
    if (readFd_ >= 0 || writeFd_ >= 0) return Fail(__LINE__, kInvalidArgument);
    if (writeTo != nullptr) {
        const char* path = static_cast<const char*>(*writeTo);
        if (path[0] == '\0') return Fail(__LINE__, kInvalidArgument);
        writeFd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        return writeFd_ < 0 ? Fail(__LINE__, CodeOfErrno(errno, kCannotWrite)) : nullptr;
    }
    if (readFrom == nullptr || static_cast<const char*>(*readFrom)[0] == '\0')
        return Fail(__LINE__, kInvalidArgument);
    // Kept because Load::Open hands the path to the engine when it does not read the Exif data
    // itself.
    readPath_ = static_cast<const char*>(*readFrom);
    readFd_ = open(readPath_.c_str(), O_RDONLY | O_CLOEXEC);
    return readFd_ < 0 ? Fail(__LINE__, CodeOfErrno(errno, kCannotRead)) : nullptr;
}

// Save writes the packets as they are in the picture; there is no other way.
IPeltaError* XMPControl::SetSetting(int value) {
    return value == kKeepPacket ? nullptr : Fail(__LINE__, kInvalidArgument);
}

}  // namespace meridor
