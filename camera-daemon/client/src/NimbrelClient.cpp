/*
 * Client side of the daemon's control protocol: a request connects, sends one message and turns
 * the reply into a return code or an allocated result. Lists go through ListDevices, which may ask
 * again on the same socket for the rest of a long list. Pairing, removing, enabling and disabling
 * go through DeviceRequest, Exchange and MapReply. The refresh listener breaks the one-shot
 * pattern: its socket and thread stay in globals under one mutex until it is stopped. Arrays and
 * paths handed out are allocated with calloc and go back through NimbrelFree.
 */
#include "Nimbrel/NimbrelClient.h"

#include "ClientSocket.h"

#include <orvel/mutex.h>
#include <orvel/unique_fd.h>

#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <thread>

namespace nimbrel {

namespace {

// Four bytes of entry length, then the flags byte at offset 4; the texts start at offset 8.
constexpr size_t kListEntryHeadSize = 8;
// A device request's identifier fits the daemon's 512-byte body bound.
constexpr size_t kMaxRequestIdChars = kNimbrelMaxDeviceRequestBody / 2 - 1;

// A list is asked for at most this many times; more than the daemon keeps.
constexpr int kMaxListReplies = 64;

// One list reply's entries, and where the rest begins when it could not hold all.
int ReadListReply(ClientSocket& socket, const std::vector<uint8_t>& request, uint32_t reply,
                  bool withVendorAndProduct, std::vector<NimbrelDeviceInfo>& parsed,
                  std::optional<uint32_t>& next) {
    uint8_t head[kNimbrelListHeadSize];
    if (!socket.SendAll(request) || !socket.ReadFull(head, sizeof head)) return kNimbrelNoResources;
    uint32_t total = ReadU32LE(head + 4);
    uint32_t count = ReadU32LE(head + 8);
    // These bounds must come before the subtraction below: a total under the head size would wrap
    // to a huge size, and the upper bound caps what a reply can make the client allocate.
    if (ReadU32LE(head) != reply || total < kNimbrelListHeadSize || total > kNimbrelMaxMessage)
        return kNimbrelNoResources;
    std::vector<uint8_t> entries(total - kNimbrelListHeadSize);
    if (count != 0 && entries.empty()) return kNimbrelNoResources;
    if (!entries.empty() && !socket.ReadFull(entries.data(), entries.size())) return kNimbrelNoResources;
    if (!ParseDeviceListEntries(entries.data(), entries.size(), count, withVendorAndProduct, parsed))
        return kNimbrelNoResources;
    // Parsing has already checked the entries, so this second walk ends right behind the last one,
    // where a marker for more may stand.
    next = ListReplyContinuation(entries.data(), entries.size(), count);
    return 0;
}

// Returns the number of cameras, 0 with a null array when there are none, or a failure code. A
// failed first reply fails the whole call; a failed later one only shortens the list.
int ListDevices(uint32_t request, uint32_t reply, bool withVendorAndProduct, NimbrelDeviceInfo** devices) {
    if (devices == nullptr) return kNimbrelNullArgument;
    *devices = nullptr;
    ClientSocket socket;
    if (!socket.IsOpen()) return kNimbrelNoResources;
    if (!socket.Connect()) return kNimbrelNoResources;
    std::vector<NimbrelDeviceInfo> parsed;
    std::optional<uint32_t> next;
    if (int rc = ReadListReply(socket, BuildMessage(request), reply, withVendorAndProduct, parsed, next);
        rc != 0)
        return rc;
    // The rest of a list one reply could not hold; the list may change
    // between replies, so a camera listed twice is kept once.
    for (int round = 1; next && round < kMaxListReplies; ++round) {
        // The follow-up's body is the start value, then 1 or 0 for the vendor and product texts,
        // four bytes each, low byte first. A start of 300 goes out as 2C 01 00 00.
        std::vector<uint8_t> body;
        for (uint32_t value : {*next, withVendorAndProduct ? 1u : 0u}) {
            for (int shift = 0; shift < 32; shift += 8) body.push_back(static_cast<uint8_t>(value >> shift));
        }
        std::vector<NimbrelDeviceInfo> more;
        std::optional<uint32_t> after;
        if (ReadListReply(socket, BuildMessage(NIMBREL_MSG_CODE_LIST_DEVICES_FROM, body), reply,
                          withVendorAndProduct, more, after) != 0)
            break;  // a daemon that cannot continue: what came so far
        for (const NimbrelDeviceInfo& device : more) {
            // The device ID alone decides, and the entry seen first wins. Since parsed grows
            // inside the loop, doubles within one follow-up reply are dropped as well.
            bool known = std::any_of(parsed.begin(), parsed.end(), [&](const NimbrelDeviceInfo& seen) {
                return std::wcscmp(seen.deviceId, device.deviceId) == 0;
            });
            if (!known) parsed.push_back(device);
        }
        // Only a larger start goes on. After 40, a reply that names 40 or 12 ends the loop, so a
        // daemon that repeats itself cannot keep the client asking.
        next = after && *after > *next ? after : std::nullopt;
    }
    if (parsed.empty()) return 0;
    // The caller keeps the array after parsed is gone and releases it with NimbrelFree, so it has
    // to come from the malloc family.
    auto* array = static_cast<NimbrelDeviceInfo*>(std::calloc(parsed.size(), sizeof(NimbrelDeviceInfo)));
    if (array == nullptr) return kNimbrelNoResources;
    std::memcpy(array, parsed.data(), parsed.size() * sizeof(NimbrelDeviceInfo));
    *devices = array;
    return static_cast<int>(parsed.size());
}

// Sends one message and reads an 8-byte reply; returns the reply's code or a failure.
int Exchange(const std::vector<uint8_t>& message, uint32_t* replyCode) {
    ClientSocket socket;
    if (!socket.IsOpen()) return kNimbrelNoResources;
    uint8_t reply[kNimbrelHeaderSize];
    // A reply of any other length is a protocol failure even if its code is a known one. replyCode
    // is left untouched on failure.
    if (!socket.Connect() || !socket.SendAll(message) || !socket.ReadFull(reply, sizeof reply) ||
        ReadU32LE(reply + 4) != kNimbrelHeaderSize)
        return kNimbrelProtocolFailure;
    *replyCode = ReadU32LE(reply);
    return 0;
}

// Maps a reply to a device request or an add request to a call result. Only
// the pair call knows "access denied" and "busy"; for the others they are
// replies it does not expect.
int MapReply(int rc, uint32_t reply, bool isPair) {
    // A failed exchange comes first: reply was not filled in then and still holds the caller's 0.
    if (rc != 0) return rc;
    switch (reply) {
        case NIMBREL_MSG_CODE_OK:
            return 0;
        case NIMBREL_MSG_CODE_NOT_FOUND:
            return -1;
        case NIMBREL_MSG_CODE_ACCESS_DENIED:
            return isPair ? -2 : kNimbrelProtocolFailure;
        case NIMBREL_MSG_CODE_BUSY:
            return isPair ? -3 : kNimbrelProtocolFailure;
        case NIMBREL_MSG_CODE_ERROR:
            return kNimbrelDaemonError;
        default:
            return kNimbrelProtocolFailure;
    }
}

// Null and overlong identifiers are refused in NimbrelSendDeviceRequest before a connection is
// made, and MapReply passes that failure on unchanged.
int DeviceRequest(const wchar_t* deviceId, uint32_t code) {
    uint32_t reply = 0;
    int rc = NimbrelSendDeviceRequest(deviceId, code, &reply);
    return MapReply(rc, reply, code == NIMBREL_MSG_CODE_PAIR);
}

// The one notice listener of the process.
orvel::Mutex g_listenerMutex;
// Doubles as the mark of a registered listener. It stays set when the thread ends by itself, so a
// stop is needed before the next start.
orvel::UniqueFd g_listenerSocket ORVEL_GUARDED_BY(g_listenerMutex);
std::thread g_listenerThread ORVEL_GUARDED_BY(g_listenerMutex);

// Borrows fd, which NimbrelStopRefreshListener closes after joining this thread. The callback runs
// on this thread too, so the next notice is not read until it returns.
void NimbrelRefreshThread(int fd, void (*callback)()) {
    uint8_t header[kNimbrelHeaderSize];
    std::vector<uint8_t> skipped;
    while (true) {
        size_t done = 0;
        // recv may deliver only part of a header, so bytes are gathered until all are there. A
        // result of zero, as after the shutdown in the stop call, or an error ends the thread.
        while (done < sizeof header) {
            ssize_t n = recv(fd, header + done, sizeof header - done, 0);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
        uint32_t length = ReadU32LE(header + 4);
        if (ReadU32LE(header) == NIMBREL_MSG_CODE_REFRESH && length == kNimbrelHeaderSize) {
            callback();
            continue;
        }
        // Anything else is passed over; a length that cannot be a message ends the listener.
        if (length < kNimbrelHeaderSize || length > kNimbrelMaxMessage) return;
        // The body is read away so that the next header starts at a message boundary. A length of
        // 20 leaves 12 bytes to skip, a length of 8 none.
        skipped.resize(length - kNimbrelHeaderSize);
        for (size_t got = 0; got < skipped.size();) {
            ssize_t n = recv(fd, skipped.data() + got, skipped.size() - got, 0);
            if (n <= 0) return;
            got += static_cast<size_t>(n);
        }
    }
}

}  // namespace

// Steps over count entries by their lengths and looks for the marker right behind them. With two
// entries of 40 and 60 bytes the marker is expected at offset 100 and the start of the rest at
// 104. A malformed entry or a missing marker means there is nothing to continue.
std::optional<uint32_t> ListReplyContinuation(const uint8_t* entries, size_t size, uint32_t count) {
    size_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - offset < kListEntryHeadSize) return std::nullopt;
        uint32_t length = ReadU32LE(entries + offset);
        // Checking each length against what is left keeps offset at or below size, so size -
        // offset cannot wrap.
        if (length < kListEntryHeadSize || length > size - offset) return std::nullopt;
        offset += length;
    }
    if (size - offset < kNimbrelListMoreSize || ReadU32LE(entries + offset) != kNimbrelListMoreMarker)
        return std::nullopt;
    return ReadU32LE(entries + offset + 4);
}

