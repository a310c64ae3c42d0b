#include "DeviceLock.h"

#include "Ptpsock/PtpiStatus.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace ptpsock {

PtpiStatus DeviceLock::acquire(const std::string& folder, const ptpip::Guid& camera, DeviceLock& out) {
    // The GUID's hex digits only, so the name is safe whatever the folder.
    std::string name;
    for (char c : ptpip::guidToText(camera))
        if (c != '{' && c != '}' && c != '-') name += c;
    // Read-only and world-readable: any user can flock it; no symlink followed
    // (the folder may be shared and sticky).
    Fd fd(open((folder + "/ptpsock-" + name + ".lock").c_str(),
               O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0444));
    if (!fd.valid()) return errno == ENOENT || errno == ENOSPC ? PTPS_FAIL : PTPS_ACCESS_DENIED;
    for (;;) {
        if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? PTPS_BUSY : PTPS_FAIL;
    }
    out.fd_ = std::move(fd);
    return PTPS_OK;
}

PtpiStatus DeviceLock::probe(const std::string& folder, const ptpip::Guid& camera) {
    DeviceLock lock;
    return acquire(folder, camera, lock);
}

}  // namespace ptpsock
