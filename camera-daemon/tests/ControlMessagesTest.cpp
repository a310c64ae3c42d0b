/*
 * Exercises the handling of control requests byte by byte, without sockets. Serve hands a buffer
 * of requests to a MemoryPeer and calls HandleControlMessage until it returns false, so a test can
 * compare the whole reply stream at once. The PairedList holds the device state that requests read
 * and change, and the RecordingDaemon keeps what was asked of the daemon: opened paths, resyncs,
 * the started device, quitting. The layout tests spell the expected bytes out by hand, so they do
 * not lean on the code that builds messages.
 */
#include "ControlMessages.h"
#include "MemoryPeer.h"
#include "Nimbrel/NimbrelClient.h"
#include "Nimbrel/NimbrelWire.h"

#include <gtest/gtest.h>

#include <orvel/log.h>

#include <algorithm>
#include <string>

namespace nimbrel {

using Bytes = std::vector<uint8_t>;

namespace {

// Takes the left side by value, so a chain such as header + entry1 + entry2 grows a copy and
// leaves the constants unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Encodes text as the messages carry it: two bytes per character, low byte first, then a two-byte
// zero terminator. L"ab" becomes six bytes.
Bytes Utf16(const std::wstring& text) {
    Bytes bytes;
    AppendUTF16Text(bytes, text);
    return bytes;
}

// Serves requests until the handler ends the connection; returns all replies.
Bytes Serve(const Bytes& input, PairedList& list, RecordingDaemon& daemon, bool mayChange = true,
            bool* subscribed = nullptr) {
    // The peer holds the right to change state that mayChange grants, and collects the output and
    // the subscription, which are read back once the loop is over.
    MemoryPeer peer(input, mayChange);
    while (HandleControlMessage(peer, list, daemon)) {
    }
    if (subscribed) *subscribed = peer.subscribed;
    return peer.output;
}

// A message starts with two little-endian 32-bit words: the code, then the total length including
// these 8 bytes. A request without a body therefore has length 8.
const Bytes kListRequest = {0, 0, 0, 0, 8, 0, 0, 0};
// A list reply adds a 32-bit entry count after the header, which makes 12 bytes when there are no
// entries.
const Bytes kEmptyList = {1, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0};
// These five replies have no body and differ in their code alone, 9 to 13.
const Bytes kOk = {9, 0, 0, 0, 8, 0, 0, 0};
const Bytes kNotFound = {10, 0, 0, 0, 8, 0, 0, 0};
const Bytes kDenied = {11, 0, 0, 0, 8, 0, 0, 0};
const Bytes kBusy = {12, 0, 0, 0, 8, 0, 0, 0};
const Bytes kError = {13, 0, 0, 0, 8, 0, 0, 0};

}  // namespace

// The two devices arrive in different ways: "ab" is plugged in and then paired by events, "z" is
// added as paired, unplugged and disabled. That gives flags 7 and 1, and "z" also covers empty
// texts.
TEST(ControlMessages, DeviceListRepliesFollowTheEntryLayout) {
    PairedList list("", 8);
    list.SendEvent(L"ab", {L"C", L"/p", L"4", L"7"}, evPlugged);
    list.SendEvent(L"ab", {}, evPair);
    list.AddPaired({tzPairedUnpluggedDisabled, L"z", L"", L"", L"", {}});
    RecordingDaemon daemon;

    // entry: u32 length, flags, three zero bytes, then name, id, path (and vendor, product).
    const Bytes entry1 = {24, 0, 0, 0, 7, 0, 0, 0, 'C', 0, 0, 0, 'a', 0, 'b', 0, 0, 0, '/', 0, 'p', 0, 0, 0};
    // An empty text still takes its two-byte terminator: 8 bytes of length, flags and padding, 2
    // for the name, 4 for "z" and 2 for the path make 16.
    const Bytes entry2 = {16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 'z', 0, 0, 0, 0, 0};
    // The longer layout puts vendor and product behind the path: 24 + 4 + 4 = 32 here, and 16 + 2
    // + 2 = 20 for the second entry.
    const Bytes entry1v2 = {32, 0, 0,   0, 7,   0, 0, 0, 'C', 0, 0, 0, 'a', 0, 'b', 0,
                            0,  0, '/', 0, 'p', 0, 0, 0, '4', 0, 0, 0, '7', 0, 0,   0};
    const Bytes entry2v2 = {20, 0, 0, 0, 1, 0, 0, 0, 0, 0, 'z', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The total length covers the 12 bytes of header and count plus both entries, 52 in this
    // layout and 64 in the longer one.
    Bytes expected1 = Bytes{1, 0, 0, 0, 12 + 24 + 16, 0, 0, 0, 2, 0, 0, 0} + entry1 + entry2;
    Bytes expected2 = Bytes{18, 0, 0, 0, 12 + 32 + 20, 0, 0, 0, 2, 0, 0, 0} + entry1v2 + entry2v2;

    // Two requests on one connection: each reply counts its own entries.
    Bytes twice = kListRequest + Bytes{17, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_EQ(Serve(twice, list, daemon), expected1 + expected2);

    // An empty list is answered with a count of 0, not with an error or silence.
    PairedList empty("", 8);
    EXPECT_EQ(Serve(kListRequest, empty, daemon), kEmptyList);
}

TEST(ControlMessages, EveryStateHasItsListFlags) {
    // bit 0 paired, bit 1 plugged, bit 2 enabled: an unpaired present camera counts as enabled.
    const struct {
        PairedState state;
        uint8_t flags;
    } cases[] = {
        {tzUnpairedPlugged, 6},       {tzPairedUnpluggedDisabled, 1}, {tzPairedUnpluggedEnabled, 5},
        {tzPairedPluggedDisabled, 3}, {tzPairedPluggedEnabled, 7},
    };
    for (const auto& c : cases) {
        PairedDevice device{c.state, L"i", L"", L"", L"", {}};
        Bytes reply = BuildDeviceListReply({device}, false);
        // The flags of the first entry are at offset 16: 12 bytes of header and count, then the
        // 4-byte entry length. The size is asserted first so that the index stays inside the
        // reply.
        ASSERT_GT(reply.size(), 16u);
        EXPECT_EQ(reply[16], c.flags) << "state " << c.state;
    }
}

TEST(ControlMessages, ListReplyThatWouldNotFitSendsTheEntriesThatFit) {
    PairedList list("", 200);
    // Each 63-character text takes 128 bytes with its terminator, so an entry is about 400 bytes
    // and all 200 come to about 80 KB, too much for one message.
    for (int i = 0; i < 200; ++i)
        list.AddPaired({tzPairedUnpluggedEnabled,
                        L"id" + std::to_wstring(i),
                        std::wstring(63, L'n'),
                        std::wstring(63, L'v'),
                        std::wstring(63, L'p'),
                        {}});
    Bytes reply = BuildDeviceListReply(list.Snapshot(), true);
    ASSERT_LE(reply.size(), kNimbrelMaxMessage);
    // The length word has to describe the shortened reply, or a client would wait for bytes that
    // never come.
    EXPECT_EQ(ReadU32LE(reply.data() + 4), reply.size());
    uint32_t count = ReadU32LE(reply.data() + 8);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, 200u);

    // The reply says where the rest begins, and request 20 fetches it from there.
    std::optional<uint32_t> next = ListReplyContinuation(reply.data() + 12, reply.size() - 12, count);
    // Entries are numbered from 0, so the index of the first one left out equals the number
    // already sent.
    ASSERT_EQ(next, count);
    uint32_t listed = count;
    RecordingDaemon daemon;
    while (next) {
        Bytes from = {20, 0, 0, 0, 16, 0, 0, 0};
        // The body is the start index as a little-endian word, then a word of 1, which goes with a
        // reply in the longer layout. Two index bytes are enough here, as the index stays below
        // 200.
        from = from + Bytes{static_cast<uint8_t>(*next), static_cast<uint8_t>(*next >> 8), 0, 0, 1, 0, 0, 0};
        Bytes more = Serve(from, list, daemon);
        ASSERT_GE(more.size(), 12u);
        EXPECT_EQ(ReadU32LE(more.data()), NIMBREL_MSG_CODE_DEVICE_LIST2);
        uint32_t got = ReadU32LE(more.data() + 8);
        std::vector<NimbrelDeviceInfo> devices;
        ASSERT_TRUE(ParseDeviceListEntries(more.data() + 12, more.size() - 12, got, true, devices));
        // The first entry must be exactly the one asked for: a wrong start index would repeat or
        // skip entries where two replies meet.
        EXPECT_EQ(std::wstring(devices[0].deviceId), L"id" + std::to_wstring(*next));
        listed += got;
        next = ListReplyContinuation(more.data() + 12, more.size() - 12, got);
    }
    // The parts together must cover the list, with nothing lost or listed twice.
    EXPECT_EQ(listed, 200u);
    // A whole list carries no trailer.
    Bytes whole = BuildDeviceListReply({list.Snapshot()[0]}, true);
    EXPECT_EQ(ListReplyContinuation(whole.data() + 12, whole.size() - 12, 1), std::nullopt);
}

// Each case starts with "new" plugged in but unpaired and "paired" plugged in and paired. For a
// pair request openStatus is what opening the camera yields: 0 pairs it, while a failure picks the
// reply, as 0x80070005 gives kDenied, and leaves the camera unpaired.
TEST(ControlMessages, DeviceRequestsChangeTheListAndAnswer) {
    struct Case {
        uint32_t code;
        const wchar_t* id;
        uint32_t openStatus;
        Bytes reply;
        uint32_t stateAfter;
    } cases[] = {
        {NIMBREL_MSG_CODE_PAIR, L"new", 0, kOk, tzPairedPluggedEnabled},
        {NIMBREL_MSG_CODE_PAIR, L"new", 0x80070005, kDenied, tzUnpairedPlugged},
        {NIMBREL_MSG_CODE_PAIR, L"new", 0x800700AA, kBusy, tzUnpairedPlugged},
        {NIMBREL_MSG_CODE_PAIR, L"new", 0x80070037, kNotFound, tzUnpairedPlugged},
        {NIMBREL_MSG_CODE_PAIR, L"new", 0x80004005, kError, tzUnpairedPlugged},
        {NIMBREL_MSG_CODE_PAIR, L"unknown", 0, kNotFound, tzUnpairedPlugged},
        {NIMBREL_MSG_CODE_DISABLE, L"paired", 0, kOk, tzPairedPluggedDisabled},
        {NIMBREL_MSG_CODE_ENABLE, L"paired", 0, kOk, tzPairedPluggedEnabled},
        {NIMBREL_MSG_CODE_REMOVE, L"paired", 0, kOk, tzUnpairedPlugged},
        {NIMBREL_MSG_CODE_REMOVE, L"unknown", 0, kNotFound, tzPairedPluggedEnabled},
    };
    for (const Case& c : cases) {
        PairedList list("", 8);
        list.SendEvent(L"new", {L"N", L"/dev/new", L"4b0", L"1"}, evPlugged);
        list.SendEvent(L"paired", {L"P", L"/dev/paired", L"4b0", L"1"}, evPlugged);
        list.SendEvent(L"paired", {}, evPair);
        RecordingDaemon daemon;
        daemon.openStatus = c.openStatus;
        EXPECT_EQ(Serve(BuildMessage(c.code, Utf16(c.id)), list, daemon), c.reply) << c.code << " " << c.id;
        // One resync per request is expected in all the cases, including those that end in an
        // error reply.
        EXPECT_EQ(daemon.resyncs, 1);
        // An unknown id has no entry to look at, so the check falls on the device that a mistaken
        // match would have changed: "new" for a pair request, "paired" for the others.
        std::wstring checked =
            std::wstring(c.id) == L"unknown" ? (c.code == NIMBREL_MSG_CODE_PAIR ? L"new" : L"paired") : c.id;
        EXPECT_EQ(list.Find(checked)->state, c.stateAfter) << c.code << " " << c.id;
        if (c.code == NIMBREL_MSG_CODE_PAIR && std::wstring(c.id) == L"new") {
            // The camera is opened once, by the path from its plug event and not by its id.
            EXPECT_EQ(daemon.openedPaths, std::vector<std::wstring>{L"/dev/new"});
        }
    }
}

TEST(ControlMessages, AddStartedDeviceQuitAndNotices) {
    PairedList list("", 8);
    RecordingDaemon daemon;
    // The body is a 32-bit flag, then name, id, vendor and product, each with its terminator. No
    // plug event came for this id, so it ends up paired, enabled and unplugged.
    Bytes add =
        BuildMessage(NIMBREL_MSG_CODE_ADD_PAIRED_DEVICE,
                     Bytes{1, 0, 0, 0} + Utf16(L"My Cam") + Utf16(L"cam-1") + Utf16(L"4b0") + Utf16(L"42"));
    EXPECT_EQ(Serve(add, list, daemon), kOk);
    auto added = list.Find(L"cam-1");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->state, tzPairedUnpluggedEnabled);
    EXPECT_EQ(added->friendlyName, L"My Cam");
    EXPECT_EQ(added->productId, L"42");

    // The started device: the path with its terminator, then as many zero bytes.
    daemon.startedDevice = L"/d";
    // Asking twice shows that the first request takes the device away: the second gets code 15
    // with no path. The first reply is 8 + 6 + 6 = 20 bytes, as "/d" with its terminator takes 6.
    Bytes started = Serve(Bytes{6, 0, 0, 0, 8, 0, 0, 0, 6, 0, 0, 0, 8, 0, 0, 0}, list, daemon);
    EXPECT_EQ(started, (Bytes{14, 0, 0, 0, 20, 0, 0, 0, '/', 0, 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0} +
                        Bytes{15, 0, 0, 0, 8, 0, 0, 0}));

    // Quit has no reply; the connection is served further.
    Bytes afterQuit = Serve(Bytes{7, 0, 0, 0, 8, 0, 0, 0} + kListRequest, list, daemon);
    ASSERT_GE(afterQuit.size(), 12u);
    EXPECT_EQ(afterQuit[0], NIMBREL_MSG_CODE_DEVICE_LIST);
    EXPECT_TRUE(daemon.quit);

    bool subscribed = false;
    EXPECT_EQ(Serve(Bytes{8, 0, 0, 0, 8, 0, 0, 0}, list, daemon, true, &subscribed), kOk);
    EXPECT_TRUE(subscribed);
}

TEST(ControlMessages, OnlyPrivilegedPeersChangeState) {
    PairedList list("", 8);
    list.SendEvent(L"cam", {L"C", L"/dev/cam", L"4b0", L"1"}, evPlugged);
    RecordingDaemon daemon;
    daemon.startedDevice = L"/dev/cam";
    // Asking for the started device belongs here because the answer clears it, so a reader would
    // take it from the client it is meant for.
    const Bytes changing[] = {
        BuildMessage(NIMBREL_MSG_CODE_PAIR, Utf16(L"cam")),
        BuildMessage(NIMBREL_MSG_CODE_REMOVE, Utf16(L"cam")),
        BuildMessage(NIMBREL_MSG_CODE_ENABLE, Utf16(L"cam")),
        BuildMessage(NIMBREL_MSG_CODE_DISABLE, Utf16(L"cam")),
        BuildMessage(NIMBREL_MSG_CODE_GET_STARTED_DEVICE),
        BuildMessage(NIMBREL_MSG_CODE_QUIT),
        BuildMessage(NIMBREL_MSG_CODE_ADD_PAIRED_DEVICE,
                     Bytes{1, 0, 0, 0} + Utf16(L"N") + Utf16(L"x") + Utf16(L"1") + Utf16(L"2")),
    };
    // All requests run against the same list and daemon, so a single one that got through would
    // show in the checks after the loop.
    for (const Bytes& request : changing)
        EXPECT_EQ(Serve(request, list, daemon, false), kDenied) << request[0];
    EXPECT_FALSE(daemon.quit);
    EXPECT_TRUE(daemon.openedPaths.empty());
    EXPECT_EQ(daemon.startedDevice, L"/dev/cam");
    EXPECT_EQ(list.Snapshot().size(), 1u);
    EXPECT_EQ(list.Find(L"cam")->state, tzUnpairedPlugged);

    // Each refusal is logged with who asked.
    std::vector<std::string> warnings;
    const orvel::LogSink earlier = orvel::setLogSink([&](orvel::LogLevel level, std::string_view text) {
        if (level == orvel::LogLevel::Warning) warnings.emplace_back(text);
    });
    // Built without Serve, because the uid has to be set on the peer before the first message is
    // handled.
    MemoryPeer peer(BuildMessage(NIMBREL_MSG_CODE_PAIR, Utf16(L"cam")), false);
    peer.uid = 4321;
    while (HandleControlMessage(peer, list, daemon)) {
    }
    // The sink refers to the local vector, so it is replaced before an assertion can leave the
    // test.
    orvel::setLogSink(earlier);
    EXPECT_EQ(peer.output, kDenied);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("refused: uid 4321"), std::string::npos) << warnings[0];