// On failure devices may hold the entries parsed before the bad one, so callers must go by the
// return value.
bool ParseDeviceListEntries(const uint8_t* entries, size_t size, uint32_t count, bool withVendorAndProduct,
                            std::vector<NimbrelDeviceInfo>& devices) {
    devices.clear();
    // Every entry takes at least its 8-byte head, which bounds the count.
    if (count > size / kListEntryHeadSize) return false;
    devices.reserve(count);
    size_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - offset < kListEntryHeadSize) return false;
        const uint8_t* entry = entries + offset;
        uint32_t length = ReadU32LE(entry);
        // The lower bound keeps pos from starting behind end; the upper one keeps the texts inside
        // the received bytes.
        if (length < kListEntryHeadSize || length > size - offset) return false;
        const uint8_t* end = entry + length;
        const uint8_t* pos = entry + kListEntryHeadSize;
        NimbrelDeviceInfo info{};
        uint8_t flags = entry[4];
        info.paired = (flags & kNimbrelFlagPaired) ? 1 : 0;
        info.plugged = (flags & kNimbrelFlagPlugged) ? 1 : 0;
        info.enabled = (flags & kNimbrelFlagEnabled) ? 1 : 0;
        // Without vendor and product in the reply these two stay empty and are stored as empty
        // fields.
        std::wstring name, id, path, vendor, product;
        // Each call moves pos behind the text it took, so this order is the order on the wire. A
        // text must end within its own entry.
        if (!TakeUTF16Text(end, pos, name) || !TakeUTF16Text(end, pos, id) || !TakeUTF16Text(end, pos, path))
            return false;
        if (withVendorAndProduct && (!TakeUTF16Text(end, pos, vendor) || !TakeUTF16Text(end, pos, product)))
            return false;
        StoreField(info.friendlyName, name);
        StoreField(info.deviceId, id);
        StoreField(info.devicePath, path);
        StoreField(info.vendorId, vendor);
        StoreField(info.productId, product);
        devices.push_back(info);
        // Moves on by the stated length, not by pos, so extra bytes after the last known text are
        // passed over.
        offset += length;
    }
    return true;
}

}  // namespace nimbrel

