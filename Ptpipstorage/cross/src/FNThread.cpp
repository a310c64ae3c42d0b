#include "FNThread.h"

#include <chrono>

namespace storage {

void FNLockedFlag::Set() {
    {
        orvel::MutexLock guard(m_mutex);
        m_flag = true;
    }
    m_changed.notify_all();
}

void FNLockedFlag::Clear() {
    orvel::MutexLock guard(m_mutex);
    m_flag = false;
}

bool FNLockedFlag::Wait(int32_t milliseconds) {
    orvel::MutexLock guard(m_mutex);
    // A zero wait would still be a timed wait in the kernel, for every poll of a stop request.
    if (milliseconds == 0) return m_flag;
    if (milliseconds < 0) {
        m_changed.wait(guard.native(), [this]() ORVEL_REQUIRES(m_mutex) { return m_flag; });
        return true;
    }
    return m_changed.wait_for(guard.native(), std::chrono::milliseconds(milliseconds),
                              [this]() ORVEL_REQUIRES(m_mutex) { return m_flag; });
}

FNThread::~FNThread() { StopAndJoin(); }

void FNThread::Run() {
    while (!m_stopFlag.Wait(100)) {
    }
}

void FNThread::Start() {
    if (m_task.joinable()) {
        orvel::MutexLock guard(m_endMutex);
        // One task at a time; a stop asked of the running one stays asked.
        if (!m_ended) return;
        guard.unlock();
        m_task.join();
    }
    m_stopFlag.Clear();
    {
        orvel::MutexLock guard(m_endMutex);
        m_ended = false;
    }
    m_task = std::thread([this] {
        Run();
        {
            orvel::MutexLock guard(m_endMutex);
            m_ended = true;
        }
        m_endNotice.notify_all();
        if (m_endAction) {
            try {
                m_endAction();
            } catch (...) {
                // The waiter then only finds the end a turn later.
            }
        }
    });
}

void FNThread::Join() {
    if (m_task.joinable()) m_task.join();
}

bool FNThread::WaitForEnd(uint32_t milliseconds) {
    if (!m_task.joinable()) return true;
    {
        orvel::MutexLock guard(m_endMutex);
        if (!m_endNotice.wait_for(guard.native(), std::chrono::milliseconds(milliseconds),
                                  [this]() ORVEL_REQUIRES(m_endMutex) { return m_ended; }))
            return false;
    }
    m_task.join();
    return true;
}

void FNThread::StopAndJoin() {
    RequestStop();
    Join();
}

}  // namespace storage
