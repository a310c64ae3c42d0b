/*
 * Checks the PTP/IP packet code in both directions. Literal bytes fix the wire layout, round trips
 * through encode, PacketReader and decode show that the two sides agree, and tables of malformed
 * input fix which error is reported. Framing and content are judged apart: PacketReader checks the
 * length and type in the eight-byte header, decode checks the payload, so the payload table builds
 * its Packets by hand. The last cases cover broken text and the text form of a GUID.
 */
#include "Ptpsock/PtpipPacket.h"

#include <gtest/gtest.h>

using namespace ptpip;

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    return std::vector<uint8_t>(list.begin(), list.end());
}

// Reads exactly one packet from `wire`, feeding it one byte at a time.
Packet readOne(const std::vector<uint8_t>& wire) {
    PacketReader reader;
    Packet packet;
    for (size_t i = 0; i < wire.size(); ++i) {
        // The reader must ask for more at every length short of the whole packet, a partial header
        // included. EXPECT is used because a failing ASSERT returns without a value, which a
        // function returning a Packet can't do.
        EXPECT_FALSE(reader.next(packet)) << "packet complete before byte " << i;
        reader.append({&wire[i], 1});
    }
    EXPECT_TRUE(reader.next(packet)) << errorName(reader.error());
    return packet;
}

}  // namespace

// The length counts the header too: 8 for the header, 4 for the data phase, 2 for the code, 4 for
// the transaction and 2 * 4 for the parameters make 26.
TEST(PtpipPacket, OperationRequestHasTheStandardWireForm) {
    auto wire = encode(OperationRequest{kDataPhaseOut, 0x100C, 0x01020304, {0x11, 0x22}});
    EXPECT_EQ(wire, bytes({26,   0, 0, 0, 6, 0,    0, 0, 2, 0,    0, 0, 0x0C,
                           0x10, 4, 3, 2, 1, 0x11, 0, 0, 0, 0x22, 0, 0, 0}));
}

// The 34 bytes are 8 of header, 16 of GUID, 6 for "pc" with its terminator in UTF-16, and 4 of
// version. The version's bytes 0, 0, 1, 0 are 0x00010000.
TEST(PtpipPacket, InitCommandRequestCarriesGuidUtf16NameAndVersion) {
    Guid guid{};
    for (int i = 0; i < 16; ++i) guid[i] = uint8_t(i);
    auto wire = encode(InitCommandRequest{guid, "pc", kProtocolVersion});
    std::vector<uint8_t> expected = bytes({34, 0, 0, 0, 1, 0, 0, 0});
    expected.insert(expected.end(), guid.begin(), guid.end());
    for (int b : std::initializer_list<int>{'p', 0, 'c', 0, 0, 0, 0, 0, 1, 0}) expected.push_back(uint8_t(b));
    EXPECT_EQ(wire, expected);
}

