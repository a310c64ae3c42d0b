// Command, response and event containers of PTP over USB: length, type, code, transaction ID and
// up to five (events: three) parameters, all little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

class PTPOperationRequest {
public:
    uint16_t operationCode = 0;
    uint32_t transactionID = 0;
    uint16_t numberOfParameters = 0;  // at most 5 are written
    std::array<uint32_t, 5> parameters{};

    std::vector<uint8_t> commandBuffer() const;
    std::string description() const;
};

class PTPOperationResponse {
public:
    // None unless the bytes are a response container of 12 to 32 bytes.
    static std::optional<PTPOperationResponse> fromData(const uint8_t* data, size_t size);

    uint16_t responseCode = 0;
    uint32_t transactionID = 0;
    uint16_t numberOfParameters = 0;
    std::array<uint32_t, 5> parameters{};

    std::string description() const;
    // The container of these values (a camera's side, and tests).
    std::vector<uint8_t> data() const;
};

class PTPEvent {
public:
    // None unless the bytes are an event container of 12 to 24 bytes.
    static std::optional<PTPEvent> fromData(const uint8_t* data, size_t size);

    uint16_t eventCode = 0;
    uint32_t transactionID = 0;
    uint16_t numberOfParameters = 0;
    std::array<uint32_t, 3> parameters{};

    std::string description() const;
};

}  // namespace lumetra
