// PTP/IP packets (ISO 15740 over TCP): framing, encoding and checked decoding.
//
// Every packet is a little-endian header { u32 length (header included),
// u32 type } followed by the type's payload. Shared by the transport (the
// initiator) and the camera simulator (the responder); both sides use the same
// checks, so anything one side sends the other side can read.
//
// Reading: either feed bytes into a PacketReader (buffers one packet at a
// time), or read the 8 header bytes yourself, call checkHeader(), then read
// the payload. Decode a Packet with the decode() overload of its type. Every
// length and range is checked: a bad packet gives an Error, never an overrun.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ptpip {

constexpr uint16_t kDefaultPort = 15740;
constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kProtocolVersion = 0x00010000;  // PTP/IP 1.0

// Largest packets a reader accepts. Data and End Data carry object bytes and
// may be streamed by the reader's owner; every other packet is small.
constexpr uint32_t kMaxControlPacket = 64 * 1024;
constexpr uint32_t kMaxDataPacket = 64 * 1024 * 1024;

enum class PacketType : uint32_t {
    InitCommandRequest = 1,
    InitCommandAck = 2,
    InitEventRequest = 3,
    InitEventAck = 4,
    InitFail = 5,
    OperationRequest = 6,
    OperationResponse = 7,
    Event = 8,
    StartData = 9,
    Data = 10,
    Cancel = 11,
    EndData = 12,
    ProbeRequest = 13,
    ProbeResponse = 14,
};

// Init Fail reasons.
enum : uint32_t {
    kFailRejectedInitiator = 1,
    kFailBusy = 2,
    kFailUnspecified = 3,
};

// Data phase of an Operation Request.
enum : uint32_t {
    kDataPhaseNoneOrIn = 1,
    kDataPhaseOut = 2,
    kDataPhaseUnknown = 3,
};

// Start Data total length when the sender does not know it.
constexpr uint64_t kUnknownDataLength = 0xFFFFFFFFFFFFFFFFull;

enum class Error {
    None,
    LengthBelowHeader,  // header length < 8
    LengthOverCap,      // header length beyond the reader's cap for that type
    UnknownType,
    BadPayload,  // payload size does not fit the type, or too many parameters
    BadText,     // a name without its terminator
};
const char* errorName(Error error);

// A GUID in its 16-byte form: first group a little-endian u32, second and
// third little-endian u16s, last eight bytes in text order.
using Guid = std::array<uint8_t, 16>;
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string guidToText(const Guid& guid);
// Accepts exactly the braced form above, digits in either case.
std::optional<Guid> guidFromText(std::string_view text);

struct Header {
    uint32_t length = 0;  // header included
    PacketType type{};
};
// Checks an 8-byte header: known type, length from 8 up to the type's cap.
Error checkHeader(std::span<const uint8_t, kHeaderSize> bytes, Header& out,
                  uint32_t maxControl = kMaxControlPacket, uint32_t maxData = kMaxDataPacket);

struct Packet {
    PacketType type{};
    std::vector<uint8_t> payload;  // the bytes after the header
};

// Splits a byte stream into packets. After an error the stream is unusable.
class PacketReader {
public:
    explicit PacketReader(uint32_t maxControl = kMaxControlPacket, uint32_t maxData = kMaxDataPacket);
    void append(std::span<const uint8_t> bytes);
    // True with a packet in `out`; false when more bytes are needed or on an
    // error (see error()).
    bool next(Packet& out);
    Error error() const { return error_; }

private:
    uint32_t maxControl_, maxData_;
    std::vector<uint8_t> buffer_;
    Error error_ = Error::None;
};

// ---- Payloads. Names travel as UTF-16LE with a terminator; here UTF-8. ----

struct InitCommandRequest {
    Guid guid{};
    std::string name;
    uint32_t version = kProtocolVersion;
};
struct InitCommandAck {
    uint32_t connection = 0;  // the number Init Event Request repeats
    Guid guid{};
    std::string name;
    uint32_t version = kProtocolVersion;
};
struct InitEventRequest {
    uint32_t connection = 0;
};
struct InitFail {
    uint32_t reason = kFailUnspecified;
};
struct OperationRequest {
    uint32_t dataPhase = kDataPhaseNoneOrIn;
    uint16_t code = 0;
    uint32_t transaction = 0;
    std::vector<uint32_t> params;  // at most 5
};
struct OperationResponse {
    uint16_t code = 0;
    uint32_t transaction = 0;
    std::vector<uint32_t> params;  // at most 5
};
struct Event {
    uint16_t code = 0;
    uint32_t transaction = 0;
    std::vector<uint32_t> params;  // at most 3
};
struct StartData {
    uint32_t transaction = 0;
    uint64_t totalLength = 0;  // or kUnknownDataLength
};
// Data (last == false) and End Data (last == true).
struct DataChunk {
    uint32_t transaction = 0;
    bool last = false;
    std::span<const uint8_t> bytes;  // points into the decoded Packet
};
struct Cancel {
    uint32_t transaction = 0;
};

constexpr size_t kMaxOperationParams = 5;
constexpr size_t kMaxEventParams = 3;

// Whole packets, header included. Parameters beyond the maximum are dropped.
std::vector<uint8_t> encode(const InitCommandRequest& p);
std::vector<uint8_t> encode(const InitCommandAck& p);
std::vector<uint8_t> encode(const InitEventRequest& p);
std::vector<uint8_t> encode(const InitFail& p);
std::vector<uint8_t> encode(const OperationRequest& p);
std::vector<uint8_t> encode(const OperationResponse& p);
std::vector<uint8_t> encode(const Event& p);
std::vector<uint8_t> encode(const StartData& p);
std::vector<uint8_t> encode(const DataChunk& p);
std::vector<uint8_t> encode(const Cancel& p);
// Init Event Ack, Probe Request, Probe Response: a bare header.
std::vector<uint8_t> encodeEmpty(PacketType type);

// The 12 bytes that precede a Data/End Data payload of `payloadSize` bytes,
// for writing large payloads without copying them. Sizes that would not fit
// the u32 length are the caller's to avoid (split the data).
std::array<uint8_t, 12> encodeDataHeader(uint32_t transaction, uint32_t payloadSize, bool last);

// Decoding checks that the packet has the right type and an exact payload.
Error decode(const Packet& in, InitCommandRequest& out);
Error decode(const Packet& in, InitCommandAck& out);
Error decode(const Packet& in, InitEventRequest& out);
Error decode(const Packet& in, InitFail& out);
Error decode(const Packet& in, OperationRequest& out);
Error decode(const Packet& in, OperationResponse& out);
Error decode(const Packet& in, Event& out);
Error decode(const Packet& in, StartData& out);
Error decode(const Packet& in, DataChunk& out);
Error decode(const Packet& in, Cancel& out);

// UTF-8 <-> UTF-16 for names; malformed sequences become U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);

}  // namespace ptpip
