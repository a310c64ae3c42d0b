// The adapter's vendor PTP operations as commands of the worker thread. Each constructor builds the
// whole transaction on the main thread (op code, parameters, data-out bytes); run performs it
// through the open camera; complete hands the command to the controller. Built only with a camera.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Adapter/DeviceCommand.h"
#include "Adapter/ICamera.h"
#include "Adapter/WorkerThread.h"

namespace lumetra {

class AdapterController;
class ConnectionProfile;
struct ResponderCfg;

enum VendorOp : uint16_t {
    kOpAuthenticate = 0x90E8,
    kOpChangePassword = 0x90E9,
    kOpResetPassword = 0x90EA,
    kOpGetResponderCfg = 0x90EB,
    kOpSetResponderCfg = 0x90EC,
    kOpGetProfile = 0x90ED,
    kOpStoreProfile = 0x90EE,
    kOpDeleteProfile = 0x90EF,
    kOpGetWizardMode = 0x9356,
    kOpGetProfileMode = 0x9358,
    kOpSetProfileMode = 0x9359,
    kOpCompletePairing = 0x935A,
    kOpGetHardwareType = 0x935D,
    kOpGetPossessionFaculty = 0x935E,
};

// The size a read expects before the camera replaces it with the size received.
inline constexpr uint32_t kVendorReadSize = 5120;

class LM7Command : public ThreadCommand {
public:
    void prepare(void*) override {}
    void complete(void*) override;
    const DeviceCommand& deviceCommand() const { return *deviceCommand_; }

protected:
    LM7Command(ICamera& camera, AdapterController& controller, std::unique_ptr<DeviceCommand> command)
        : camera_(camera), controller_(controller), deviceCommand_(std::move(command)) {}

    ICamera& camera_;
    AdapterController& controller_;
    std::unique_ptr<DeviceCommand> deviceCommand_;
};

// The three data phases.
class LM7ExecuteCommand : public LM7Command {
public:
    void run(void*) override { camera_.executeCommand(static_cast<ExecuteCommand&>(*deviceCommand_)); }

protected:
    LM7ExecuteCommand(ICamera& camera, AdapterController& controller, uint16_t opCode,
                      std::initializer_list<uint32_t> params = {}, uint8_t expectedResponseParams = 0);
};

class LM7WriteCommand : public LM7Command {
public:
    void run(void*) override { camera_.executeWriteCommand(static_cast<DataWriteCommand&>(*deviceCommand_)); }

protected:
    // The data-out bytes are taken now: later changes to their source do not reach the adapter.
    LM7WriteCommand(ICamera& camera, AdapterController& controller, uint16_t opCode,
                    std::initializer_list<uint32_t> params, std::vector<uint8_t> dataOut);
};

class LM7ReadCommand : public LM7Command {
public:
    void run(void*) override { camera_.executeReadCommand(static_cast<DataReadCommand&>(*deviceCommand_)); }

protected:
    LM7ReadCommand(ICamera& camera, AdapterController& controller, uint16_t opCode,
                   std::initializer_list<uint32_t> params = {});
};

// Passwords go out as the adapter's form: one unit per byte, sign-extended.
class WsAuthenticate : public LM7WriteCommand {
public:
    WsAuthenticate(ICamera& camera, AdapterController& controller, const std::string& password);
};

class WsChangePassword : public LM7WriteCommand {
public:
    WsChangePassword(ICamera& camera, AdapterController& controller, const std::string& oldPassword,
                     const std::string& newPassword);
};

class WsResetPassword : public LM7ExecuteCommand {
public:
    WsResetPassword(ICamera& camera, AdapterController& controller);
};

class WsGetResponderCfg : public LM7ReadCommand {
public:
    WsGetResponderCfg(ICamera& camera, AdapterController& controller);
};

class WsSetResponderCfg : public LM7WriteCommand {
public:
    WsSetResponderCfg(ICamera& camera, AdapterController& controller, const ResponderCfg& cfg);
};

class WsGetProfile : public LM7ReadCommand {
public:
    WsGetProfile(ICamera& camera, AdapterController& controller, uint32_t index);
};

class WsReplaceProfile : public LM7WriteCommand {
public:
    WsReplaceProfile(ICamera& camera, AdapterController& controller, uint32_t index,
                     ConnectionProfile& profile);
};

class WsAddProfile : public LM7WriteCommand {
public:
    WsAddProfile(ICamera& camera, AdapterController& controller, uint32_t index, ConnectionProfile& profile);
};

class WsDeleteProfile : public LM7ExecuteCommand {
public:
    WsDeleteProfile(ICamera& camera, AdapterController& controller, uint32_t index);
};

class WsGetWizardMode : public LM7ExecuteCommand {
public:
    WsGetWizardMode(ICamera& camera, AdapterController& controller);
};

class WsGetProfileMode : public LM7ExecuteCommand {
public:
    WsGetProfileMode(ICamera& camera, AdapterController& controller);
};

class WsSetProfileMode : public LM7ExecuteCommand {
public:
    WsSetProfileMode(ICamera& camera, AdapterController& controller, uint32_t mode);
};

class WsCompletePairing : public LM7ExecuteCommand {
public:
    // Parameter 0x2001 when pairing completed (non-zero), 0x2002 when it was abandoned.
    WsCompletePairing(ICamera& camera, AdapterController& controller, int completed);
};

class WsGetHardwareType : public LM7ExecuteCommand {
public:
    WsGetHardwareType(ICamera& camera, AdapterController& controller);
};

class WsGetPossessionFaculty : public LM7ExecuteCommand {
public:
    WsGetPossessionFaculty(ICamera& camera, AdapterController& controller);
};

}  // namespace lumetra