TEST(PtpipPacket, EveryPacketReadsBackAsWritten) {
    Guid guid{};
    guid[0] = 0xAB;
    guid[15] = 0xCD;
    const std::string name = "Kamera \xC3\xA9\xF0\x9F\x93\xB7";  // BMP and beyond

    InitCommandRequest icr;
    // This version differs from kProtocolVersion, so decode must hand over what was sent and leave
    // it to the caller to accept or refuse it.
    ASSERT_EQ(decode(readOne(encode(InitCommandRequest{guid, name, 0x10001})), icr), Error::None);
    EXPECT_EQ(icr.guid, guid);
    EXPECT_EQ(icr.name, name);
    EXPECT_EQ(icr.version, 0x10001u);

    InitCommandAck ack;
    ASSERT_EQ(decode(readOne(encode(InitCommandAck{7, guid, name, kProtocolVersion})), ack), Error::None);
    EXPECT_EQ(ack.connection, 7u);
    EXPECT_EQ(ack.guid, guid);
    EXPECT_EQ(ack.name, name);

    InitEventRequest ier;
    ASSERT_EQ(decode(readOne(encode(InitEventRequest{7})), ier), Error::None);
    EXPECT_EQ(ier.connection, 7u);

    InitFail fail;
    ASSERT_EQ(decode(readOne(encode(InitFail{kFailBusy})), fail), Error::None);
    EXPECT_EQ(fail.reason, kFailBusy);

    OperationRequest req;
    ASSERT_EQ(decode(readOne(encode(OperationRequest{kDataPhaseNoneOrIn, 0x9010, 5, {1, 2, 3, 4, 5}})), req),
              Error::None);
    EXPECT_EQ(req.code, 0x9010);
    EXPECT_EQ(req.transaction, 5u);
    EXPECT_EQ(req.params, (std::vector<uint32_t>{1, 2, 3, 4, 5}));

    OperationResponse rsp;
    ASSERT_EQ(decode(readOne(encode(OperationResponse{0x2001, 5, {}})), rsp), Error::None);
    EXPECT_EQ(rsp.code, 0x2001);
    EXPECT_TRUE(rsp.params.empty());

    Event ev;
    // The fourth parameter is dropped while encoding: decode refuses an event that carries four,
    // as the malformed payloads below show.
    ASSERT_EQ(decode(readOne(encode(Event{0x4002, 0xFFFFFFFF, {9, 8, 7, 6}})), ev), Error::None);
    EXPECT_EQ(ev.params, (std::vector<uint32_t>{9, 8, 7})) << "events carry three parameters at most";

    StartData sd;
    // 2^32 is the first total that doesn't fit in 32 bits, so it would come back as 0 if the field
    // were cut to four bytes.
    ASSERT_EQ(decode(readOne(encode(StartData{5, 0x100000000ull})), sd), Error::None);
    EXPECT_EQ(sd.totalLength, 0x100000000ull);

    const uint8_t payload[] = {1, 2, 3};
    auto dataWire = encode(DataChunk{5, true, payload});
    // The header takes the payload's length, 3, not the packet's. It must match the start of the
    // full encoding byte for byte, so that a sender can write the header and the data separately.
    auto header = encodeDataHeader(5, 3, true);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), dataWire.begin()));
    // The packet needs a name because the decoded chunk's bytes are a view into its payload; a
    // temporary would be gone before they are compared.
    Packet dataPacket = readOne(dataWire);
    DataChunk chunk;
    ASSERT_EQ(decode(dataPacket, chunk), Error::None);
    EXPECT_TRUE(chunk.last);
    EXPECT_EQ(std::vector<uint8_t>(chunk.bytes.begin(), chunk.bytes.end()), bytes({1, 2, 3}));

    Cancel cancel;
    ASSERT_EQ(decode(readOne(encode(Cancel{5})), cancel), Error::None);
    EXPECT_EQ(cancel.transaction, 5u);

    for (auto type : {PacketType::InitEventAck, PacketType::ProbeRequest, PacketType::ProbeResponse}) {
        Packet p = readOne(encodeEmpty(type));
        EXPECT_EQ(p.type, type);
        EXPECT_TRUE(p.payload.empty());
    }
}

TEST(PtpipPacket, ReaderSplitsAStreamOfSeveralPackets) {
    auto a = encode(Cancel{1});
    auto b = encodeEmpty(PacketType::ProbeRequest);
    auto c = encode(Cancel{3});
    std::vector<uint8_t> stream;
    for (auto* part : {&a, &b, &c}) stream.insert(stream.end(), part->begin(), part->end());
    PacketReader reader;
    // The packets take 12, 8 and 12 bytes, so 30 of the 32 go in first: two whole packets and ten
    // bytes of the third.
    reader.append({stream.data(), stream.size() - 2});  // the last packet still incomplete
    Packet p;
    ASSERT_TRUE(reader.next(p));
    EXPECT_EQ(p.type, PacketType::Cancel);
    ASSERT_TRUE(reader.next(p));
    EXPECT_EQ(p.type, PacketType::ProbeRequest);
    EXPECT_FALSE(reader.next(p));
    // next() returns false both when bytes are missing and when the stream has failed; error()
    // tells the two apart.
    EXPECT_EQ(reader.error(), Error::None);
    reader.append({stream.data() + stream.size() - 2, 2});
    ASSERT_TRUE(reader.next(p));
    Cancel cancel;
    ASSERT_EQ(decode(p, cancel), Error::None);
    EXPECT_EQ(cancel.transaction, 3u);
}

