// Encoding and checked decoding of PTP/IP packet payloads.
#include "Ptpsock/PtpipPacket.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ptpip {
namespace {

// Turns the payload structs into whole PTP/IP packets and reads them back with bounds checks. On
// the way out, an encode() overload chains Writer calls in wire order, and done() fills in the
// length once the size is known. On the way in, checkHeader() vets the eight header bytes, then
// decode() compares the packet type and walks the payload with a Reader. Field order exists only
// in these call chains, so an encode() and its decode() must change together. Nothing is shared
// between calls; Writer and Reader live for one packet.
class Writer {
public:
    // The length goes in as 0 to reserve its four bytes; done() overwrites it.
    explicit Writer(PacketType type) { u32(0), u32(uint32_t(type)); }
    Writer& u16(uint16_t v) { return bytes(&v, 2); }
    Writer& u32(uint32_t v) { return bytes(&v, 4); }
    Writer& u64(uint64_t v) { return bytes(&v, 8); }
    Writer& guid(const Guid& g) { return bytes(g.data(), g.size()); }
    // Values past max are dropped without an error: seven parameters with max 5 put 20 bytes on
    // the wire. No count is written, so params must come last in a packet.
    Writer& params(const std::vector<uint32_t>& ps, size_t max) {
        for (size_t i = 0; i < std::min(ps.size(), max); ++i) u32(ps[i]);
        return *this;
    }
    // The terminator is written even for empty text, which gives two bytes; "AB" takes six.
    Writer& name(std::string_view text) {
        for (char16_t c : utf16FromUtf8(text)) u16(c);
        return u16(0);
    }
    Writer& bytes(const void* p, size_t n) {
        // Little-endian host assumed (checked below); copy as is.
        if (n == 0) return *this;
        // The old size is kept as an offset, not a pointer, because resize() may move the buffer.
        size_t old = out_.size();
        out_.resize(old + n);
        std::memcpy(out_.data() + old, p, n);
        return *this;
    }
    // Call it once and last: the buffer is moved out, which a plain return of a member would not
    // do, and the Writer is left without its packet.
    std::vector<uint8_t> done() {
        auto length = uint32_t(out_.size());
        std::memcpy(out_.data(), &length, 4);
        return std::move(out_);
    }

private:
    std::vector<uint8_t> out_;
};

static_assert(std::endian::native == std::endian::little, "the codec copies little-endian values");

// Reads front to back over bytes it does not own, so the input must outlive it. pos_ never passes
// the end, which keeps left() from wrapping.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}
    size_t left() const { return in_.size() - pos_; }
    bool u16(uint16_t& v) { return take(&v, 2); }
    bool u32(uint32_t& v) { return take(&v, 4); }
    bool u64(uint64_t& v) { return take(&v, 8); }
    bool guid(Guid& g) { return take(g.data(), g.size()); }
    // The rest holds up to `max` u32 parameters, nothing else.
    bool params(std::vector<uint32_t>& out, size_t max) {
        // The count follows from the size: 12 bytes left mean three parameters, none left means an
        // empty list, and 10 are refused. The check comes before resize(), so input cannot force a
        // large allocation.
        if (left() % 4 != 0 || left() / 4 > max) return false;
        out.resize(left() / 4);
        // These reads cannot fail, as the size was checked above; together they use up the
        // payload.
        for (auto& p : out) u32(p);
        return true;
    }
    // A terminated UTF-16LE name.
    Error name(std::string& out) {
        std::u16string text;
        for (;;) {
            uint16_t c;
            // Also the way out for a single odd byte at the end. The caller's string is still
            // untouched here.
            if (!u16(c)) return Error::BadText;
            if (c == 0) break;
            text += char16_t(c);
        }
        out = utf8FromUtf16(text);
        return Error::None;
    }
    // A view, not a copy, and the position does not move.
    std::span<const uint8_t> rest() { return in_.subspan(pos_); }

private:
    // All or nothing: a short read changes neither the target nor the position.
    bool take(void* p, size_t n) {
        if (left() < n) return false;
        // Copied rather than cast, since fields may be unaligned: the transaction of an Operation
        // Request starts at payload offset 6.
        std::memcpy(p, in_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
};

Error expect(const Packet& in, PacketType type) { return in.type == type ? Error::None : Error::UnknownType; }

// The reader comes by reference, so left() is taken after the read that produced ok. Trailing
// bytes are refused just like missing ones.
Error fixed(bool ok, const Reader& r) { return ok && r.left() == 0 ? Error::None : Error::BadPayload; }

}  // namespace

const char* errorName(Error error) {
    switch (error) {
        case Error::None:
            return "no error";
        case Error::LengthBelowHeader:
            return "packet length below its header";
        case Error::LengthOverCap:
            return "packet length beyond the limit";
        case Error::UnknownType:
            return "unknown or unexpected packet type";
        case Error::BadPayload:
            return "payload does not fit its packet type";
        case Error::BadText:
            return "name without its terminator";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "unknown error";
}

Error checkHeader(std::span<const uint8_t, kHeaderSize> bytes, Header& out, uint32_t maxControl,
                  uint32_t maxData) {
    uint32_t length, type;
    std::memcpy(&length, bytes.data(), 4);
    std::memcpy(&type, bytes.data() + 4, 4);
    // Callers subtract the header size from the length, which would wrap for anything smaller.
    if (length < kHeaderSize) return Error::LengthBelowHeader;
    // A range test is enough because the enumerators run from 1 to 14 without gaps.
    if (type < uint32_t(PacketType::InitCommandRequest) || type > uint32_t(PacketType::ProbeResponse))
        return Error::UnknownType;
    bool data = type == uint32_t(PacketType::Data) || type == uint32_t(PacketType::EndData);
    // The type has to be known before its cap can be chosen. With the default caps a length of
    // 100000 passes for Data but not for Event, whose limit is 65536.
    if (length > (data ? maxData : maxControl)) return Error::LengthOverCap;
    // Written only on success; after an error the caller's header keeps its old value.
    out = {length, PacketType(type)};
    return Error::None;
}

std::vector<uint8_t> encode(const InitCommandRequest& p) {
    return Writer(PacketType::InitCommandRequest).guid(p.guid).name(p.name).u32(p.version).done();
}
std::vector<uint8_t> encode(const InitCommandAck& p) {
    return Writer(PacketType::InitCommandAck)
        .u32(p.connection)
        .guid(p.guid)
        .name(p.name)
        .u32(p.version)
        .done();
}
std::vector<uint8_t> encode(const InitEventRequest& p) {
    return Writer(PacketType::InitEventRequest).u32(p.connection).done();
}
std::vector<uint8_t> encode(const InitFail& p) { return Writer(PacketType::InitFail).u32(p.reason).done(); }
std::vector<uint8_t> encode(const OperationRequest& p) {
    return Writer(PacketType::OperationRequest)
        .u32(p.dataPhase)
        .u16(p.code)
        .u32(p.transaction)
        .params(p.params, kMaxOperationParams)
        .done();
}
std::vector<uint8_t> encode(const OperationResponse& p) {
    return Writer(PacketType::OperationResponse)
        .u16(p.code)
        .u32(p.transaction)
        .params(p.params, kMaxOperationParams)
        .done();
}
std::vector<uint8_t> encode(const Event& p) {
    return Writer(PacketType::Event).u16(p.code).u32(p.transaction).params(p.params, kMaxEventParams).done();
}
std::vector<uint8_t> encode(const StartData& p) {
    return Writer(PacketType::StartData).u32(p.transaction).u64(p.totalLength).done();
}
std::vector<uint8_t> encode(const DataChunk& p) {
    // The last flag is not a field on the wire; it travels as the choice of packet type.
    return Writer(p.last ? PacketType::EndData : PacketType::Data)
        .u32(p.transaction)
        .bytes(p.bytes.data(), p.bytes.size())
        .done();
}
std::vector<uint8_t> encode(const Cancel& p) { return Writer(PacketType::Cancel).u32(p.transaction).done(); }
std::vector<uint8_t> encodeEmpty(PacketType type) { return Writer(type).done(); }

std::array<uint8_t, 12> encodeDataHeader(uint32_t transaction, uint32_t payloadSize, bool last) {
    std::array<uint8_t, 12> out;
    // The length counts the 8-byte header and the 4-byte transaction too: a payload of 524288
    // bytes gives 524300.
    uint32_t words[3] = {12 + payloadSize, uint32_t(last ? PacketType::EndData : PacketType::Data),
                         transaction};
    std::memcpy(out.data(), words, sizeof words);
    return out;
}

// Fields are stored as they are read, so after an error the output may be partly filled. The
// smallest valid payload is 22 bytes: GUID 16, empty name 2, version 4.
Error decode(const Packet& in, InitCommandRequest& out) {
    if (auto e = expect(in, PacketType::InitCommandRequest); e != Error::None) return e;
    Reader r(in.payload);
    if (!r.guid(out.guid)) return Error::BadPayload;
    if (auto e = r.name(out.name); e != Error::None) return e;
    return fixed(r.u32(out.version), r);
}
Error decode(const Packet& in, InitCommandAck& out) {
    if (auto e = expect(in, PacketType::InitCommandAck); e != Error::None) return e;
    Reader r(in.payload);
    if (!r.u32(out.connection) || !r.guid(out.guid)) return Error::BadPayload;
    if (auto e = r.name(out.name); e != Error::None) return e;
    return fixed(r.u32(out.version), r);
}
Error decode(const Packet& in, InitEventRequest& out) {
    if (auto e = expect(in, PacketType::InitEventRequest); e != Error::None) return e;
    Reader r(in.payload);
    return fixed(r.u32(out.connection), r);
}
Error decode(const Packet& in, InitFail& out) {
    if (auto e = expect(in, PacketType::InitFail); e != Error::None) return e;
    Reader r(in.payload);
    return fixed(r.u32(out.reason), r);
}
Error decode(const Packet& in, OperationRequest& out) {
    if (auto e = expect(in, PacketType::OperationRequest); e != Error::None) return e;
    Reader r(in.payload);
    // The && chain fixes the reading order and stops at the first short field. No separate check
    // for leftovers is needed, as params() accepts only a remainder it uses up.
    bool ok = r.u32(out.dataPhase) && r.u16(out.code) && r.u32(out.transaction) &&
              r.params(out.params, kMaxOperationParams);
    return ok ? Error::None : Error::BadPayload;
}
Error decode(const Packet& in, OperationResponse& out) {
    if (auto e = expect(in, PacketType::OperationResponse); e != Error::None) return e;
    Reader r(in.payload);
    bool ok = r.u16(out.code) && r.u32(out.transaction) && r.params(out.params, kMaxOperationParams);
    return ok ? Error::None : Error::BadPayload;
}
Error decode(const Packet& in, Event& out) {
    if (auto e = expect(in, PacketType::Event); e != Error::None) return e;
    Reader r(in.payload);
    bool ok = r.u16(out.code) && r.u32(out.transaction) && r.params(out.params, kMaxEventParams);
    return ok ? Error::None : Error::BadPayload;
}
Error decode(const Packet& in, StartData& out) {
    if (auto e = expect(in, PacketType::StartData); e != Error::None) return e;
    Reader r(in.payload);
    // Exactly 12 bytes are accepted, 4 for the transaction and 8 for the total.
    return fixed(r.u32(out.transaction) && r.u64(out.totalLength), r);
}
Error decode(const Packet& in, DataChunk& out) {
    if (in.type != PacketType::Data && in.type != PacketType::EndData) return Error::UnknownType;
    Reader r(in.payload);
    if (!r.u32(out.transaction)) return Error::BadPayload;
    out.last = in.type == PacketType::EndData;
    // Points into the packet's payload, so it is valid only while that vector lives unchanged. An
    // empty chunk is accepted.
    out.bytes = r.rest();
    return Error::None;
}
Error decode(const Packet& in, Cancel& out) {
    if (auto e = expect(in, PacketType::Cancel); e != Error::None) return e;
    Reader r(in.payload);
    return fixed(r.u32(out.transaction), r);
}

}  // namespace ptpip
