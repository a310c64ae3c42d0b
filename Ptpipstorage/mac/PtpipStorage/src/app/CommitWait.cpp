#include "CommitWait.h"

void FNCommitWait::Arm()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_pending = true;
}

void FNCommitWait::Complete()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_pending = false;
    }
    m_done.notify_all();
}

void FNCommitWait::Wait()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_done.wait(guard, [this] { return !m_pending; });
}
