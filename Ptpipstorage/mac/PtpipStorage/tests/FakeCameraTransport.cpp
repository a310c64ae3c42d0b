// A stand-in for the PTP-over-TCP transport in the tests: one scripted camera
// per device path. The device path names a scenario file; every request the
// storage server makes is appended to <scenario>.requests.
//
// Scenario lines:
//   object HANDLE SIZE PATH CAPDATE   an object the camera offers, in order;
//                                     %XX in PATH is the byte XX, a CAPDATE
//                                     of - is empty
//   fault NAME [ARG...]               end-first | undefined-kind | job-short |
//                                     job-unterminated | job-huge-count |
//                                     deviceinfo-short | deviceinfo-huge |
//                                     stall-jobs | stall-job NTH |
//                                     respond OP CODE NTH | cut-at OFFSET |
//                                     oversize | empty-chunk | past-end |
//                                     short-read |
//                                     fail send|ack|read|rsp [NTH] (a step of
//                                     the NTH 0x9010, default the first)
// Object byte i of handle h is (i * 31 + h) & 0xFF.
#include "PTPBuffer.h"

#include <Ptpsock/PtpiTransport.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace storage {

namespace {

// What a transport step itself returns. A camera's refusal is not among these: it travels as the
// response code that GetRsp hands out, while SendCmd still returns kOk.
constexpr PtpiStatus kOk = 0;
constexpr PtpiStatus kCancelled = 0x80000005;
constexpr PtpiStatus kFail = 0x80004005;
constexpr PtpiStatus kIoError = 0x8007045D;
constexpr PtpiStatus kNotExist = 0x80070037;

struct Object {
    uint32_t handle = 0;
    uint32_t size = 0;
    std::string path;
    std::string date;
};

struct Respond {
    uint16_t op = 0;
    uint16_t code = 0;
    uint32_t nth = 0;
};

// Keeps the low byte of each unit, so a scenario path survives only if its characters fit in one
// byte. Null gives an empty string.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) out += char(*text);
    return out;
}

FNWideString Wide(const std::string& text) { return FNWideString(text.c_str()); }

// %XX escapes of a scenario word.
std::string Unescaped(const std::string& word) {
    // Words are split at whitespace, so a space in a path has to be written as %20: "a%20b"
    // becomes "a b". A % with fewer than two characters after it is kept as it stands, and two
    // characters that do not start with a hex digit make std::stoi throw.
    std::string text;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '%' && i + 2 < word.size()) {
            text += char(std::stoi(word.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            text += word[i];
        }
    }
    return text;
}

struct FakeDevice {
    PtpiDev dev;  // first: the caller sees only this
    std::string requestsPath;
    std::vector<Object> objects;
    std::vector<std::string> faults;
    std::vector<Respond> responds;
    // UINT32_MAX stands for no cut.
    uint32_t cutAt = UINT32_MAX;
    size_t nextObject = 0;
    uint32_t jobRequests = 0;
    // One counter for each 16-bit operation code, so any code can index it without a range check.
    uint32_t opCounts[0x10000] = {};

    std::mutex mutex;
    std::condition_variable cancelled;
    bool cancel = false;
    bool linkDown = false;
    bool stalled = false;  // silent until the transaction is cancelled

    PtpiCommand command{};
    std::vector<uint8_t> data;
    bool failRead = false;
    std::string failPhase;  // a step of the failNth 0x9010 that fails
    uint32_t failNth = 1;
    uint32_t stallJob = 0;  // the 0x9010 that goes unanswered, 0 for none
    uint16_t response = 0x2001;

    // Leaves the fault in place, so it applies to every matching request; Take removes one entry,
    // so a fault listed once strikes once and one listed twice strikes twice.
    bool Has(const std::string& fault) const {
        return std::find(faults.begin(), faults.end(), fault) != faults.end();
    }
    bool Take(const std::string& fault) {
        auto found = std::find(faults.begin(), faults.end(), fault);
        if (found == faults.end()) return false;
        faults.erase(found);
        return true;
    }
    bool FailsAt(const std::string& phase) {
        // SendCmd has already counted the current 0x9010, so with "fail read 2" this is true in
        // the ReadData of the second one. Clearing the phase makes the failure happen once.
        if (command.opCode != 0x9010 || failPhase != phase || jobRequests != failNth) return false;
        failPhase.clear();
        return true;
    }
    // The stream is closed at the end of the statement, so the line is in the file before the step
    // goes on and a test can wait for it.
    void Log(const std::string& line) { std::ofstream(requestsPath, std::ios::app) << line << "\n"; }
};

