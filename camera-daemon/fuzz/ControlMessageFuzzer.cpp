// Feeds arbitrary bytes to the control request handler as one connection.
#include "ControlMessages.h"
#include "MemoryPeer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nimbrel;
    PairedList list("", 16);
    // One plugged and one paired camera give requests something to find.
    list.SendEvent(L"cam", {L"Camera", L"/dev/cam", L"4b0", L"1"}, evPlugged);
    list.AddPaired({tzPairedUnpluggedEnabled, L"paired", L"P", L"4b0", L"2", {}});
    RecordingDaemon daemon;
    daemon.startedDevice = L"/dev/cam";
    // The parity of the input size picks the peer's second argument, so both values occur without
    // spending a data byte.
    MemoryPeer peer(std::vector<uint8_t>(data, data + size), size % 2 == 0);
    while (HandleControlMessage(peer, list, daemon)) {
    }
    return 0;
}
