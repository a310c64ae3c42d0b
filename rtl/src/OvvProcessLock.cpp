#include <OvbKestonRTL/OvvResultCodes.h>
#include <OvbKestonRTL/OvvVolumes.h>

#include <orvel/mutex.h>

#include <condition_variable>
#include <thread>

namespace {

// Lock 256: one holder at a time, who may enter again (each enter needs its leave).
// It knows its holder, so a leave by a thread that does not hold it is refused.
class ProcessLock {
public:
    void Enter() {
        orvel::MutexLock lock(m_mutex);
        const std::thread::id self = std::this_thread::get_id();
        m_released.wait(lock.native(),
                        [&]() ORVEL_REQUIRES(m_mutex) { return m_depth == 0 || m_holder == self; });
        m_holder = self;
        ++m_depth;
    }

    bool Leave() {
        orvel::MutexLock lock(m_mutex);
        if (m_depth == 0 || m_holder != std::this_thread::get_id()) return false;
        if (--m_depth == 0) {
            m_holder = std::thread::id();
            m_released.notify_one();
        }
        return true;
    }

private:
    orvel::Mutex m_mutex;
    std::condition_variable m_released;
    std::thread::id m_holder ORVEL_GUARDED_BY(m_mutex);
    unsigned long m_depth ORVEL_GUARDED_BY(m_mutex) = 0;
};

ProcessLock& TheLock() {
    static ProcessLock* const lock = new ProcessLock;  // lives until the process ends
    return *lock;
}

[[maybe_unused]] const bool lockMadeAtLoad = (TheLock(), true);

}  // namespace

unsigned int OvvMacEnterLock(int number) {
    if (number != kOvvProcessLock) return kOvvNotSupported;
    TheLock().Enter();
    return kOvvSuccess;
}

unsigned int OvvMacLeaveLock(int number) {
    if (number != kOvvProcessLock) return kOvvNotSupported;
    return TheLock().Leave() ? kOvvSuccess : kOvvInvalid;
}
