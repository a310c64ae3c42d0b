/*
 * Builds and parses PTP containers: a 12-byte header with length, type, code and transaction ID,
 * followed by 32-bit parameters. Requests are only built, events are only parsed, and responses go
 * both ways. The public methods differ only in container type, parameter limit and labels, and
 * leave the work to the three helpers container, parse and describe.
 */
#include "Adapter/PtpContainers.h"

#include <cstdio>

#include "Adapter/ByteCodec.h"

namespace lumetra {
namespace {

constexpr uint16_t kCommandType = 1;
constexpr uint16_t kResponseType = 3;
constexpr uint16_t kEventType = 4;

// Lays out the header and `count` parameters. The length field covers the whole container, header
// included: two parameters give 12 + 4 * 2 = 20. `params` must hold at least `count` values.
std::vector<uint8_t> container(uint16_t type, uint16_t code, uint32_t transactionID, const uint32_t* params,
                               size_t count) {
    std::vector<uint8_t> bytes(12 + 4 * count);
    uint8_t* p = writeU32(bytes.data(), static_cast<uint32_t>(bytes.size()));
    p = writeU16(p, type);
    p = writeU16(p, code);
    p = writeU32(p, transactionID);
    for (size_t i = 0; i < count; ++i) p = writeU32(p, params[i]);
    return bytes;
}

// Parses a container of `type` with at most `maxParams` parameters into the out values.
bool parse(const uint8_t* data, size_t size, uint16_t type, size_t maxParams, uint16_t& code,
           uint32_t& transactionID, uint16_t& count, uint32_t* params) {
    // With five parameters a response may take up to 32 bytes; with three, an event may take up to
    // 24.
    const size_t maxSize = 12 + 4 * maxParams;
    if (data == nullptr || size < 12 || size > maxSize) return false;
    ByteReader reader(data, size);
    uint32_t length = 0;
    uint16_t kind = 0;
    reader.readU32(length);
    reader.readU16(kind);
    // The length field is checked against the header size, the limit and the bytes present before
    // it is used. Below 12, the unsigned subtraction further down would wrap to a huge count;
    // above `size`, it would claim parameters that never arrived. Bytes beyond the stated length
    // are ignored.
    if (length < 12 || length > maxSize || length > size || kind != type) return false;
    // The out values are first touched here, after the header has been accepted, so a refusal
    // leaves them as they were.
    reader.readU16(code);
    reader.readU32(transactionID);
    // An incomplete last parameter is dropped: length 18 leaves 6 bytes, which make one parameter.
    count = static_cast<uint16_t>((length - 12) / 4);
    for (uint16_t i = 0; i < count; ++i) reader.readU32(params[i]);
    return true;
}

// Builds the multi-line text line by line. Each line goes through a fixed buffer, where snprintf
// cuts off what does not fit instead of overrunning it. The labels are padded to 20 columns so
// that the values line up.
std::string describe(const char* className, const void* self, const char* codeLabel, uint16_t code,
                     uint32_t transactionID, uint16_t count, const uint32_t* params) {
    char line[96];
    std::string text = "\n";
    std::snprintf(line, sizeof line, "%s <%p>:\n", className, self);
    text += line;
    std::snprintf(line, sizeof line, "  %-20s: 0x%04x\n", codeLabel, code);
    text += line;
    std::snprintf(line, sizeof line, "  %-20s: 0x%08x\n", "transactionID", transactionID);
    text += line;
    std::snprintf(line, sizeof line, "  %-20s: %d\n", "numberOfParameters", count);
    text += line;
    for (uint16_t i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "  %-20s: 0x%08X\n", "parameters", params[i]);
        text += line;
    }
    return text + "\n";
}

}  // namespace

std::vector<uint8_t> PTPOperationRequest::commandBuffer() const {
    // The count is held to five whatever the field says, and the length in the header follows the
    // reduced count.
    const size_t count = numberOfParameters < 5 ? numberOfParameters : 5;
    return container(kCommandType, operationCode, transactionID, parameters.data(), count);
}

std::string PTPOperationRequest::description() const {
    const uint16_t count = numberOfParameters < 5 ? numberOfParameters : 5;
    return describe("PTPOperationRequest", this, "operationCode", operationCode, transactionID, count,
                    parameters.data());
}

std::optional<PTPOperationResponse> PTPOperationResponse::fromData(const uint8_t* data, size_t size) {
    PTPOperationResponse response;
    // parse fills the fields of the local object directly, so it is handed out only when parse
    // reports success.
    if (!parse(data, size, kResponseType, 5, response.responseCode, response.transactionID,
               response.numberOfParameters, response.parameters.data()))
        return std::nullopt;
    return response;
}

std::string PTPOperationResponse::description() const {
    return describe("PTPOperationResponse", this, "responseCode", responseCode, transactionID,
                    numberOfParameters, parameters.data());
}

std::vector<uint8_t> PTPOperationResponse::data() const {
    const size_t count = numberOfParameters < 5 ? numberOfParameters : 5;
    return container(kResponseType, responseCode, transactionID, parameters.data(), count);
}

std::optional<PTPEvent> PTPEvent::fromData(const uint8_t* data, size_t size) {
    PTPEvent event;
    // Events carry at most three parameters, so a container longer than 24 bytes is refused.
    if (!parse(data, size, kEventType, 3, event.eventCode, event.transactionID, event.numberOfParameters,
               event.parameters.data()))
        return std::nullopt;
    return event;
}

std::string PTPEvent::description() const {
    return describe("PTPEvent", this, "eventCode", eventCode, transactionID, numberOfParameters,
                    parameters.data());
}

}  // namespace lumetra
