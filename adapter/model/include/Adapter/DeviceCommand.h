// One PTP transaction with the camera: what is sent and what came back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Ptpsock/PtpCodes.h"

namespace lumetra {

class IDeviceCommand {
public:
    virtual ~IDeviceCommand() = default;
    virtual uint16_t opCode() const = 0;
    virtual uint8_t paramCount() const = 0;
    virtual const std::array<uint32_t, 5>& params() const = 0;
    virtual uint32_t dataSize() const = 0;
    virtual const uint8_t* data() const = 0;
    virtual uint8_t responseParamCount() const = 0;
    virtual const std::array<uint32_t, 5>& responseParams() const = 0;
    virtual uint32_t responseCode() const = 0;
    virtual void setResponseCode(uint32_t code) = 0;
    virtual void setTransportError(uint32_t error) = 0;
    virtual uint32_t transportError() const = 0;
    virtual uint32_t responseParam(unsigned index) const = 0;
    virtual void setResponseParamCount(uint8_t count) = 0;
    // Takes a copy of `size` bytes, or with copy clear the buffer itself (freed with the command).
    virtual void setData(uint32_t size, uint8_t* bytes, bool copy) = 0;
    virtual void setParams(uint8_t count, const uint32_t* values) = 0;
    virtual void setParamCount(uint8_t count) = 0;
    virtual void setParam(unsigned index, uint32_t value) = 0;
    virtual void setResponseParam(unsigned index, uint32_t value) = 0;
};

// Counts are held to 5 and indexes to 4: values beyond are outside the transaction and ignored.
class DeviceCommand : public IDeviceCommand {
public:
    explicit DeviceCommand(uint16_t opCode) : opCode_(opCode) {}

    uint16_t opCode() const override { return opCode_; }
    uint8_t paramCount() const override { return paramCount_; }
    const std::array<uint32_t, 5>& params() const override { return params_; }
    uint32_t dataSize() const override { return dataSize_; }
    const uint8_t* data() const override { return data_.get(); }
    uint8_t responseParamCount() const override { return responseParamCount_; }
    const std::array<uint32_t, 5>& responseParams() const override { return responseParams_; }
    uint32_t responseCode() const override { return responseCode_; }
    void setResponseCode(uint32_t code) override { responseCode_ = code; }
    void setTransportError(uint32_t error) override { transportError_ = error; }
    uint32_t transportError() const override { return transportError_; }
    uint32_t responseParam(unsigned index) const override { return index < 5 ? responseParams_[index] : 0; }
    void setResponseParamCount(uint8_t count) override { responseParamCount_ = count < 5 ? count : 5; }
    void setData(uint32_t size, uint8_t* bytes, bool copy) override;
    void setParams(uint8_t count, const uint32_t* values) override;
    void setParamCount(uint8_t count) override { paramCount_ = count < 5 ? count : 5; }
    void setParam(unsigned index, uint32_t value) override {
        if (index < 5) params_[index] = value;
    }
    void setResponseParam(unsigned index, uint32_t value) override {
        if (index < 5) responseParams_[index] = value;
    }

    // No transport error and the response OK.
    bool succeeded() const { return transportError_ == 0 && responseCode_ == ptpwire::kRspOk; }

private:
    uint16_t opCode_;
    uint8_t paramCount_ = 0;
    std::array<uint32_t, 5> params_{};
    uint32_t dataSize_ = 0;
    std::unique_ptr<uint8_t[]> data_;
    uint8_t responseParamCount_ = 0;
    std::array<uint32_t, 5> responseParams_{};
    uint32_t responseCode_ = 0;
    uint32_t transportError_ = 0;
};

// The class tells the data phase and so the camera operation that performs the transaction.
class ExecuteCommand : public DeviceCommand {
public:
    using DeviceCommand::DeviceCommand;
};

class DataWriteCommand : public DeviceCommand {
public:
    using DeviceCommand::DeviceCommand;
};

class DataReadCommand : public DeviceCommand {
public:
    using DeviceCommand::DeviceCommand;
    // The size to expect; the camera path replaces it with the size received.
    void setExpectedSize(uint32_t size) { setData(size, nullptr, false); }
};

}  // namespace lumetra
