// A camera transport for the tests of the initiator's generic session, laid out as a bundle. The
// device path scripts the camera: "ops=<file>;events=<n>;then=fail;open=<response code>".
// Commands, cancels and the release are appended to the ops file; the camera answers DeviceInfo
// with a small dataset, OpenSession with the code given (0x2001 when none), and has <n> events
// (ObjectAdded 1..n); after them its event wait fails ("then=fail") or lasts until aborted.
#include <Ptpsock/PtpiStatus.h>
#include <Ptpsock/PtpiTransport.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kGetDeviceInfo = 0x1001, kOpenSession = 0x1002, kObjectAdded = 0x4002;

// The state behind one device handle. The mutex guards what commands and event waits share, since
// a wait may block in one thread while another sends commands or aborts it.
struct Device {
    // Stays the first member: Of turns the address of this part back into the address of the whole
    // Device.
    PtpiDev dev;
    std::mutex mutex;
    std::condition_variable woken;
    std::string opsPath;
    int events = 0;
    bool failAfterEvents = false;
    uint16_t openResponse = 0x2001;
    int delivered = 0;
    bool aborted = false;
    uint16_t command = 0;
    std::vector<uint8_t> data;

    // Opens, appends and closes for each line, so the line can be read from the file as soon as
    // the call returns.
    void Record(const std::string& line) { std::ofstream(opsPath, std::ios::app) << line << '\n'; }
};

Device& Of(PtpiDev* dev) { return *reinterpret_cast<Device*>(dev); }

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