    // Listing and notices stay open.
    EXPECT_EQ(Serve(kListRequest, list, daemon, false).size(), 12u + 8u + 4u + 8u + 18u);
    EXPECT_EQ(Serve(BuildMessage(NIMBREL_MSG_CODE_NOTIFY_REFRESH), list, daemon, false), kOk);
}

// Two outcomes are told apart. A length that is impossible for its code ends the connection
// without a reply, as the start of the next message can no longer be relied on. A message whose
// length is acceptable but whose code or content is not gets kError, and the next message is read.
TEST(ControlMessages, MalformedMessagesEndTheConnectionOrGetAnError) {
    struct Case {
        const char* name;
        Bytes request;
        Bytes reply;  // before the list reply that follows when the connection goes on
        bool goesOn;
    } cases[] = {
        {"total length 0", {2, 0, 0, 0, 0, 0, 0, 0}, {}, false},
        {"total length 7", {0, 0, 0, 0, 7, 0, 0, 0}, {}, false},
        {"total length 0xFFFFFFFF", {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {}, false},
        {"device body above 512", BuildMessage(2, Bytes(514, 'a')), {}, false},
        {"device body short", {2, 0, 0, 0, 20, 0, 0, 0, 'a', 0}, {}, false},
        {"device id without terminator", {3, 0, 0, 0, 12, 0, 0, 0, 'a', 0, 'b', 0}, kError, true},
        {"list with a body", {0, 0, 0, 0, 10, 0, 0, 0, 1, 2}, {}, false},
        {"started device with a body", {6, 0, 0, 0, 9, 0, 0, 0, 1}, {}, false},
        {"add without body", {19, 0, 0, 0, 8, 0, 0, 0}, {}, false},
        {"add body above 1024", BuildMessage(19, Bytes(1025, 1)), {}, false},
        {"add body too short for its flag", {19, 0, 0, 0, 10, 0, 0, 0, 1, 0}, kError, true},
        {"add texts short of the body",
         BuildMessage(
             19, Bytes{1, 0, 0, 0} + Utf16(L"n") + Utf16(L"i") + Utf16(L"v") + Utf16(L"p") + Bytes{0, 0}),
         kError, true},
        {"add texts past the body",
         BuildMessage(19, Bytes{1, 0, 0, 0} + Utf16(L"n") + Utf16(L"i") + Utf16(L"v")), kError, true},
        {"add with a refused identifier",
         BuildMessage(19, Bytes{1, 0, 0, 0} + Utf16(L"n") + Utf16(L"a b") + Utf16(L"v") + Utf16(L"p")),
         kError, true},
        {"reply code 1", {1, 0, 0, 0, 8, 0, 0, 0}, kError, true},
        {"reply code 9", {9, 0, 0, 0, 8, 0, 0, 0}, kError, true},
        {"code 21", {21, 0, 0, 0, 8, 0, 0, 0}, kError, true},
        {"list from without its body", {20, 0, 0, 0, 8, 0, 0, 0}, {}, false},
        {"code 0xFFFFFFFF with a body", {0xFF, 0xFF, 0xFF, 0xFF, 12, 0, 0, 0, 1, 2, 3, 4}, kError, true},
        {"unknown code with a huge body", {50, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, {}, false},
    };
    for (const Case& c : cases) {
        PairedList list("", 8);
        RecordingDaemon daemon;
        Bytes expected = c.reply;
        // A list request follows each bad one. Its reply shows that reading resumed at the right
        // byte; its absence shows that the connection ended.
        if (c.goesOn) expected = expected + kEmptyList;
        EXPECT_EQ(Serve(c.request + kListRequest, list, daemon), expected) << c.name;
        EXPECT_TRUE(list.Snapshot().empty()) << c.name;
    }
}

// The id a client sends is logged before it is looked up: a line break in it stays in its line.
TEST(ControlMessages, AnIdWithALineBreakIsLoggedOnItsOwnLine) {
    std::vector<std::string> lines;
    const orvel::LogSink earlier =
        orvel::setLogSink([&](orvel::LogLevel, std::string_view text) { lines.emplace_back(text); });
    PairedList list("", 8);
    RecordingDaemon daemon;
    Serve(BuildMessage(NIMBREL_MSG_CODE_PAIR, Utf16(L"x\nNimbrel: forged")), list, daemon);
    orvel::setLogSink(earlier);
    for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // The line break must appear as the four characters \x0a, which keeps the whole id visible in
    // a single line.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Nimbrel: pair for x\\x0aNimbrel: forged"), lines.end());
}

}  // namespace nimbrel
