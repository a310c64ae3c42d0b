#include "FNPTPEventListener.h"

#include "FNLogger.h"

#include <new>

namespace storage {

FNPTPEventListener::~FNPTPEventListener() {
    Lock();
    if (m_device) m_device->vtbl->AbortWait(m_device);
    Unlock();
    StopAndJoin();
}

void FNPTPEventListener::Run() {
    while (!IsStopRequested(kPauseMilliseconds)) {
        PtpiEvent event{};
        if (!m_device || m_device->vtbl->WaitEvent(m_device, &event) != 0) {
            RequestStop();
            break;
        }
        Lock();
        try {
            m_events.push_back(event);
        } catch (const std::bad_alloc&) {
            FN_LOG_ERROR("FNPTPEventListener - event 0x%04X dropped: out of memory", event.eventCode);
        }
        Unlock();
    }
}

bool FNPTPEventListener::IsEmpty() {
    Lock();
    const bool empty = m_events.empty();
    Unlock();
    return empty;
}

bool FNPTPEventListener::PopEvent(PtpiEvent& event) {
    Lock();
    const bool any = !m_events.empty();
    if (any) {
        event = m_events.front();
        m_events.pop_front();
    }
    Unlock();
    return any;
}

}  // namespace storage
