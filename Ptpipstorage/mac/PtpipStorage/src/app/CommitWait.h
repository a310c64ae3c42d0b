// The wait of the session thread for the plug-in's commit completion. The
// plug-in delivers the completion on the run loop of the session thread, so
// the wait turns that loop, blocking between passes, until it has arrived.
#pragma once

#include "orvel/run_loop.h"

#include <atomic>
#include <thread>

namespace storage {

class FNCommitWait {
public:
    // On the session thread, before the commit.
    void Arm();
    // Any thread; from another thread the completion is carried over to the
    // session thread's loop, which also wakes it.
    void Complete();
    // On the session thread; returns only once Complete has run.
    void Wait();

private:
    std::atomic<bool> m_pending{false};
    orvel::RunLoop* m_loop = nullptr;
    std::thread::id m_thread;
};

}  // namespace storage
