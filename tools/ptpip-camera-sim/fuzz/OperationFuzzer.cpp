// Feeds arbitrary operation requests to the camera: no crash, and every
// object read it plans stays inside the object.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Camera.h"

using namespace camsim;

namespace {

const ObjectTree& pictures() {
    // Built on the first call and shared by all inputs, so the temporary folder is written only
    // once per process.
    static const ObjectTree tree = [] {
        char pattern[] = "/tmp/camsim-fuzz-XXXXXX";
        const std::filesystem::path dir = ::mkdtemp(pattern);
        std::ofstream(dir / "a.jpg") << std::string(5000, 'a');
        // A file of zero bytes gives the reads an object whose only valid offset is 0.
        std::ofstream(dir / "empty.txt");
        std::filesystem::create_directories(dir / "sub");
        std::ofstream(dir / "sub" / "b.nef") << "b";
        std::string error;
        ObjectTree loaded = *ObjectTree::load(dir, error);
        // The files can go once loaded: a planned read takes its bounds from the sizes kept in the
        // tree and opens nothing.
        std::filesystem::remove_all(dir);
        return loaded;
    }();
    return tree;
}

// Requests mostly use the codes the camera knows.
const uint16_t kCodes[] = {0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1007, 0x1008,
                           0x1009, 0x100A, 0x101B, 0x9010, 0x100B, 0x0000, 0xFFFF};

}  // namespace

// Each request takes a head byte, a transaction byte, a count byte and two bytes per parameter.
// The bytes 01 07 01 05 00 give code 0x1002, transaction 7 and the single parameter 5.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FaultPlan faults;
    faults.add({FaultKind::JobUndefinedKind});
    faults.add({FaultKind::JobShort});
    Camera camera(pictures(), {"Orvel", "Cam", "1.0", "S"}, faults);
    camera.connectionOpened();
    size_t pos = 0;
    // Reads little-endian. Past the end of the input the missing bytes count as zero, so a request
    // cut short still runs.
    auto next = [&](size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n && pos < size; ++i) v |= uint32_t(data[pos++]) << (8 * i);
        return v;
    };
    while (pos < size) {
        const uint32_t head = next(1);
        ptpip::OperationRequest request;
        request.code = kCodes[head % std::size(kCodes)];
        request.dataPhase = head & 0x80 ? ptpip::kDataPhaseOut : ptpip::kDataPhaseNoneOrIn;
        request.transaction = next(1);
        const uint32_t count = next(1) % 6;
        for (uint32_t i = 0; i < count; ++i) {
            // Small values reach real handles and offsets; big ones the edges.
            const uint32_t raw = next(2);
            // 0x0005 stays 5, while 0x8000 becomes 0xFFFFFFFF and 0x8001 becomes 0xFFFFFFFE.
            request.params.push_back(raw & 0x8000 ? 0xFFFFFFFFu - (raw & 0x7FFF) : raw);
        }
        OperationRecord record;
        const Reply reply = camera.handle(request, record);
        // The sum is taken in 64 bits, since a 32-bit one could wrap and pass the check.
        if (reply.object && uint64_t(reply.object->offset) + reply.object->length > reply.object->fileSize)
            std::abort();
        (void)formatRecord(record);
    }
    return 0;
}
