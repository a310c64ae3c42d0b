// Feeds arbitrary bytes through the packet reader and every decoder.
#include "Ptpsock/PtpipPacket.h"

#include <cstddef>
#include <cstdint>

namespace {

template <typename T>
void tryDecode(const ptpip::Packet& packet) {
    T out;
    if (ptpip::decode(packet, out) == ptpip::Error::None) (void)ptpip::encode(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small caps so that lengths near the limits are reachable.
    ptpip::PacketReader reader(4096, 8192);
    auto drain = [&reader] {
        ptpip::Packet packet;
        while (reader.next(packet)) {
            tryDecode<ptpip::InitCommandRequest>(packet);
            tryDecode<ptpip::InitCommandAck>(packet);
            tryDecode<ptpip::InitEventRequest>(packet);
            tryDecode<ptpip::InitFail>(packet);
            tryDecode<ptpip::OperationRequest>(packet);
            tryDecode<ptpip::OperationResponse>(packet);
            tryDecode<ptpip::Event>(packet);
            tryDecode<ptpip::StartData>(packet);
            tryDecode<ptpip::DataChunk>(packet);
            tryDecode<ptpip::Cancel>(packet);
        }
    };
    // Two appends, so that packets split across reads are exercised too.
    size_t half = size / 2;
    reader.append({data, half});
    drain();
    reader.append({data + half, size - half});
    drain();

    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto guid = ptpip::guidFromText(text)) (void)ptpip::guidToText(*guid);
    (void)ptpip::utf8FromUtf16(ptpip::utf16FromUtf8(text));
    return 0;
}
