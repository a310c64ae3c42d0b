// One process at a time serves a camera: a lock file per camera, held with
// flock() so that the kernel releases it when the holder dies.
#pragma once

#include "Ptpsock/PtpiTransport.h"
#include "Ptpsock/PtpipPacket.h"
#include "Socket.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace ptpsock {

// Who may hold a camera's lock: root and the user at the console, nobody
// else. The lock folder is made by root and given to the console user (0700),
// each lock file is 0600 and, when root makes or takes it, given to the
// console user too, so that no other user can open, let alone flock, it.
class DeviceLock {
public:
    // The console user's uid; nothing when nobody is logged in at the console.
    using ConsoleUid = std::function<std::optional<uid_t>()>;

    // PTPS_OK with the lock held; PTPS_BUSY while another open file holds it;
    // PTPS_ACCESS_DENIED when the lock file cannot be opened, or the folder
    // is not one that only root and the console user can write.
    static PtpiStatus acquire(const std::string& folder, const ConsoleUid& consoleUid,
                              const ptpip::Guid& camera, DeviceLock& out);
    // Whether another process holds the lock now (takes and drops it).
    static PtpiStatus probe(const std::string& folder, const ConsoleUid& consoleUid,
                            const ptpip::Guid& camera);

private:
    Fd fd_;
};

}  // namespace ptpsock
