// The wait of the session thread for the plug-in's commit completion: it
// blocks until the completion arrives, whichever thread delivers it.
#pragma once

#include <condition_variable>
#include <mutex>

class FNCommitWait {
public:
    void Arm();
    void Complete();
    void Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_pending = false;
};
