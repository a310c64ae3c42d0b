/*
 * Builds the vendor operations sent to the adapter. Each Ws class chooses an operation code, its
 * parameters and, for a write, the data, then hands them to an execute, read or write base. That
 * base has makeDeviceCommand create the matching device command, and its constructor body adds
 * what the kind needs: a response parameter count, an expected size or a data buffer. When a
 * command completes, it reports to the controller with its operation code.
 */
#include "Adapter/VendorCommands.h"

#include "Adapter/AdapterController.h"
#include "Adapter/ConnectionProfile.h"
#include "Adapter/ResponderCfg.h"
#include "Ptpsock/PtpCodes.h"

namespace lumetra {
namespace {

// Copies the parameters into one contiguous array for setParams. The count is narrowed to a byte,
// so a list may hold at most 255 values; {7, 1} gives a count of 2, an empty list 0.
template <typename Kind>
std::unique_ptr<DeviceCommand> makeDeviceCommand(uint16_t opCode, std::initializer_list<uint32_t> params) {
    auto command = std::make_unique<Kind>(opCode);
    std::vector<uint32_t> values(params);
    command->setParams(static_cast<uint8_t>(values.size()), values.data());
    return command;
}

// Packs the passwords back to back in the order given, each as a PTP string, with no separator
// added between them.
std::vector<uint8_t> passwordBytes(std::initializer_list<const std::string*> passwords) {
    std::vector<uint8_t> bytes;
    for (const std::string* password : passwords) {
        const PtpString units = ptpStringFromBytes(*password);
        const size_t at = bytes.size();
        // Grow first, then take the pointer: resize may move the storage, so an address taken
        // earlier could dangle.
        bytes.resize(at + ptpStringSize(units));
        writePtpString(bytes.data() + at, units);
    }
    return bytes;
}

}  // namespace

// The operation code goes along with the command, so the receiver can tell which operation ended.
// The argument is not used.
void LM7Command::complete(void*) { controller_.postCommandEvent(this, deviceCommand_->opCode()); }

LM7ExecuteCommand::LM7ExecuteCommand(ICamera& camera, AdapterController& controller, uint16_t opCode,
                                     std::initializer_list<uint32_t> params, uint8_t expectedResponseParams)
    : LM7Command(camera, controller, makeDeviceCommand<ExecuteCommand>(opCode, params)) {
    deviceCommand_->setResponseParamCount(expectedResponseParams);
}

LM7WriteCommand::LM7WriteCommand(ICamera& camera, AdapterController& controller, uint16_t opCode,
                                 std::initializer_list<uint32_t> params, std::vector<uint8_t> dataOut)
    : LM7Command(camera, controller, makeDeviceCommand<DataWriteCommand>(opCode, params)) {
    // The data is copied to a heap array because the vector dies with this constructor. After
    // release() nothing here frees that array. Empty data still gives a non-null pointer, with
    // size 0.
    auto buffer = std::make_unique<uint8_t[]>(dataOut.size());
    std::copy(dataOut.begin(), dataOut.end(), buffer.get());
    deviceCommand_->setData(static_cast<uint32_t>(dataOut.size()), buffer.release(), false);
}

LM7ReadCommand::LM7ReadCommand(ICamera& camera, AdapterController& controller, uint16_t opCode,
                               std::initializer_list<uint32_t> params)
    : LM7Command(camera, controller, makeDeviceCommand<DataReadCommand>(opCode, params)) {
    // The cast needs no runtime check, as the base was initialised just above with a
    // DataReadCommand.
    static_cast<DataReadCommand&>(*deviceCommand_).setExpectedSize(kVendorReadSize);
}

WsAuthenticate::WsAuthenticate(ICamera& camera, AdapterController& controller, const std::string& password)
    : LM7WriteCommand(camera, controller, kOpAuthenticate, {}, passwordBytes({&password})) {}

// The old password must come first, since the data carries nothing but position to tell the two
// apart.
WsChangePassword::WsChangePassword(ICamera& camera, AdapterController& controller,
                                   const std::string& oldPassword, const std::string& newPassword)
    : LM7WriteCommand(camera, controller, kOpChangePassword, {},
                      passwordBytes({&oldPassword, &newPassword})) {}

WsResetPassword::WsResetPassword(ICamera& camera, AdapterController& controller)
    : LM7ExecuteCommand(camera, controller, kOpResetPassword) {}

WsGetResponderCfg::WsGetResponderCfg(ICamera& camera, AdapterController& controller)
    : LM7ReadCommand(camera, controller, kOpGetResponderCfg) {}

WsSetResponderCfg::WsSetResponderCfg(ICamera& camera, AdapterController& controller, const ResponderCfg& cfg)
    : LM7WriteCommand(camera, controller, kOpSetResponderCfg, {}, cfg.dataset()) {}

WsGetProfile::WsGetProfile(ICamera& camera, AdapterController& controller, uint32_t index)
    : LM7ReadCommand(camera, controller, kOpGetProfile, {index}) {}

// Shares its operation code with WsAddProfile; the second parameter tells them apart. Index 3
// sends {3, 0} here and {3, 1} there. The dataset is taken at construction, so later changes to
// the profile do not reach this command.
WsReplaceProfile::WsReplaceProfile(ICamera& camera, AdapterController& controller, uint32_t index,
                                   ConnectionProfile& profile)
    : LM7WriteCommand(camera, controller, kOpStoreProfile, {index, 0}, profile.dataset()) {}

WsAddProfile::WsAddProfile(ICamera& camera, AdapterController& controller, uint32_t index,
                           ConnectionProfile& profile)
    : LM7WriteCommand(camera, controller, kOpStoreProfile, {index, 1}, profile.dataset()) {}

WsDeleteProfile::WsDeleteProfile(ICamera& camera, AdapterController& controller, uint32_t index)
    : LM7ExecuteCommand(camera, controller, kOpDeleteProfile, {index}) {}

// Sends no parameters and expects one back in the response, so no data phase is needed for the
// answer.
WsGetWizardMode::WsGetWizardMode(ICamera& camera, AdapterController& controller)
    : LM7ExecuteCommand(camera, controller, kOpGetWizardMode, {}, 1) {}

WsGetProfileMode::WsGetProfileMode(ICamera& camera, AdapterController& controller)
    : LM7ExecuteCommand(camera, controller, kOpGetProfileMode) {}

WsSetProfileMode::WsSetProfileMode(ICamera& camera, AdapterController& controller, uint32_t mode)
    : LM7ExecuteCommand(camera, controller, kOpSetProfileMode, {mode}) {}

// The outcome travels as a PTP response code in the request's parameter: 0 sends the general error
// code, and any other value, such as 2 or -1, sends OK.
WsCompletePairing::WsCompletePairing(ICamera& camera, AdapterController& controller, int completed)
    : LM7ExecuteCommand(camera, controller, kOpCompletePairing,
                        {completed != 0 ? ptpwire::kRspOk : ptpwire::kRspGeneralError}) {}

WsGetHardwareType::WsGetHardwareType(ICamera& camera, AdapterController& controller)
    : LM7ExecuteCommand(camera, controller, kOpGetHardwareType, {}, 1) {}

WsGetPossessionFaculty::WsGetPossessionFaculty(ICamera& camera, AdapterController& controller)
    : LM7ExecuteCommand(camera, controller, kOpGetPossessionFaculty, {}, 1) {}

}  // namespace lumetra
