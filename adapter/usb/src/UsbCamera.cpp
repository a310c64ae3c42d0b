/*
 * Turns a device command into a PTP request, runs it as one transaction on the shared session and
 * copies the response code, parameters and any data back into the command.
 */
#include "AdapterUsb/UsbCamera.h"

namespace lumetra::usb {

void UsbCamera::executeCommand(ExecuteCommand& command) { run(command, PtpUsbSession::DataPhase::None); }
void UsbCamera::executeWriteCommand(DataWriteCommand& command) {
    run(command, PtpUsbSession::DataPhase::Out);
}
void UsbCamera::executeReadCommand(DataReadCommand& command) { run(command, PtpUsbSession::DataPhase::In); }

void UsbCamera::run(DeviceCommand& command, PtpUsbSession::DataPhase phase) {
    PTPOperationRequest request;
    request.operationCode = command.opCode();
    request.numberOfParameters = command.paramCount();
    for (unsigned i = 0; i < command.paramCount(); ++i) request.parameters[i] = command.params()[i];
    std::vector<uint8_t> dataOut;
    // A write without data still sends a data container, made of the header alone.
    if (phase == PtpUsbSession::DataPhase::Out && command.data())
        dataOut.assign(command.data(), command.data() + command.dataSize());

    Transaction t = session_->transact(request, phase, dataOut);
    // A valid response is 12 header bytes plus up to five 4-byte parameters, so 12 to 32. A failed
    // transaction has an empty one and ends here.
    if (t.response.size() < 12 || t.response.size() > 32) {
        command.setTransportError(t.transportError);
        return;
    }
    const auto response = PTPOperationResponse::fromData(t.response.data(), t.response.size());
    command.setResponseCode(response ? response->responseCode : 0);
    if (response)
        for (unsigned i = 0; i < response->numberOfParameters && i < 5; ++i)
            command.setResponseParam(i, response->parameters[i]);
    // Set even when the device answered without a data phase; the size is then 0.
    if (phase == PtpUsbSession::DataPhase::In)
        command.setData(static_cast<uint32_t>(t.dataIn.size()), t.dataIn.data(), true);
}

}  // namespace lumetra::usb
