// Who may change the daemon's state: root, the user at the console, and the
// daemon's own user (the same as root for the system daemon; the test user
// when it runs unprivileged against a test root).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

namespace nimbrel {

class AccessPolicy {
public:
    using ConsoleUid = std::function<std::optional<uid_t>()>;
    AccessPolicy(uid_t daemonUid, ConsoleUid consoleUid);

    // An unknown peer (its uid could not be looked up) may only read.
    bool MayChangeState(std::optional<uid_t> peerUid) const;

private:
    uid_t m_daemonUid;
    ConsoleUid m_consoleUid;
};

}  // namespace nimbrel
