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
    // (the folder may be shared and sticky). A file that exists is opened
    // without O_CREAT: in a sticky shared folder the kernel may refuse O_CREAT
    // on a file that another user made (fs.protected_regular), even to root.
    const std::string file = folder + "/ptpsock-" + name + ".lock";
    Fd fd;
    for (int attempt = 0; attempt < 2 && !fd.valid(); ++attempt) {
        fd = Fd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.valid() || errno != ENOENT) break;
        fd = Fd(open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444));
        if (!fd.valid() && errno != EEXIST) break;  // EEXIST: made meanwhile, open it
    }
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
