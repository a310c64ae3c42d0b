#include "Ptpipstorage/FNThread.h"

#include <chrono>

void FNLockedFlag::Set()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_flag = true;
    }
    m_changed.notify_all();
}

void FNLockedFlag::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_flag = false;
}

bool FNLockedFlag::Wait(int32_t milliseconds)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    if (milliseconds < 0) {
        m_changed.wait(guard, [this] { return m_flag; });
        return true;
    }
    return m_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return m_flag; });
}

FNThread::~FNThread()
{
    StopAndJoin();
}

void FNThread::Run()
{
    while (!m_stopFlag.Wait(100)) {
    }
}

void FNThread::Start()
{
    if (m_task.joinable()) {
        std::unique_lock<std::mutex> guard(m_endMutex);
        // One task at a time; a stop asked of the running one stays asked.
        if (!m_ended) return;
        guard.unlock();
        m_task.join();
    }
    m_stopFlag.Clear();
    m_ended = false;
    m_task = std::thread([this] {
        Run();
        {
            std::lock_guard<std::mutex> guard(m_endMutex);
            m_ended = true;
        }
        m_endNotice.notify_all();
    });
}

void FNThread::Join()
{
    if (m_task.joinable()) m_task.join();
}

bool FNThread::WaitForEnd(uint32_t milliseconds)
{
    if (!m_task.joinable()) return true;
    {
        std::unique_lock<std::mutex> guard(m_endMutex);
        if (!m_endNotice.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                  [this] { return m_ended; }))
            return false;
    }
    m_task.join();
    return true;
}

void FNThread::StopAndJoin()
{
    RequestStop();
    Join();
}
