/*
 * Compares uids, trying the fixed ones before asking for the console user.
 */
#include "AccessPolicy.h"

namespace nimbrel {

AccessPolicy::AccessPolicy(uid_t daemonUid, ConsoleUid consoleUid)
    : m_daemonUid(daemonUid), m_consoleUid(std::move(consoleUid)) {}

bool AccessPolicy::MayChangeState(std::optional<uid_t> peerUid) const {
    if (!peerUid) return false;
    if (*peerUid == 0 || *peerUid == m_daemonUid) return true;
    // Asked anew each time, as the console user can change; no answer means refusal.
    std::optional<uid_t> console = m_consoleUid ? m_consoleUid() : std::nullopt;
    return console && *console == *peerUid;
}

}  // namespace nimbrel
