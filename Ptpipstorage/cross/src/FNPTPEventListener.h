// FNPTPEventListener: waits for one camera's PTP events on a thread of its own and queues them for
// the session that reads them.
#pragma once

#include "FNThread.h"

#include <Ptpsock/PtpiTransport.h>

#include <deque>

namespace storage {

class FNPTPEventListener : public FNThread {
public:
    // The device stays the caller's; it must outlive the listener.
    explicit FNPTPEventListener(PtpiDev* device) : m_device(device) {}
    // Ends the device's pending event wait, then stops the thread and waits for it.
    ~FNPTPEventListener() override;

    // Waits for events until stopped; a failed wait stops the listener itself.
    void Run() override;
    bool IsEmpty();
    // Moves the oldest event into `event`; false, with `event` untouched, when none is queued.
    bool PopEvent(PtpiEvent& event);

    // The pause before each wait, so that a transport that answers at once cannot make the
    // listener spin.
    static constexpr int32_t kPauseMilliseconds = 100;

private:
    PtpiDev* m_device;
    std::deque<PtpiEvent> m_events;  // guarded by Lock()
};

}  // namespace storage