using namespace nimbrel;

// Request code, expected reply code and flag belong together: the flag decides whether two more
// texts are read from each entry.
int NimbrelListDevices(NimbrelDeviceInfo** devices) {
    return ListDevices(NIMBREL_MSG_CODE_LIST_DEVICES, NIMBREL_MSG_CODE_DEVICE_LIST, false, devices);
}

int NimbrelListDevices2(NimbrelDeviceInfo** devices) {
    return ListDevices(NIMBREL_MSG_CODE_LIST_DEVICES2, NIMBREL_MSG_CODE_DEVICE_LIST2, true, devices);
}

// Takes the results of the list calls and of NimbrelGetStartedDevice. Null is allowed, as free
// ignores it.
void NimbrelFree(void* pointer) { std::free(pointer); }

// Leaves the daemon's raw reply code in *replyCode; DeviceRequest is what maps it to a call
// result.
int NimbrelSendDeviceRequest(const wchar_t* deviceId, uint32_t code, uint32_t* replyCode) {
    if (deviceId == nullptr || replyCode == nullptr) return kNimbrelNullArgument;
    std::wstring id(deviceId);
    // At two bytes a character plus a two-byte terminator, 255 characters fill the 512 bytes
    // exactly; 256 are refused.
    if (id.size() > kMaxRequestIdChars) return kNimbrelProtocolFailure;
    std::vector<uint8_t> body;
    AppendUTF16Text(body, id);
    return Exchange(BuildMessage(code, body), replyCode);
}

int NimbrelPairDevice(const wchar_t* deviceId) { return DeviceRequest(deviceId, NIMBREL_MSG_CODE_PAIR); }

int NimbrelRemoveDevice(const wchar_t* deviceId) { return DeviceRequest(deviceId, NIMBREL_MSG_CODE_REMOVE); }

