// The handler's device properties: generic operations, the standard texts and the clock.
#include <cstdio>
#include <ctime>

#include "CPTPHandler.h"
#include "ModuleCallbacks.h"
#include "PropertyValues.h"
#include "PtpDataset.h"

namespace kavrel {
namespace {

// Room for the longest PTP string (count byte, 255 units): a whole text always arrives.
constexpr uint32_t kStringRoom = 1 + 2 * 255;
constexpr uint32_t kBatteryRoom = 64000;
constexpr uint32_t kEnumRoom = 256;

// The texts in the order they are read and shown.
constexpr uint16_t kTextOrder[] = {0x5001, 0x5003, 0x5006, 0x5005, 0x500A, 0x500B,
                                   0x500C, 0x500E, 0x5013, 0x5017, 0x501C};

}  // namespace

ICAError CPTPHandler::TransactOut(uint16_t op, std::initializer_list<uint32_t> params, const uint8_t* data,
                                  uint32_t size, PtpiResponse& rsp) {
    // The lock is held from command to response, so another thread's transaction cannot slip in
    // between the phases. It is recursive, so callers that already hold it, such as
    // UpdatePropertyText, can still come through here.
    orvel::RecursiveMutexLock lock(m_lock);
    if (!SessionReady()) return kICACommunicationErr;
    PtpiCommand cmd{};
    cmd.opCode = op;
    cmd.dataOutSize = size;
    cmd.paramCount = uint32_t(params.size());
    std::copy(params.begin(), params.end(), cmd.params);
    // WriteData takes the byte count by pointer: it goes in as the size to send and is compared
    // with that size afterwards, so a short write counts as a transport failure even when the call
    // itself returns 0.
    uint64_t written = size;
    uint32_t ignored = 0;
    // The phases must run in this order: command, data, acknowledgement, response. The chain stops
    // at the first one that fails, and rsp can be relied on only once GetRsp has returned 0.
    if (mDevice->vtbl->SendCmd(mDevice, &cmd) != 0 ||
        mDevice->vtbl->WriteData(mDevice, data, &written) != 0 || written != size ||
        mDevice->vtbl->WaitAck(mDevice, &ignored) != 0 || mDevice->vtbl->GetRsp(mDevice, &rsp) != 0)
        return TransportFailed();
    // The exchange itself worked here, so a response other than OK is reported as the camera's
    // refusal and does not go through TransportFailed.
    return rsp.respCode == kRspOk ? kICANoError : kICAInvalidResponse;
}

// On entry, length is the room in the buffer. On return it is the number of bytes received, or 0
// after a failed transaction. A null buffer is refused before length is touched.
ICAError CPTPHandler::GetDeviceProp(uint16_t code, uint8_t* buffer, uint32_t& length) {
    if (!buffer) return kICAParamError;
    uint64_t received = 0, announced = 0;
    PtpiResponse rsp{};
    ICAError result = TransactIn(kOpGetDevicePropValue, {code}, buffer, length, received, announced, rsp);
    length = result == kICANoError ? uint32_t(received) : 0;
    return result;
}

// Keeps the same contract for length as GetDeviceProp, but fetches the property's description
// instead of its current value.
ICAError CPTPHandler::GetDevicePropDesc(uint16_t code, uint8_t* buffer, uint32_t& length) {
    if (!buffer) return kICAParamError;
    uint64_t received = 0, announced = 0;
    PtpiResponse rsp{};
    ICAError result = TransactIn(kOpGetDevicePropDesc, {code}, buffer, length, received, announced, rsp);
    length = result == kICANoError ? uint32_t(received) : 0;
    return result;
}

// Null data is accepted only together with size 0.
ICAError CPTPHandler::SetDeviceProp(uint16_t code, const uint8_t* data, uint32_t size) {
    if (!data && size > 0) return kICAParamError;
    PtpiResponse rsp{};
    return TransactOut(kOpSetDevicePropValue, {code}, data, size, rsp);
}

ICAError CPTPHandler::ResetDeviceProp(uint16_t code) {
    PtpiResponse rsp{};
    return Transact(kOpResetDevicePropValue, {code}, rsp);
}

// Allocates the full room first and cuts the vector to what arrived, so its size afterwards is the
// length of the value. Running out of memory becomes an error code instead of an exception.
ICAError CPTPHandler::ReadProperty(uint16_t code, uint32_t room, std::vector<uint8_t>& value) {
    try {
        value.assign(room, 0);
    } catch (const std::bad_alloc&) {
        return kICAMemoryFull;
    }
    uint32_t length = room;
    ICAError result = GetDeviceProp(code, value.data(), length);
    // A failed read has set length to 0, so the vector ends up empty and callers can hand it to a
    // parser before they look at the result.
    value.resize(length);
    return result;
}

// Refreshes one cached text from the camera. Only codes that already have an entry in
// m_propertyTexts are read; for others it succeeds without any traffic. The code decides how the
// bytes are interpreted: a battery flag, a PTP string or a 16-bit value with a name.
ICAError CPTPHandler::UpdatePropertyText(uint16_t code) {
    orvel::RecursiveMutexLock lock(m_lock);
    auto text = m_propertyTexts.find(code);
    if (text == m_propertyTexts.end()) return kICANoError;
    std::vector<uint8_t> value;
    if (code == kPropBatteryLevel) {
        ICAError result = ReadProperty(code, kBatteryRoom, value);
        // A failed or empty read reads as an empty battery.
        text->second = result == kICANoError && !value.empty() && value[0] != 0 ? "Full" : "Low";
        return result;
    }
    // These two arrive as strings. When the read or the parsing fails, the previous text stays,
    // unlike the named values below, which are overwritten in either case.
    if (code == kPropImageSize || code == kPropRGBGain) {
        ICAError result = ReadProperty(code, kStringRoom, value);
        std::optional<std::string> parsed = ParsePropertyString(value.data(), value.size());
        if (result == kICANoError && parsed) text->second = std::move(*parsed);
        return result == kICANoError && !parsed ? kICAInvalidResponse : result;
    }
    ICAError result = ReadProperty(code, kEnumRoom, value);
    std::optional<uint16_t> parsed = ParsePropertyU16(value.data(), value.size());
    // A failed or unparsable read is shown under the name of value 0, so a stale text does not
    // survive it.
    text->second = PropertyValueName(code, result == kICANoError && parsed ? *parsed : 0);
    // A read error is passed on as it is; only a successful read whose bytes do not parse turns
    // into kICAInvalidResponse.
    return result == kICANoError && !parsed ? kICAInvalidResponse : result;
}

ICAError CPTPHandler::UpdateDeviceProperties() {
    orvel::RecursiveMutexLock lock(m_lock);
    ICAError result = kICANoError;
    // A property that fails does not stop the loop, so the later ones are still refreshed.
    for (uint16_t code : kTextOrder)
        if (m_propertyTexts.count(code)) result = UpdatePropertyText(code);
    return result;
}

// Returns a copy made under the lock, so the caller holds no reference into the map while another
// thread updates it.
std::optional<std::string> CPTPHandler::PropertyText(uint16_t code) {
    orvel::RecursiveMutexLock lock(m_lock);
    auto text = m_propertyTexts.find(code);
    if (text == m_propertyTexts.end()) return std::nullopt;
    return text->second;
}

// Works from the cached texts alone and does not ask the camera; UpdateDeviceProperties has to run
// first for fresh values. An earlier "device properties" entry in the dictionary is replaced, not
// merged.
ICAError CPTPHandler::AddDeviceProperties(orvel::Value::Dictionary& dictionary) {
    orvel::RecursiveMutexLock lock(m_lock);
    orvel::Value::Dictionary texts;
    for (uint16_t code : kTextOrder)
        if (auto text = m_propertyTexts.find(code); text != m_propertyTexts.end())
            texts.emplace(PropertyKey(code), text->second);
    dictionary.insert_or_assign("device properties", std::move(texts));
    return kICANoError;
}

ICAError CPTPHandler::SetDevPropDateTime() {
    const std::time_t now = std::time_t(gClockSeconds());
    std::tm local{};
    if (!localtime_r(&now, &local)) return kICAParamError;
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections: year 124, month 2,
    // day 5 at 14:07:09 gives "20240305T140709". The time is local and carries no zone suffix.
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::vector<uint8_t> value = CStringToPTPString(text);
    return SetDeviceProp(kPropDateTime, value.data(), uint32_t(value.size()));
}

// The caller's text is assigned only after both the read and the parsing have succeeded; on an
// error it keeps its old content.
ICAError CPTPHandler::GetDevPropDateTime(std::string& text) {
    std::vector<uint8_t> value;
    if (ICAError result = ReadProperty(kPropDateTime, kStringRoom, value); result != kICANoError)
        return result;
    std::optional<std::string> parsed = ParsePropertyString(value.data(), value.size());
    if (!parsed) return kICAInvalidResponse;
    text = std::move(*parsed);
    return kICANoError;
}

}  // namespace kavrel
