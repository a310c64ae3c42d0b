// Opens one device and holds it until stdin closes or the process is killed:
// "another process holds the camera" for the transport's tests.
// Usage: ptpsock-hold-device LOCK_FOLDER DEVICE_PATH
#include "Ptpsock/PtpiStatus.h"
#include "Transport.h"
#include "WideText.h"

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    ptpsock::TransportSettings settings;
    settings.lockFolder = argv[1];
    settings.browseDnsSd = false;
    PtpiTransport* transport = nullptr;
    if (ptpsock::createTransport(settings, &transport) != PTPS_OK) return 1;
    PtpiDev* dev = nullptr;
    PtpiStatus status =
        transport->vtbl->CreateDev(transport, ptpsock::wideFromUtf8(argv[2]).c_str(), 0, &dev);
    std::printf(status == PTPS_OK ? "held\n" : "failed %08X\n", status);
    std::fflush(stdout);
    char c;
    while (status == PTPS_OK && read(0, &c, 1) > 0) {
    }
    if (dev) dev->vtbl->Release(dev);
    transport->vtbl->Release(transport);
    return status == PTPS_OK ? 0 : 1;
}