int NimbrelEnableDevice(const wchar_t* deviceId) { return DeviceRequest(deviceId, NIMBREL_MSG_CODE_ENABLE); }

int NimbrelDisableDevice(const wchar_t* deviceId) {
    return DeviceRequest(deviceId, NIMBREL_MSG_CODE_DISABLE);
}

int NimbrelAddPairedDevice(const NimbrelDeviceInfo* device) {
    if (device == nullptr) return kNimbrelNullArgument;
    std::vector<uint8_t> body;
    AppendU32LE(body, device->enabled);
    // At most 63 characters of each field are read, so a field without a terminator is not read
    // past its end. The order is that of the message, and devicePath is not sent.
    for (const auto* field : {device->friendlyName, device->deviceId, device->vendorId, device->productId})
        AppendUTF16Text(body, std::wstring(field, wcsnlen(field, 63)));
    uint32_t reply = 0;
    int rc = Exchange(BuildMessage(NIMBREL_MSG_CODE_ADD_PAIRED_DEVICE, body), &reply);
    return MapReply(rc, reply, false);
}

int NimbrelStartRefreshListener(void (*callback)()) {
    if (callback == nullptr) return kNimbrelNullArgument;
    orvel::MutexLock lock(g_listenerMutex);
    if (g_listenerSocket) return kNimbrelNoResources;  // one listener per process
    ClientSocket socket;
    if (!socket.IsOpen()) return kNimbrelNoResources;
    uint8_t reply[kNimbrelHeaderSize];
    if (!socket.Connect() || !socket.SendAll(BuildMessage(NIMBREL_MSG_CODE_NOTIFY_REFRESH)) ||
        !socket.ReadFull(reply, sizeof reply))
        return kNimbrelProtocolFailure;
    if (ReadU32LE(reply) != NIMBREL_MSG_CODE_OK || ReadU32LE(reply + 4) != kNimbrelHeaderSize)
        return kNimbrelDaemonError;
    // From here listener owns the descriptor and closes it if the thread cannot be started.
    orvel::UniqueFd listener(socket.Release());
    // Notices may be far apart: the listener waits without a time limit.
    timeval none{0, 0};
    setsockopt(listener.get(), SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    try {
        g_listenerThread = std::thread(NimbrelRefreshThread, listener.get(), callback);
    } catch (const std::system_error&) {
        return kNimbrelNoResources;
    }
    // Set last, so that a failed start leaves the global empty and another start can be tried.
    g_listenerSocket = std::move(listener);
    return 0;
}

int NimbrelStopRefreshListener() {
    orvel::MutexLock lock(g_listenerMutex);
    if (!g_listenerSocket) return kNimbrelDaemonError;
    // The order matters: shutdown wakes the thread from recv, join waits until it is done with the
    // descriptor, and only then is the descriptor closed, so its number cannot be reused under the
    // thread. A callback still running delays this call, which holds the mutex meanwhile.
    shutdown(g_listenerSocket.get(), SHUT_RDWR);
    g_listenerThread.join();
    g_listenerSocket.reset();
    return 0;
}

// On success the caller owns the path and releases it with NimbrelFree; on other results
// *devicePath stays null.
int NimbrelGetStartedDevice(wchar_t** devicePath) {
    if (devicePath == nullptr) return kNimbrelNullArgument;
    *devicePath = nullptr;
    ClientSocket socket;
    if (!socket.IsOpen()) return kNimbrelNoResources;
    uint8_t header[kNimbrelHeaderSize];
    if (!socket.Connect() || !socket.SendAll(BuildMessage(NIMBREL_MSG_CODE_GET_STARTED_DEVICE)) ||
        !socket.ReadFull(header, sizeof header))
        return kNimbrelProtocolFailure;
    uint32_t code = ReadU32LE(header);
    uint32_t total = ReadU32LE(header + 4);
    if (code == NIMBREL_MSG_CODE_NO_STARTED_DEVICE) return kNimbrelNoStartedDevice;
    // A total equal to the header size would carry no path and is refused. This also keeps the
    // body below from being empty.
    if (code != NIMBREL_MSG_CODE_STARTED_DEVICE || total <= kNimbrelHeaderSize || total > kNimbrelMaxMessage)
        return kNimbrelProtocolFailure;
    std::vector<uint8_t> body(total - kNimbrelHeaderSize);
    if (!socket.ReadFull(body.data(), body.size())) return kNimbrelProtocolFailure;
    size_t maxChars = body.size() / 2;
    // The extra element is the room GetUTF16LE needs for its terminator: a 20-byte body gives up
    // to 10 characters and an array of 11.
    auto* path = static_cast<wchar_t*>(std::calloc(maxChars + 1, sizeof(wchar_t)));
    if (path == nullptr) return kNimbrelNoResources;
    GetUTF16LE(path, body.data(), maxChars);
    *devicePath = path;
    return 0;
}
