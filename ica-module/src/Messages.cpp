// Image Capture's messages to the module: capture, delete, clock, refresh, device removal, event
// data and pass-through. A message on the wrong object, or one whose capability the camera lacks,
// answers kICAParamError without a transaction.
#include <cstring>

#include "CPTPHandler.h"
#include "Events.h"
#include "ModuleCallbacks.h"

namespace kavrel {
namespace {

// Dispatch switches on these codes; a message type that is not among them falls to its default
// case and answers kICAParamError.
enum : uint32_t {
    kMessageYield = ICAFourCC("yiel"),
    kMessageUnplug = ICAFourCC("unpl"),
    kMessageCapture = ICAFourCC("ccni"),
    kMessageDelete = ICAFourCC("del1"),
    kMessageDevicePath = ICAFourCC("gurl"),
    kMessageEventData = ICAFourCC("mged"),
    kMessagePassThrough = ICAFourCC("pass"),
    kMessagePassThrough2 = ICAFourCC("pas2"),
    kMessageReadClock = ICAFourCC("rclk"),
    kMessageSetClock = ICAFourCC("sclk"),
    kMessageRefresh = ICAFourCC("rfsh"),
};

// The device path in the message's data: 32-bit characters up to the first zero, within the data.
ICAError Unplug(const ICAMessage& message) {
    // Under four bytes there is not one whole character. The division in the loop rounds down, so
    // 10 bytes give two characters and the last two bytes are not read.
    if (message.dataSize < 4 || !message.dataPtr) return kICAParamError;
    const auto* chars = static_cast<const uint32_t*>(message.dataPtr);
    std::wstring path;
    for (uint32_t i = 0; i < message.dataSize / 4 && chars[i] != 0; ++i) path += wchar_t(chars[i]);
    return removeUsbLocation(path);
}

// Writes the camera's path over the message's own data, one 32-bit slot for each character, and
// cuts it to fit. With 16 bytes there are four slots, so at most three characters and a zero. The
// caller gets no sign that the path was cut, and dataSize stays as it was.
ICAError DevicePath(CPTPHandler& handler, ICAMessage& message) {
    if (message.dataSize < 4 || !message.dataPtr) return kICAParamError;
    auto* chars = static_cast<uint32_t*>(message.dataPtr);
    const uint32_t slots = message.dataSize / 4;
    const std::wstring& path = handler.DevicePath();
    // The size check above guarantees at least one slot, so slots - 1 cannot wrap below zero.
    const size_t count = std::min<size_t>(path.size(), slots - 1);
    for (size_t i = 0; i < count; ++i) chars[i] = uint32_t(path[i]);
    chars[count] = 0;
    // The last slot is zeroed even when the path is short; the slots between the path's end and
    // this one keep what they held.
    chars[slots - 1] = 0;
    return kICANoError;
}

ICAError PassThroughRecord(CPTPHandler& handler, ICAMessage& message) {
    // The record's header and its data must lie within the message's data.
    if (!message.dataPtr || message.dataSize < kICAPTPPassThroughHeaderSize) return kICAParamError;
    auto* record = static_cast<ICAPTPPassThroughPB*>(message.dataPtr);
    // The header size is subtracted from the message's size, not added to the record's: the first
    // check rules out a wrap here, while a huge record->dataSize could overflow a 32-bit sum and
    // pass.
    if (record->dataSize > message.dataSize - kICAPTPPassThroughHeaderSize) return kICAParamError;
    return handler.PassThrough(*record);
}

// Here dataPtr points to a live dictionary, not to bytes, so dataSize is not consulted. The
// command buffer is required and the data-out buffer is optional.
ICAError PassThroughDictionary(CPTPHandler& handler, ICAMessage& message) {
    if (!message.dataPtr) return kICAParamError;
    auto& dictionary = *static_cast<orvel::Value::Dictionary*>(message.dataPtr);
    auto command = dictionary.find("ICPTPCommandBuffer");
    if (command == dictionary.end() || !command->second.asData()) return kICAParamError;
    // The handler gets the dictionary as well as the buffers. Both buffers are copied first, so
    // they stay valid even if their entries are replaced during the call.
    const orvel::Data commandData = *command->second.asData();
    auto out = dictionary.find("ICPTPDataOutBuffer");
    const orvel::Data* dataOut = out != dictionary.end() ? out->second.asData() : nullptr;
    const orvel::Data dataOutCopy = dataOut ? *dataOut : orvel::Data();
    // A null pointer means there was no data-out entry of the data type; an entry that is present
    // but empty still goes on as a pointer to an empty buffer.
    return handler.PassThrough_v2(dictionary, commandData, dataOut ? &dataOutCopy : nullptr);
}

bool IsDevice(const ICAObjectInfo& object) { return object.type == kICADevice; }

// Needs record.handler to be set, which _ICD_SendMessage checks before the call. Object type and
// capability are tested before the handler is asked, so a refused message costs no exchange with
// the camera.
ICAError Dispatch(const ICAObjectInfo& object, PTPPrivInfo& record, ICAMessage& message) {
    CPTPHandler& handler = *record.handler;
    const uint32_t capabilities = handler.Capabilities();
    switch (message.messageType) {
        case kMessageYield:
            return kICADeviceRefused;
        // The path in the message names the camera to drop, so the type of the object it was sent
        // to does not matter.
        case kMessageUnplug:
            return Unplug(message);
        case kMessageCapture:
            if (!IsDevice(object) || !(capabilities & kCapInitiateCapture)) return kICAParamError;
            return handler.InitiateCapture();
        case kMessageDelete: {
            if (object.type != kICAFile || !(capabilities & kCapDeleteObject)) return kICAParamError;
            // DeleteObject takes the handle out of the handler's tree once the camera agrees. If
            // it fails, the host is not notified and keeps its object.
            if (ICAError result = handler.DeleteObject(&record); result != kICANoError) return result;
            // The host cleans the object up: nothing of it is touched after this.
            return ICDSendNotification(object.icaObject, kICANotificationTypeObjectRemoved);
        }
        case kMessageDevicePath:
            return DevicePath(handler, message);
        case kMessageEventData:
            return PTPEventGetData(handler, message);
        case kMessagePassThrough:
            return PassThroughRecord(handler, message);
        case kMessagePassThrough2:
            return PassThroughDictionary(handler, message);
        case kMessageReadClock:
            if (!IsDevice(object) || !(capabilities & kCapDateTime)) return kICAParamError;
            return GetDateTime(handler, message);
        case kMessageSetClock:
            if (!IsDevice(object) || !(capabilities & kCapDateTime)) return kICAParamError;
            return handler.SetDevPropDateTime();
        case kMessageRefresh:
            if (!IsDevice(object)) return kICAParamError;
            return handler.RefreshCameraContents();
        default:
            return kICAParamError;
    }
}

}  // namespace

ICAError GetDateTime(CPTPHandler& handler, ICAMessage& message) {
    std::string text;
    if (ICAError result = handler.GetDevPropDateTime(text); result != kICANoError) return result;
    // The comparison is >= to leave room for the terminator: a text of 15 characters needs
    // dataSize 16, and 15 is refused.
    if (!message.dataPtr || text.size() >= message.dataSize) return kICAMemoryFull;
    std::memcpy(message.dataPtr, text.c_str(), text.size() + 1);
    message.dataSize = uint32_t(text.size() + 1);
    return kICANoError;
}

// The outcome goes out three ways: in pb->result, cut to 16 bits in the header, and as the return
// value. No exception may leave, since the function is noexcept.
ICAError _ICD_SendMessage(const ICAObjectInfo* object, ICAObjectSendMessagePB* pb,
                          ICDCompletion completion) noexcept {
    if (!pb) return kICAParamError;
    ICAError result = kICAParamError;
    try {
        auto* record = object ? static_cast<PTPPrivInfo*>(object->privateData) : nullptr;
        // An object without a record or handler, such as a closed camera, keeps the initial
        // kICAParamError. After Dispatch neither the object nor its record is read again, because
        // a delete may have let the host clean them up.
        if (record && record->handler) result = Dispatch(*object, *record, pb->message);
    } catch (...) {
        result = kICAMemoryFull;
    }
    pb->result = uint32_t(result);
    pb->header.err = int16_t(result);
    // The completion runs on success alone; a failure is told by the return value. The result is
    // returned from the local variable, so pb is not read after the completion has had it.
    if (result == kICANoError && completion) completion(pb);
    return result;
}

}  // namespace kavrel