// Valid only for a PtpiDev that CreateDev made, and only while dev stays the first member of
// FakeDevice.
FakeDevice* Of(PtpiDev* dev) { return reinterpret_cast<FakeDevice*>(dev); }

std::vector<uint8_t> Bytes(const PTPBuffer& buffer) {
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

std::vector<uint8_t> DeviceInfo(bool cut) {
    PTPBuffer buffer;
    PTPDataWriter w(buffer);
    w.WriteU16(100);
    w.WriteU32(0x00000006);
    w.WriteU16(100);
    w.WriteString(Wide("fake"));
    w.WriteU16(0);
    // The count has to match the number of operation codes in the loop below.
    w.WriteU32(3);
    for (uint16_t op : {0x1001, 0x101B, 0x9010}) w.WriteU16(op);
    // The short form ends right after the operation codes, so a reader runs out of bytes at the
    // next count.
    if (!cut) {
        for (int i = 0; i < 4; ++i) w.WriteU32(0);
        w.WriteString(Wide("Orvel"));
        w.WriteString(Wide("Fake Camera"));
        w.WriteString(Wide("1.0"));
        w.WriteString(Wide("0001"));
    }
    return Bytes(buffer);
}

std::vector<uint8_t> TransferJob(FakeDevice& d) {
    if (d.Take("end-first") && d.jobRequests == 1) return {0x01};
    if (d.Take("undefined-kind")) return {0x03};
    // nextObject only moves forward. An object counts as offered once its job is built, even if a
    // later step of that transaction fails or stalls; a request that fails at "send" or gets a
    // scripted response never comes here and uses up no object.
    if (d.nextObject >= d.objects.size()) return {0x01};
    const Object& object = d.objects[d.nextObject++];
    PTPBuffer buffer;
    PTPDataWriter w(buffer);
    w.WriteU8(0x02);
    w.WriteU32(object.handle);
    w.WriteString(Wide(object.path));
    w.WriteU32(object.size);
    w.WriteString(Wide(object.date));
    w.WriteString(Wide(object.date));
    std::vector<uint8_t> bytes = Bytes(buffer);
    // Eight bytes are the kind (1), the handle (4), the path's count (1) and one character of the
    // path (2).
    if (d.Take("job-short")) bytes.resize(8);
    if (d.Take("job-unterminated")) {
        // The path's count is at byte 5 and its units start at byte 6, two bytes each. For "/a"
        // the count drops from 3 to 2 and bytes 10 and 11, the zero unit, are erased, so the size
        // field follows the last character directly.
        bytes[5] = uint8_t(object.path.size());  // the count leaves out the zero unit
        bytes.erase(bytes.begin() + 6 + 2 * object.path.size(), bytes.begin() + 8 + 2 * object.path.size());
    }
    // Claims 255 units, 510 bytes, whatever the real length of the path.
    if (d.Take("job-huge-count")) bytes[5] = 0xFF;
    return bytes;
}

void PartialObject(FakeDevice& d, uint32_t handle, uint32_t offset, uint32_t length) {
    auto object =
        std::find_if(d.objects.begin(), d.objects.end(), [&](const Object& o) { return o.handle == handle; });
    if (object == d.objects.end()) {
        d.response = 0x2009;
        return;
    }
    // Added in 64 bits, so a large offset plus length cannot wrap. An offset beyond the object
    // leaves end below it, and the loop then produces no bytes. When several of the faults below
    // are set, the last one decides.
    uint64_t end = std::min<uint64_t>(uint64_t(offset) + length, object->size);
    if (d.Has("past-end")) end = uint64_t(offset) + length;
    if (d.Has("oversize")) end = uint64_t(offset) + length + 1;
    if (d.Has("empty-chunk")) end = offset;
    // The value depends on the offset in the object, not in the chunk, so a misplaced chunk shows:
    // byte 10 of handle 1 is 311 & 0xFF = 55.
    for (uint64_t i = offset; i < end; ++i) d.data.push_back(uint8_t((i * 31 + handle) & 0xFF));
    // With "cut-at 1500" a request for 1000 bytes at 1000 is hit, as 1000 <= 1500 < 2000. The
    // whole read then fails, and none of its bytes are delivered.
    if (offset <= d.cutAt && d.cutAt < end) {
        d.cutAt = UINT32_MAX;
        d.failRead = true;
    }
}

// A silent camera: the step waits until the transaction is cancelled.
PtpiStatus WaitWhileStalled(FakeDevice& d, std::unique_lock<std::mutex>& guard) {
    // Waiting releases the mutex, which lets CancelTransaction on another thread set the flag. A
    // cancel that came earlier in the same transaction ends the wait at once.
    d.cancelled.wait(guard, [&] { return d.cancel; });
    return kCancelled;
}

PtpiStatus DevRelease(PtpiDev* dev) {
    Of(dev)->Log("release");
    delete Of(dev);
    return storage::kOk;
}

// Prepares the whole answer up front: WaitAck then reports its size, ReadData copies the bytes and
// GetRsp gives the response code. What the previous transaction left is reset first.
PtpiStatus SendCmd(PtpiDev* dev, const PtpiCommand* cmd) {
    FakeDevice& d = *Of(dev);
    std::lock_guard<std::mutex> guard(d.mutex);
    if (d.linkDown) return kIoError;
    d.command = *cmd;
    d.data.clear();
    d.failRead = false;
    d.response = 0x2001;
    d.cancel = false;
    uint16_t op = cmd->opCode;
    uint32_t count = ++d.opCounts[op];
    std::ostringstream line;
    // Logged before any scripted failure, so failed requests appear too, but not those made after
    // the link went down. Numbers are lowercase hex without padding, as in "op 0x101b 0x1 0x0
    // 0x400".
    line << std::hex << "op 0x" << op;
    for (uint32_t i = 0; i < cmd->paramCount && i < 5; ++i) line << " 0x" << cmd->params[i];
    d.Log(line.str());
    if (op == 0x9010) ++d.jobRequests;
    if (d.FailsAt("send")) return kIoError;
    // NTH counts requests of that one operation, from 1. Returning here leaves the data empty.
    for (const Respond& r : d.responds) {
        if (r.op == op && r.nth == count) {
            d.response = r.code;
            return storage::kOk;
        }
    }
    switch (op) {
        case 0x1001:
            d.data = DeviceInfo(d.Take("deviceinfo-short"));
            break;
        case 0x9010:
            d.data = TransferJob(d);
            break;
        case 0x101B:
            PartialObject(d, cmd->params[0], cmd->params[1], cmd->params[2]);
            break;
        default:
            break;
    }
    return storage::kOk;
}

PtpiStatus WriteData(PtpiDev*, const void*, uint64_t*) { return kFail; }

// An answer without bytes is announced as 0xFFFF0001, not as 0.
PtpiStatus WaitAck(PtpiDev* dev, uint32_t* size) {
    FakeDevice& d = *Of(dev);
    std::unique_lock<std::mutex> guard(d.mutex);
    if (d.linkDown) return kIoError;
    // jobRequests is at least 1 here, so a stallJob of 0 never matches.
    if (d.command.opCode == 0x9010 && (d.Has("stall-jobs") || d.jobRequests == d.stallJob))
        return WaitWhileStalled(d, guard);
    if (d.FailsAt("ack")) return kIoError;
    if (d.command.opCode == 0x1001 && d.Take("deviceinfo-huge")) {
        // Announces nearly 4 GiB and never sends it.
        d.stalled = true;
        *size = 0xFFFF0000;
        return storage::kOk;
    }
    *size = d.data.empty() ? 0xFFFF0001 : uint32_t(d.data.size());
    return storage::kOk;
}

PtpiStatus ReadData(PtpiDev* dev, void* buffer, uint64_t* size) {
    FakeDevice& d = *Of(dev);
    std::unique_lock<std::mutex> guard(d.mutex);
    if (d.stalled) return WaitWhileStalled(d, guard);
    if (d.FailsAt("read")) return kIoError;
    if (d.failRead) {
        // Unlike failRead, this is not reset by the next SendCmd: the device stays unreachable
        // until it is opened anew.
        d.linkDown = true;  // the link is cut in the middle of the data
        return kIoError;
    }
    // No read position is kept, so a second read in the same transaction would start again at the
    // first byte.
    uint64_t n = std::min<uint64_t>(*size, d.data.size());
    if (d.Has("short-read") && d.command.opCode == 0x101B) n /= 2;  // fewer bytes than announced
    std::memcpy(buffer, d.data.data(), n);
    *size = n;
    return storage::kOk;
}

PtpiStatus GetRsp(PtpiDev* dev, PtpiResponse* rsp) {
    FakeDevice& d = *Of(dev);
    std::unique_lock<std::mutex> guard(d.mutex);
    if (d.stalled) return WaitWhileStalled(d, guard);
    if (d.linkDown) return kIoError;
    if (d.FailsAt("rsp")) return kIoError;
    *rsp = PtpiResponse{};
    rsp->respCode = d.response;
    return storage::kOk;
}

PtpiStatus CancelTransaction(PtpiDev* dev, uint32_t) {
    FakeDevice& d = *Of(dev);
    {
        // Set under the mutex, so a waiter cannot miss it between testing the flag and going to
        // sleep.
        std::lock_guard<std::mutex> guard(d.mutex);
        d.cancel = true;
    }
    d.cancelled.notify_all();
    return storage::kOk;
}

PtpiStatus WaitEvent(PtpiDev*, PtpiEvent*) { return kFail; }
PtpiStatus AbortWait(PtpiDev*) { return kOk; }

// The entries are positional and must follow the order of PtpiDevVtbl.
const PtpiDevVtbl kDevTable = {nullptr,  DevRelease, SendCmd,           WriteData, WaitAck,
                               ReadData, GetRsp,     CancelTransaction, WaitEvent, AbortWait};

bool LoadScenario(FakeDevice& d, const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    d.requestsPath = path + ".requests";
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "object") {
            Object object;
            words >> object.handle >> object.size >> object.path >> object.date;
            object.path = Unescaped(object.path);
            if (object.date == "-") object.date.clear();
            d.objects.push_back(object);
        } else if (kind == "fault") {
            std::string name;
            words >> name;
            if (name == "respond") {
                Respond r;
                // OP and CODE are read as hex, with or without 0x, and NTH as decimal.
                words >> std::hex >> r.op >> r.code >> std::dec >> r.nth;
                d.responds.push_back(r);
            } else if (name == "cut-at") {
                words >> d.cutAt;
            } else if (name == "fail") {
                words >> d.failPhase;
                // Without a number the first 0x9010 is meant, also when an earlier fail line had
                // set another.
                if (!(words >> d.failNth)) d.failNth = 1;
            } else if (name == "stall-job") {
                words >> d.stallJob;
            } else {
                // An unknown name is stored as well and simply never matches.
                d.faults.push_back(name);
            }
        }
    }
    return true;
}

