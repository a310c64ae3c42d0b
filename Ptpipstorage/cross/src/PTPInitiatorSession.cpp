// The initiator's generic session: open the camera, read its DeviceInfo, open a session and log
// its events until stopped. The storage server replaces it with the transfer-job loop.
#include "FNLogger.h"
#include "FNPTPEventListener.h"
#include "PTPCodeNames.h"
#include "PTPInitiator.h"

#include <memory>
#include <new>

namespace storage {

// Each step runs only if `m_status` is still 0 and no stop was requested, so a failure or stop
// falls through to the cleanup at the end instead of returning early. A stop alone leaves
// `m_status` at 0.
void FNPTPInitiator::Run() {
    m_status = InitializeDevice();
    FN_LOG_INFO("InitializeDevice returned %s", PTPStatusName(m_status).Text());
    if (m_status != 0) FN_LOG_INFO("Device not found or failed to establish PTP connection.");

    PTPDeviceInfo info;
    uint16_t response = 0;
    if (m_status == 0 && !IsStopRequested(0)) {
        m_status = GetDeviceInfo(info, response);
        // A completed transaction with a refusing answer counts as a failure here too.
        if (m_status == 0 && response != ptpwire::kRspOk) m_status = kPTPFail;
    }
    if (m_status == 0 && !IsStopRequested(0)) {
        info.Dump();
        m_status = OpenSession(response);
        if (m_status == 0 && response != ptpwire::kRspOk) m_status = kPTPFail;
    }
    std::unique_ptr<FNPTPEventListener> listener;
    if (m_status == 0 && !IsStopRequested(0)) {
        // With nothrow, a failed allocation becomes kPTPFail and CloseDevice still runs.
        listener.reset(new (std::nothrow) FNPTPEventListener(m_device));
        if (listener) {
            listener->Start();
        } else {
            m_status = kPTPFail;
        }
    }
    while (m_status == 0 && listener) {
        if (IsStopRequested(0) || listener->WaitForEnd(1)) break;
        PtpiEvent event;
        // No event waiting: go round again, so that a stop or the listener's end is noticed.
        if (!listener->PopEvent(event)) continue;
        FN_LOG_INFO("Event : %s (0x%08X) (TransID=0x%08X, ParamCnt=%d)", PTPEventName(event.eventCode).Text(),
                    event.eventCode, event.transactionId, int(event.paramCount));
        FN_LOG_INFO("        Params 0x%08X 0x%08X 0x%08X", event.params[0], event.params[1], event.params[2]);
    }
    // The listener was given `m_device`, so it must be gone before CloseDevice releases that
    // device.
    listener.reset();
    CloseDevice();
}

}  // namespace storage
