// One process at a time serves a camera: a lock file per camera, held with
// flock() so that the kernel releases it when the holder dies.
#pragma once

#include "Ptpsock/PtpiTransport.h"
#include "Ptpsock/PtpipPacket.h"
#include "Socket.h"

#include <string>

namespace ptpsock {

class DeviceLock {
public:
    // PTPS_OK with the lock held; PTPS_BUSY while another open file holds it;
    // PTPS_ACCESS_DENIED when the lock file cannot be opened.
    static PtpiStatus acquire(const std::string& folder, const ptpip::Guid& camera, DeviceLock& out);
    // Whether another process holds the lock now (takes and drops it).
    static PtpiStatus probe(const std::string& folder, const ptpip::Guid& camera);

private:
    Fd fd_;
};

}  // namespace ptpsock
