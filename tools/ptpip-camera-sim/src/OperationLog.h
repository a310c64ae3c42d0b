// The --log file: one line per operation received, for tests to assert on.
//   op=0x101B tid=7 params=0x00000005,0x00000000,0x00100000 response=0x2001 handle=0x00000005 offset=0
//   length=1048576 sent=1048576
// Fixed fields first (op, tid, params, response — "none" when the camera
// gave no response), then the operation's own key=value fields; a `path=`
// field is always last and runs to the end of the line.
#pragma once

#include <orvel/unique_fd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace camsim {

struct OperationRecord {
    uint16_t op = 0;
    uint32_t transaction = 0;
    std::vector<uint32_t> params;
    std::optional<uint16_t> response;
    std::string fields;  // " key=value" pieces

    void add(std::string_view key, std::string_view value);
    void addNumber(std::string_view key, uint64_t value);
    void addHex8(std::string_view key, uint32_t value);   // 0x%02X
    void addHex16(std::string_view key, uint32_t value);  // 0x%04X
    void addHex32(std::string_view key, uint32_t value);  // 0x%08X
};

std::string formatRecord(const OperationRecord& record);

class OperationLog {
public:
    // Appends to the file (created when missing).
    bool open(const std::string& path, std::string& error);
    // One write per line, so lines stay whole when read while the simulator runs.
    void write(const OperationRecord& record);

private:
    orvel::UniqueFd fd_;
};

}  // namespace camsim