void PutU16(std::vector<uint8_t>& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Version 1.00, no vendor extension, a few operations and events, a model name.
std::vector<uint8_t> DeviceInfo() {
    // The fields must come in the order of the PTP DeviceInfo dataset, because a reader has
    // nothing but the order to tell them apart. The result is 49 bytes long.
    std::vector<uint8_t> b;
    PutU16(b, 100);
    PutU32(b, 0);
    PutU16(b, 0);
    b.push_back(0);  // no extension description
    PutU16(b, 0);
    PutU32(b, 2);
    PutU16(b, kGetDeviceInfo);
    PutU16(b, kOpenSession);
    PutU32(b, 1);
    PutU16(b, kObjectAdded);
    PutU32(b, 0);    // properties
    PutU32(b, 0);    // capture formats
    PutU32(b, 0);    // image formats
    b.push_back(0);  // manufacturer
    const char16_t model[] = u"Sim";
    // The count includes the closing zero; the loop below writes it too, since the array holds
    // 'S', 'i', 'm' and 0.
    b.push_back(4);
    for (char16_t unit : model) PutU16(b, unit);
    b.push_back(0);  // device version
    b.push_back(0);  // serial number
    return b;
}

// The line is recorded first because the file's path goes away with the device. No other call on
// the device may be running or waiting by then.
PtpiStatus Release(PtpiDev* dev) {
    Of(dev).Record("release");
    delete &Of(dev);
    return PTPS_OK;
}

// Starts a transaction: the code and the data prepared here are what WaitAck, ReadData and GetRsp
// answer from until the next command replaces them.
PtpiStatus SendCmd(PtpiDev* dev, const PtpiCommand* cmd) {
    Device& d = Of(dev);
    std::lock_guard<std::mutex> guard(d.mutex);
    d.Record("cmd " + Hex(cmd->opCode));
    d.command = cmd->opCode;
    d.data = cmd->opCode == kGetDeviceInfo ? DeviceInfo() : std::vector<uint8_t>{};
    return PTPS_OK;
}

// Sending data to this camera always fails; its script has no command that takes any.
PtpiStatus WriteData(PtpiDev*, const void*, uint64_t*) { return PTPS_FAIL; }

// Tells the size of the data to come, 49 for GetDeviceInfo, or the fixed value 0xFFFF0001 when the
// command has none.
PtpiStatus WaitAck(PtpiDev* dev, uint32_t* size) {
    Device& d = Of(dev);
    std::lock_guard<std::mutex> guard(d.mutex);
    *size = d.data.empty() ? 0xFFFF0001 : uint32_t(d.data.size());
    return PTPS_OK;
}

// On entry the size is the room in the buffer, on return the number of bytes copied. Each call
// starts at the first byte, so the caller needs room for the whole size given by WaitAck.
PtpiStatus ReadData(PtpiDev* dev, void* buffer, uint64_t* size) {
    Device& d = Of(dev);
    std::lock_guard<std::mutex> guard(d.mutex);
    *size = std::min<uint64_t>(*size, d.data.size());
    std::memcpy(buffer, d.data.data(), size_t(*size));
    return PTPS_OK;
}

// Clears the response before setting its code, so nothing the caller had in it remains. The
// scripted code applies to OpenSession alone; other commands get 0x2001.
PtpiStatus GetRsp(PtpiDev* dev, PtpiResponse* rsp) {
    Device& d = Of(dev);
    std::lock_guard<std::mutex> guard(d.mutex);
    *rsp = PtpiResponse{};
    rsp->respCode = d.command == kOpenSession ? d.openResponse : 0x2001;
    return PTPS_OK;
}

PtpiStatus CancelTransaction(PtpiDev* dev, uint32_t) {
    Device& d = Of(dev);
    std::lock_guard<std::mutex> guard(d.mutex);
    d.Record("cancel");
    return PTPS_OK;
}

// Hands out the scripted events first, and looks for an abort only when they are used up. With
// events=2 the calls return objects 1 and 2, and the third fails or waits.
PtpiStatus WaitEvent(PtpiDev* dev, PtpiEvent* event) {
    Device& d = Of(dev);
    std::unique_lock<std::mutex> guard(d.mutex);
    if (d.delivered < d.events) {
        *event = PtpiEvent{};
        event->eventCode = kObjectAdded;
        event->paramCount = 1;
        event->params[0] = uint32_t(++d.delivered);
        return PTPS_OK;
    }
    if (d.failAfterEvents) return PTPS_FAIL;
    // Waiting gives up the mutex, so commands and AbortWait can go on meanwhile. An abort that
    // came before the wait ends it at once.
    d.woken.wait(guard, [&] { return d.aborted; });
    // One abort ends one wait; the next call waits again.
    d.aborted = false;
    return PTPS_OPERATION_ABORTED;
}

PtpiStatus AbortWait(PtpiDev* dev) {
    Device& d = Of(dev);
    {
        // The flag is set under the mutex so that a waiter cannot miss it between testing the flag
        // and falling asleep.
        std::lock_guard<std::mutex> guard(d.mutex);
        d.aborted = true;
    }
    d.woken.notify_all();
    return PTPS_OK;
}

// The entries are matched by position, so their order must follow the members of PtpiDevVtbl.
const PtpiDevVtbl kDevTable = {nullptr,  Release, SendCmd,           WriteData, WaitAck,
                               ReadData, GetRsp,  CancelTransaction, WaitEvent, AbortWait};

// Splits "key=value" items at the semicolons, so the ops path cannot contain one. For example,
// "ops=/tmp/o;events=2;open=0x2019" gives that file, two events and response 0x2019; base 0 lets
// the code be hexadecimal. An unknown key or an item without "=" refuses the whole script, so a
// misspelling cannot pass for a default.
bool LoadScript(Device& d, const wchar_t* path) {
    std::string text;
    for (const wchar_t* c = path; c && *c; ++c) text += char(*c);
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ';')) {
        const size_t equals = item.find('=');
        if (equals == std::string::npos) return false;
        const std::string key = item.substr(0, equals), value = item.substr(equals + 1);
        if (key == "ops")
            d.opsPath = value;
        else if (key == "events")
            d.events = std::atoi(value.c_str());
        else if (key == "then")
            d.failAfterEvents = value == "fail";
        else if (key == "open")
            d.openResponse = uint16_t(std::strtoul(value.c_str(), nullptr, 0));
        else
            return false;
    }
    // The ops file is the one item a script must have; a null or empty path ends here too.
    return !d.opsPath.empty();
}

PtpiStatus TransportRelease(PtpiTransport* transport) {
    delete transport;
    return PTPS_OK;
}

// The new device belongs to the caller, who ends it through Release. When the script is refused
// the device is deleted here and the output is left unset.
PtpiStatus CreateDev(PtpiTransport*, const wchar_t* devicePath, uint32_t, PtpiDev** dev) {
    auto* device = new Device;
    device->dev.vtbl = &kDevTable;
    if (!LoadScript(*device, devicePath)) {
        delete device;
        return PTPS_FAIL;
    }
    *dev = &device->dev;
    return PTPS_OK;
}

const PtpiTransportVtbl kTransportTable = {nullptr, TransportRelease, nullptr, CreateDev, nullptr,
                                           nullptr, nullptr,          nullptr, nullptr};

}  // namespace

// The C name and default visibility let the function be looked up by name once the bundle is
// loaded. The caller gives the transport back through its Release entry, which deletes it.
extern "C" __attribute__((visibility("default"))) PtpiStatus PtpiCreateTransport(PtpiTransport** transport) {
    *transport = new PtpiTransport{&kTransportTable};
    return PTPS_OK;
}