PtpiStatus TransportRelease(PtpiTransport* transport) {
    delete transport;
    return storage::kOk;
}

PtpiStatus SetDeviceCallback(PtpiTransport*, uint32_t, PtpiDeviceCallback, void*) { return kOk; }

PtpiStatus CreateDev(PtpiTransport*, const wchar_t* devicePath, uint32_t, PtpiDev** dev) {
    auto* device = new FakeDevice;
    device->dev.vtbl = &kDevTable;
    // The scenario is read anew at each open, so a reconnect starts with the first object,
    // counters at zero and used-up faults back in force.
    if (!LoadScenario(*device, Narrow(devicePath))) {
        delete device;
        return kNotExist;
    }
    device->Log("open");
    *dev = &device->dev;
    return storage::kOk;
}

PtpiStatus GetVersion(PtpiTransport*, uint32_t* version) {
    *version = 0x20004;
    return storage::kOk;
}

PtpiStatus GetGuid(PtpiTransport*, const wchar_t** guid) {
    *guid = L"{00000000-0000-0000-0000-000000000000}";
    return storage::kOk;
}

PtpiStatus ConnectDev(PtpiTransport*, const wchar_t*, uint32_t) { return kOk; }

const PtpiTransportVtbl kTransportTable = {nullptr,   TransportRelease, SetDeviceCallback,
                                           CreateDev, nullptr,          GetVersion,
                                           GetGuid,   nullptr,          ConnectDev};

}  // namespace

}  // namespace storage

// Exported under its plain C name even when other symbols are hidden. The caller owns the
// transport until its release entry deletes it.
extern "C" __attribute__((visibility("default"))) PtpiStatus PtpiCreateTransport(PtpiTransport** transport) {
    *transport = new PtpiTransport{&storage::kTransportTable};
    return storage::kOk;
}
