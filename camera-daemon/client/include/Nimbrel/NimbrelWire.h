// Wire format of Nimbrel's loopback control protocol: message codes, the
// header, the device record handed to clients and the byte helpers that the
// daemon and its clients share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum NimbrelMsgCode : uint32_t {
    NIMBREL_MSG_CODE_LIST_DEVICES = 0,
    NIMBREL_MSG_CODE_DEVICE_LIST = 1,
    NIMBREL_MSG_CODE_PAIR = 2,
    NIMBREL_MSG_CODE_REMOVE = 3,
    NIMBREL_MSG_CODE_ENABLE = 4,
    NIMBREL_MSG_CODE_DISABLE = 5,
    NIMBREL_MSG_CODE_GET_STARTED_DEVICE = 6,
    NIMBREL_MSG_CODE_QUIT = 7,
    NIMBREL_MSG_CODE_NOTIFY_REFRESH = 8,
    NIMBREL_MSG_CODE_OK = 9,
    NIMBREL_MSG_CODE_NOT_FOUND = 10,
    NIMBREL_MSG_CODE_ACCESS_DENIED = 11,
    NIMBREL_MSG_CODE_BUSY = 12,
    NIMBREL_MSG_CODE_ERROR = 13,
    NIMBREL_MSG_CODE_STARTED_DEVICE = 14,
    NIMBREL_MSG_CODE_NO_STARTED_DEVICE = 15,
    NIMBREL_MSG_CODE_REFRESH = 16,
    NIMBREL_MSG_CODE_LIST_DEVICES2 = 17,
    NIMBREL_MSG_CODE_DEVICE_LIST2 = 18,
    NIMBREL_MSG_CODE_ADD_PAIRED_DEVICE = 19,
    // The rest of a list that one reply could not hold: body u32 index of the
    // first entry wanted, u32 0 for reply 1 or 1 for reply 18.
    NIMBREL_MSG_CODE_LIST_DEVICES_FROM = 20,
};

constexpr size_t kNimbrelHeaderSize = 8;
// Writers carry lengths in 16 bits, so no message is longer than this.
constexpr size_t kNimbrelMaxMessage = 0xFFFF;
// A device request's body (the identifier) may not exceed this.
constexpr size_t kNimbrelMaxDeviceRequestBody = 512;
// Body bounds of the add-paired-device request.
constexpr size_t kNimbrelMinAddBody = 1;
constexpr size_t kNimbrelMaxAddBody = 1024;

// A list reply's head: the header and the count of the entries that follow.
constexpr size_t kNimbrelListHeadSize = 12;
// A list reply that leaves entries out says so after its counted entries
// (where readers of the counted entries look no further): this marker ("MORE")
// and the index of the first entry left out.
constexpr uint32_t kNimbrelListMoreMarker = 0x45524F4D;
constexpr size_t kNimbrelListMoreSize = 8;
constexpr size_t kNimbrelListFromBody = 8;

// Flags of a device-list entry.
constexpr uint8_t kNimbrelFlagPaired = 1;
constexpr uint8_t kNimbrelFlagPlugged = 2;
constexpr uint8_t kNimbrelFlagEnabled = 4;

struct NimbrelMsgHeader {
    uint32_t code;
    uint32_t totalLength;
};

// What the list calls return and NimbrelAddPairedDevice takes: each text at
// most 63 characters and always terminated.
struct NimbrelDeviceInfo {
    wchar_t friendlyName[64];
    wchar_t deviceId[64];
    wchar_t devicePath[64];
    wchar_t vendorId[64];
    wchar_t productId[64];
    uint32_t paired;
    uint32_t plugged;
    uint32_t enabled;
};
static_assert(sizeof(NimbrelDeviceInfo) == 1292);

// The protocol's byte and text helpers, shared by the daemon and its client calls.
namespace nimbrel {

uint16_t ReadU16LE(const uint8_t* p);
uint32_t ReadU32LE(const uint8_t* p);
void WriteU16LE(uint8_t* p, uint32_t value);
// Writes the value's low 16 bits; the upper two bytes are always zero.
void WriteU32LE(uint8_t* p, uint32_t value);
// Writes at most n characters as UTF-16LE and always a terminator after them
// (the destination holds 2 * (n + 1) bytes). Returns the bytes written.
size_t PutUTF16LE(uint8_t* dest, const wchar_t* text, size_t n);
// Reads at most n characters of UTF-16LE into dest and always terminates it
// (dest holds n + 1 characters). Stops at a zero unit.
void GetUTF16LE(wchar_t* dest, const uint8_t* src, size_t n);
uint32_t MaxU32(uint32_t a, uint32_t b);

// Decodes one UTF-16LE text that starts at `pos` inside [begin, end): the
// terminator must lie inside the range. On success stores the text, moves
// `pos` behind the terminator and returns true.
bool TakeUTF16Text(const uint8_t* end, const uint8_t*& pos, std::wstring& text);
// Appends a text as UTF-16LE units (low 16 bits of each character) and its terminator.
void AppendUTF16Text(std::vector<uint8_t>& out, const std::wstring& text);
// Appends a 32-bit value as WriteU32LE writes it.
void AppendU32LE(std::vector<uint8_t>& out, uint32_t value);
// Copies at most 63 characters into a record field and terminates it.
void StoreField(wchar_t (&field)[64], const std::wstring& text);

// A whole message: header (code, total length) and body. The body must leave
// the total length at or below kNimbrelMaxMessage.
std::vector<uint8_t> BuildMessage(uint32_t code, const std::vector<uint8_t>& body = {});

// Sends every byte on a stream socket (never raising SIGPIPE); false when the
// peer is gone or, with MSG_DONTWAIT among the flags, when it would block.
bool SendAllBytes(int fd, const uint8_t* data, size_t size, int flags = 0);

}  // namespace nimbrel