// Every row is a bare eight-byte header, so the refusal comes before any payload has arrived and
// an absurd length is never waited for. A refused header also leaves no way to tell where the next
// packet would start, hence the lasting failure.
TEST(PtpipPacket, MalformedHeadersAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> wire;
        Error error;
    };
    // The lengths over the caps are 0x00010001, one past 64 KiB, and 0x0400000D, 13 past 64 MiB.
    // Type 0x80000006 has the low byte of an operation request, so all 32 bits of the type must
    // count.
    const Case cases[] = {
        {"length 0", bytes({0, 0, 0, 0, 6, 0, 0, 0}), Error::LengthBelowHeader},
        {"length 7", bytes({7, 0, 0, 0, 6, 0, 0, 0}), Error::LengthBelowHeader},
        {"type 0", bytes({8, 0, 0, 0, 0, 0, 0, 0}), Error::UnknownType},
        {"type 15", bytes({8, 0, 0, 0, 15, 0, 0, 0}), Error::UnknownType},
        {"type 0x80000006", bytes({8, 0, 0, 0, 6, 0, 0, 0x80}), Error::UnknownType},
        {"control packet beyond its cap", bytes({0x01, 0x00, 0x01, 0, 7, 0, 0, 0}), Error::LengthOverCap},
        {"data packet beyond its cap", bytes({0x0D, 0, 0, 0x04, 10, 0, 0, 0}), Error::LengthOverCap},
        {"length 4 GiB - 1", bytes({0xFF, 0xFF, 0xFF, 0xFF, 12, 0, 0, 0}), Error::LengthOverCap},
    };
    for (const auto& c : cases) {
        PacketReader reader;
        reader.append(c.wire);
        Packet p;
        EXPECT_FALSE(reader.next(p)) << c.what;
        EXPECT_EQ(reader.error(), c.error) << c.what;
        // The stream stays failed: later bytes are not read as a packet.
        auto good = encode(Cancel{1});
        reader.append(good);
        EXPECT_FALSE(reader.next(p)) << c.what;
    }
}

TEST(PtpipPacket, MalformedPayloadsAreRefused) {
    struct Case {
        const char* what;
        PacketType type;
        std::vector<uint8_t> payload;
        // A plain function pointer gives decoders of different packet types one signature, so they
        // fit in one table.
        Error (*decodeAs)(const Packet&);
        Error error;
    };
    // T is deduced from the type of a null pointer that is never read. The unary plus turns the
    // captureless lambda into a function pointer; without it each T would yield a closure type of
    // its own.
    auto as = []<typename T>(T*) {
        return +[](const Packet& p) {
            T out;
            return decode(p, out);
        };
    };
    auto opReq = as((OperationRequest*)nullptr);
    auto opRsp = as((OperationResponse*)nullptr);
    auto event = as((Event*)nullptr);
    auto icr = as((InitCommandRequest*)nullptr);
    auto ack = as((InitCommandAck*)nullptr);
    auto start = as((StartData*)nullptr);
    auto data = as((DataChunk*)nullptr);
    auto cancel = as((Cancel*)nullptr);
    auto fail = as((InitFail*)nullptr);
    // Both sizes are a fixed part plus whole parameters, 10 + 6 * 4 and 6 + 4 * 4, so the number
    // of parameters is all that can be refused.
    std::vector<uint8_t> sixParams(10 + 24, 0), fourEventParams(6 + 16, 0);
    // The first name follows the 16 GUID bytes and has no zero unit. The Ack has a connection
    // number, a GUID and a terminated name, then ends where the version should begin.
    std::vector<uint8_t> guidOnly(16, 0x41), nameNoEnd(16, 0), ackNoVersion(4 + 16, 0);
    for (int b : std::initializer_list<int>{'a', 0, 'b', 0}) nameNoEnd.push_back(uint8_t(b));
    for (int b : std::initializer_list<int>{'a', 0, 0, 0}) ackNoVersion.push_back(uint8_t(b));
    std::vector<uint8_t> nameOddEnd = guidOnly;
    nameOddEnd.push_back('a');  // half a character, no terminator

    // The order of the checks decides the error. A request that is only a GUID gives BadText,
    // since the missing name is met before the missing version, while the Ack with a complete name
    // gives BadPayload. A packet of another type gives UnknownType before its payload is looked
    // at: the six-byte response is also too short for a request.
    const Case cases[] = {
        {"request shorter than its fixed part", PacketType::OperationRequest, bytes({1, 0, 0, 0, 1}), opReq,
         Error::BadPayload},
        {"request with a partial parameter", PacketType::OperationRequest,
         bytes({1, 0, 0, 0, 1, 0x10, 1, 0, 0, 0, 9}), opReq, Error::BadPayload},
        {"request with six parameters", PacketType::OperationRequest, sixParams, opReq, Error::BadPayload},
        {"response with no transaction", PacketType::OperationResponse, bytes({1, 0x20}), opRsp,
         Error::BadPayload},
        {"event with four parameters", PacketType::Event, fourEventParams, event, Error::BadPayload},
        {"start data with a short length", PacketType::StartData, bytes({1, 0, 0, 0, 1, 0, 0, 0}), start,
         Error::BadPayload},
        {"start data with trailing bytes", PacketType::StartData, std::vector<uint8_t>(13, 0), start,
         Error::BadPayload},
        {"data without transaction", PacketType::Data, bytes({1, 0}), data, Error::BadPayload},
        {"cancel with trailing bytes", PacketType::Cancel, bytes({1, 0, 0, 0, 0}), cancel, Error::BadPayload},
        {"init fail empty", PacketType::InitFail, {}, fail, Error::BadPayload},
        {"init request with a short guid", PacketType::InitCommandRequest, bytes({1, 2, 3}), icr,
         Error::BadPayload},
        {"init request name without terminator", PacketType::InitCommandRequest, nameNoEnd, icr,
         Error::BadText},
        {"init request name cut in a character", PacketType::InitCommandRequest, nameOddEnd, icr,
         Error::BadText},
        {"init request without version", PacketType::InitCommandRequest, guidOnly, icr, Error::BadText},
        {"init ack without version", PacketType::InitCommandAck, ackNoVersion, ack, Error::BadPayload},
        {"response decoded as a request", PacketType::OperationResponse, bytes({1, 0x20, 1, 0, 0, 0}), opReq,
         Error::UnknownType},
        {"event decoded as data", PacketType::Event, bytes({1, 0x40, 1, 0, 0, 0}), data, Error::UnknownType},
    };
    for (const auto& c : cases) {
        Packet p{c.type, c.payload};
        EXPECT_EQ(c.decodeAs(p), c.error) << c.what;
    }
}

