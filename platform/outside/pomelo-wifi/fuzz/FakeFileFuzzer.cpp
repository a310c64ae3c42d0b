// The fake's property-list file: any bytes are read into a fake or refused with a reason.
#include <cstdint>
#include <string>
#include <string_view>

#include "PomeloWiFi/FakeBackend.h"
#include "orvel/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orvel::PlistResult read =
        orvel::readPlist(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read) return 0;
    std::string error;
    if (auto fake = pomelo::FakeBackend::fromValue(*read.value, &error)) {
        (void)fake->interfaces();
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
