// The thread base of the storage server: a task that runs the subclass's Run,
// a stop request that Run polls, waits for the task's end, and a lock for the
// subclasses' own use.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <thread>

#include <orvel/mutex.h>

namespace storage {

// The region's given face on orvel::RecursiveMutex: taken again by the thread that holds it; the
// analysis still checks that every Enter has its Exit.
class ORVEL_CAPABILITY("mutex") FNCriticalRegion : private orvel::RecursiveMutex {
public:
    void Enter() ORVEL_ACQUIRE() { lock(); }
    void Exit() ORVEL_RELEASE() { unlock(); }
};

// A flag that other threads can wait for.
class FNLockedFlag {
public:
    void Set();
    void Clear();
    // True once the flag is set within `milliseconds`; -1 waits without limit,
    // 0 only reads the flag.
    bool Wait(int32_t milliseconds);

private:
    orvel::Mutex m_mutex;
    std::condition_variable m_changed;
    bool m_flag ORVEL_GUARDED_BY(m_mutex) = false;
};

class FNThread {
public:
    FNThread() = default;
    virtual ~FNThread();
    FNThread(const FNThread&) = delete;
    FNThread& operator=(const FNThread&) = delete;

    virtual void Run();

    // Starts a task when none runs, clearing an earlier stop request; does
    // nothing while one runs.
    void Start();
    void RequestStop() { m_stopFlag.Set(); }
    bool IsStopRequested(int32_t milliseconds) { return m_stopFlag.Wait(milliseconds); }
    void Join();
    // True when no task runs or it ended within the time.
    bool WaitForEnd(uint32_t milliseconds);
    // True when the task still runs after the time.
    bool StillRunning(uint32_t milliseconds) { return !WaitForEnd(milliseconds); }
    // Called on the task's thread once each task has ended (WaitForEnd then
    // says so), so that a thread that waits on something else, such as a run
    // loop, wakes at once. Set before Start.
    void SetEndAction(std::function<void()> action) { m_endAction = std::move(action); }

    void Lock() ORVEL_ACQUIRE(m_lock) { m_lock.Enter(); }
    void Unlock() ORVEL_RELEASE(m_lock) { m_lock.Exit(); }

protected:
    // Subclasses call this first in their destructors, so Run never outlives
    // the parts of the object it uses.
    void StopAndJoin();

private:
    std::thread m_task;
    orvel::Mutex m_endMutex;
    std::condition_variable m_endNotice;
    bool m_ended ORVEL_GUARDED_BY(m_endMutex) = false;
    std::function<void()> m_endAction;
    FNLockedFlag m_stopFlag;
    FNCriticalRegion m_lock;
};

}  // namespace storage
