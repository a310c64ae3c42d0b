/*
 * Drops the pending flag through the run loop of the thread that called Arm, so Arm must come
 * before Wait.
 */
#include "CommitWait.h"

namespace storage {

void FNCommitWait::Arm() {
    m_loop = &orvel::RunLoop::current();
    m_thread = std::this_thread::get_id();
    m_pending = true;
}

void FNCommitWait::Complete() {
    if (std::this_thread::get_id() == m_thread || !m_loop)
        m_pending = false;
    else
        m_loop->perform([this] { m_pending = false; });
}

void FNCommitWait::Wait() {
    m_loop->runUntil([this] { return !m_pending; });
}

}  // namespace storage
