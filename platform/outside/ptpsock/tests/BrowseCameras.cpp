// Prints each camera the transport's discovery reports, one line each:
//   came|PATH|NAME|ID|VENDOR|PRODUCT|VERSION|PROTOCOLS   (or went|...)
// and exits after the first camera that goes (status 0), or after 30 s (1).
// Usage: ptpsock-browse (DNS-SD only, no static list)
#include "Ptpsock/PtpiStatus.h"
#include "Transport.h"
#include "WideText.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

std::mutex mutex;
std::condition_variable changed;
bool wentSeen = false;

void report(void*, const wchar_t* path, const PtpiDeviceDesc* desc) {
    using ptpsock::utf8FromWide;
    std::string protocols;
    for (auto p = desc->appProtocols; p && *p; ++p)
        protocols += (protocols.empty() ? "" : ",") + utf8FromWide(*p);
    bool came = desc->flags & PTPI_DEVICE_CAME;
    std::printf("%s|%s|%s|%s|%s|%s|%08X|%s\n", came ? "came" : "went", utf8FromWide(path).c_str(),
                utf8FromWide(desc->friendlyName).c_str(), utf8FromWide(desc->deviceId).c_str(),
                utf8FromWide(desc->vendorId).c_str(), utf8FromWide(desc->productId).c_str(),
                desc->protocolVersion, protocols.c_str());
    std::fflush(stdout);
    std::lock_guard lock(mutex);
    wentSeen = wentSeen || !came;
    changed.notify_all();
}

}  // namespace

int main() {
    ptpsock::TransportSettings settings;
    PtpiTransport* transport = nullptr;
    if (ptpsock::createTransport(settings, &transport) != PTPS_OK) return 2;
    transport->vtbl->SetDeviceCallback(transport, 1, report, nullptr);
    bool done;
    {
        std::unique_lock lock(mutex);
        done = changed.wait_for(lock, std::chrono::seconds(30), [] { return wentSeen; });
    }
    transport->vtbl->SetDeviceCallback(transport, 1, nullptr, nullptr);
    transport->vtbl->Release(transport);
    return done ? 0 : 1;
}