TEST(PtpipPacket, NamesWithBrokenUtf16BecomeReplacementCharacters) {
    // A lone high surrogate, then 'x'.
    Packet p{PacketType::InitCommandRequest, std::vector<uint8_t>(16, 0)};
    // Low byte first, these are 0xD800, 'x', the terminator and version 0x00010000. The broken
    // unit costs one character; the rest of the name and the version still decode.
    for (int b : std::initializer_list<int>{0x00, 0xD8, 'x', 0, 0, 0, 0, 0, 1, 0})
        p.payload.push_back(uint8_t(b));
    InitCommandRequest out;
    ASSERT_EQ(decode(p, out), Error::None);
    EXPECT_EQ(out.name, "\xEF\xBF\xBDx");
    // Each undecodable byte becomes its own U+FFFD, so the two bytes of the cut-off sequence give
    // two. The literal is split because "\xFFb" would be read as one longer hex escape.
    EXPECT_EQ(utf16FromUtf8("a\xFF"
                            "b\xE2\x82"),
              u"a\uFFFDb\uFFFD\uFFFD");
}

// Bytes 0 to 3 print as 03020100 and the next two pairs are swapped likewise, while the last eight
// keep their order. Output is in upper case, but lower case is accepted as input.
TEST(PtpipGuid, TextFormShowsTheFirstThreeGroupsLittleEndian) {
    Guid counting{};
    for (int i = 0; i < 16; ++i) counting[i] = uint8_t(i);
    EXPECT_EQ(guidToText(counting), "{03020100-0504-0706-0809-0A0B0C0D0E0F}");
    EXPECT_EQ(guidFromText("{03020100-0504-0706-0809-0a0b0c0d0e0f}"), counting);

    // In turn: empty, no braces, one digit short, a digit that isn't hex, a wrong separator, and a
    // character after the closing brace.
    for (const char* bad :
         {"", "03020100-0504-0706-0809-0A0B0C0D0E0F", "{03020100-0504-0706-0809-0A0B0C0D0E0}",
          "{03020100-0504-0706-0809-0A0B0C0D0E0G}", "{03020100+0504-0706-0809-0A0B0C0D0E0F}",
          "{03020100-0504-0706-0809-0A0B0C0D0E0F}x"}) {
        EXPECT_FALSE(guidFromText(bad)) << bad;
    }
}
