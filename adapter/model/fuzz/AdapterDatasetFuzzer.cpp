// Feeds arbitrary bytes to every reader of data that comes from the adapter: none may read past
// the bytes given, whatever their counts say.
#include <cstddef>
#include <cstdint>

#include "Adapter/ConnectionProfile.h"
#include "Adapter/DeviceInfo.h"
#include "Adapter/PtpContainers.h"
#include "Adapter/ResponderCfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumetra::ConnectionProfile profile;
    profile.readDataset(data, size);
    profile.dataset();
    lumetra::DeviceInfo info;
    info.read(data, size);
    lumetra::ResponderCfg cfg;
    if (cfg.read(data, size)) cfg.dataset();
    lumetra::PTPOperationResponse::fromData(data, size);
    lumetra::PTPEvent::fromData(data, size);
    lumetra::ByteReader reader(data, size);
    lumetra::PtpString string;
    while (reader.remaining() > 0) lumetra::readPtpString(reader, string);
    return 0;
}
