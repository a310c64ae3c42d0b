/*
 * Runs the Apple event library from plain descriptors up to events sent between live processes.
 * The early tests work in memory: descriptors are built, copied and read as text, then encoded for
 * the wire and decoded again, with malformed input refused. The later ones put the sockets under a
 * temporary root, send events through installed handlers or to spawned peer programs, and compare
 * the reply, the error line on standard error and the file in which a peer records what it
 * handled. That root has to be set before a handler is installed or a peer started, because sender
 * and receiver meet below it.
 */
#include "Borrin/AppleEvents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <orvel/file_items.h>
#include <orvel/paths.h>
#include <orvel/processes.h>

#include "EndedProcess.h"
#include "EventWire.h"
#include "FileText.h"
#include "StandardError.h"
#include "TempFolder.h"
#include "WaitFor.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;

constexpr AEKeyword kNoteKeyword = 0x6e6f7465;  // 'note'

// The three parts of a descriptor are its type, its raw bytes and its child items. A text leaf
// fills the first two and has no children.
AEDesc Text(const std::string& text) { return {typeChar, {text.begin(), text.end()}, {}}; }
// The opposite shape to a text leaf: a list has no bytes of its own, only children, which may be
// lists again.
AEDesc List(std::vector<AEDesc> items) { return {typeAEList, {}, std::move(items)}; }

TEST(AppleEventDescriptors, ParameterDataAsTheTableHasIt) {
    AppleEvent event{kCoreEventClass, kAEOpenDocuments, {}};
    const std::string text = "abcd";
    const AppleEventParamRecord records[] = {
        {keyDirectObject, typeChar, text.data(), 4},
        {kNoteKeyword, typeChar, text.data(), 0},  // no data: no parameter
        {kNoteKeyword, typeChar, nullptr, 4},
    };
    // Only the first record is stored. A zero length, null data and a null event are each refused
    // with false, and the count of 1 below shows that the refused records left nothing behind.
    EXPECT_TRUE(AppleEventPutAppleEventParam(&event, &records[0]));
    EXPECT_FALSE(AppleEventPutAppleEventParam(&event, &records[1]));
    EXPECT_FALSE(AppleEventPutAppleEventParam(&event, &records[2]));
    EXPECT_FALSE(AppleEventPutAppleEventParam(nullptr, &records[0]));
    ASSERT_EQ(event.parameters.size(), 1u);

    struct Case {
        AEKeyword keyword;
        DescType desired;
        std::int64_t bufferSize;
        bool copied;
    };
    // The stored parameter is 4 bytes of typeChar. It is copied when the buffer has room for all
    // of it and the desired type is the same or the wildcard. A buffer of 3 is refused rather than
    // filled with "abc", a keyword that was never stored fails even for the wildcard, and a
    // negative size counts as no room.
    const Case cases[] = {
        {keyDirectObject, typeChar, 4, true},   {keyDirectObject, typeWildCard, 8, true},
        {keyDirectObject, typeChar, 3, false},  {keyDirectObject, typeAlias, 8, false},
        {kNoteKeyword, typeWildCard, 8, false}, {keyDirectObject, typeChar, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.desired << " into " << c.bufferSize);
        // Eight zeroed bytes leave a terminator after the 4 copied ones, so the buffer can be read
        // as a C string, and it still reads as empty when nothing was written.
        char buffer[8] = {};
        EXPECT_EQ(AppleEventGetParamDescData(&event, c.keyword, c.desired, buffer, c.bufferSize), c.copied);
        EXPECT_EQ(std::string(buffer), c.copied ? text : "") << "nothing copied on failure";
    }

    // Putting a keyword that is already present overwrites its descriptor in place of adding a
    // second one.
    const std::string other = "wxyz";
    const AppleEventParamRecord replacement{keyDirectObject, typeChar, other.data(), 4};
    EXPECT_TRUE(AppleEventPutAppleEventParam(&event, &replacement));
    ASSERT_EQ(event.parameters.size(), 1u) << "one per keyword";
    EXPECT_EQ(event.parameters[0].second, Text("wxyz"));
}

TEST(AppleEventDescriptors, CopyDataCollectsMatchingItemsDepthFirst) {
    const AEDesc alias{typeAlias, {9}, {}};
    // The matching leaves sit at different depths: "one" and "three" directly in the list, "two"
    // two lists further down, and one alias at the top level with another inside the inner list.
    const AEDesc nested = List({Text("one"), alias, List({List({Text("two")}), alias}), Text("three")});
    // The bytes are joined in the order of the walk with no separator, so the three texts give the
    // 11 bytes of "onetwothree". A type that no leaf has gives no value at all, not empty data.
    EXPECT_EQ(AppleEventCopyData(&nested, typeChar),
              orvel::Data({'o', 'n', 'e', 't', 'w', 'o', 't', 'h', 'r', 'e', 'e'}));
    EXPECT_EQ(AppleEventCopyData(&nested, typeAlias), orvel::Data({9, 9}));
    EXPECT_FALSE(AppleEventCopyData(&nested, typeSInt16));
    EXPECT_FALSE(AppleEventCopyData(nullptr, typeChar));
    // The core variant appends to the data it is handed and returns the resulting size: 1 byte
    // already there plus 2 alias bytes is 3.
    orvel::Data data{1};
    EXPECT_EQ(AppleEventCopyDataCore(&nested, typeAlias, &data), 3);
}

TEST(AppleEventDescriptors, ListsFromAFunction) {
    // The item is filled before the verdict is returned, so at index 2 a finished "2" is handed
    // back together with a refusal. This shows that the return value decides what is kept, not
    // whether the item was written.
    const auto upToTwo = [](AEDesc* item, std::int64_t index, void*) {
        *item = Text(std::to_string(index));
        return index < 2;
    };
    // The descriptor starts as text, so the comparison also shows that the old content is replaced
    // and not added to.
    AEDesc list = Text("old");
    ASSERT_TRUE(AECreateDescListWithFunction(&list, upToTwo, 5, nullptr));
    EXPECT_EQ(list, List({Text("0"), Text("1")})) << "the refused item is left out";
    ASSERT_TRUE(AECreateDescListWithFunction(
        &list, [](AEDesc*, std::int64_t, void*) { return false; }, 3, nullptr));
    EXPECT_EQ(list, List({}));
    // A negative count succeeds with an empty list, just as a function that refuses everything
    // does. Only a null function or a null result makes the call fail.
    ASSERT_TRUE(AECreateDescListWithFunction(&list, upToTwo, -1, nullptr));
    EXPECT_EQ(list, List({}));
    EXPECT_FALSE(AECreateDescListWithFunction(&list, nullptr, 3, nullptr));
    EXPECT_FALSE(AECreateDescListWithFunction(nullptr, upToTwo, 3, nullptr));
}

TEST(AppleEventDescriptors, TextDescriptorsAsStrings) {
    struct Case {
        AEDesc desc;
        CFStringEncoding encoding;
        std::optional<std::string> text;
    };
    // The Mac Roman byte 8e is the same letter as the UTF-8 pair c3 a9, so both rows give one
    // string. Text ends at the first zero byte, which turns a, 0, b into "a". Empty text is a
    // valid empty string, while invalid UTF-8 and a descriptor that is not text give no value.
    const Case cases[] = {
        {Text("caf\xc3\xa9"), kCFStringEncodingUTF8, "caf\xc3\xa9"},
        {Text("caf\x8e"), kCFStringEncodingMacRoman, "caf\xc3\xa9"},
        {{typeChar, {'a', 0, 'b'}, {}}, kCFStringEncodingUTF8, "a"},
        {Text(""), kCFStringEncodingUTF8, ""},
        {Text("\xff\xfe"), kCFStringEncodingUTF8, std::nullopt},
        {{typeAlias, {'a'}, {}}, kCFStringEncodingUTF8, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desc.data.begin(), c.desc.data.end()));
        EXPECT_EQ(CFStringCreateWithAEDesc(&c.desc, c.encoding), c.text);
        // The XString call takes no encoding and reads UTF-8, so it is compared only on those
        // rows.
        if (c.encoding == kCFStringEncodingUTF8) {
            EXPECT_EQ(XStringAppleEvent::stringWithAEDesc(&c.desc), c.text);
        }
    }
    EXPECT_FALSE(CFStringCreateWithAEDesc(nullptr, kCFStringEncodingUTF8));
}

TEST(AppleEventDescriptors, AliasDescriptorsHoldWhileTheItemIsThere) {
    const orvel::test::TempFolder folder{"borrin-events"};
    const auto file = folder.file("letter.txt", "x");
    // The reference stands for the file that is at the path now, not for the path alone; the
    // rename further down depends on this.
    const auto reference = orvel::referenceTo(file.string());
    ASSERT_TRUE(reference);
    AEDesc desc;
    ASSERT_TRUE(AECreateAliasDescWithFSRef(&desc, nullptr, &*reference));
    EXPECT_EQ(desc.descriptorType, typeAlias);
    const auto alias = orvel::aliasRecordFromBytes(desc.data);
    ASSERT_TRUE(alias);
    EXPECT_EQ(orvel::resolveAlias(*alias), file.string());

    // Another file takes over the same path, so the path still exists but the referenced item does
    // not. The call must then fail and also clear the descriptor, which still holds the alias from
    // the first call.
    fs::rename(folder.file("other.txt", "another item"), file);
    EXPECT_FALSE(AECreateAliasDescWithFSRef(&desc, nullptr, &*reference));
    EXPECT_EQ(desc, AEDesc{});
}

TEST(AppleEventWire, EventsTravelWholeAndMalformedOnesAreRefused) {
    // The nested list and the bytes 0 and 255 check that structure and binary data survive the
    // round trip, not just printable text.
    const AppleEvent event{
        kCoreEventClass,
        kAEOpenDocuments,
        {{keyDirectObject, List({Text("a"), List({{typeAlias, {0, 255}, {}}})})}, {kNoteKeyword, Text("b")}}};
    ASSERT_EQ(EventName(kCoreEventClass, kAEOpenDocuments), "aevt/odoc");
    const auto back = DecodeEvent("aevt/odoc", EncodeEvent(event, true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->event, event);
    EXPECT_TRUE(back->wantsReply);

    AEDesc deep = Text("bottom");
    // The text is wrapped once for each permitted level, which puts it one level below the deepest
    // one allowed. EncodeEvent still builds a body from it, and DecodeEvent is the one expected to
    // refuse.
    for (std::size_t i = 0; i < kMaxDescriptorDepth; ++i) deep = List({deep});
    const std::string tooDeep =
        EncodeEvent({kCoreEventClass, kAEOpenDocuments, {{keyDirectObject, deep}}}, false);
    const std::string good = EncodeEvent(event, false);
    // Both helpers build a body that is well formed unless an argument spoils it, so a row can
    // break one thing at a time. Passing an empty second argument leaves out the WantsReply key.
    const auto plist = [](const std::string& parameters,
                          const std::string& more = "<key>WantsReply</key><false/>") {
        return "<plist><dict><key>Parameters</key><array>" + parameters + "</array>" + more +
               "</dict></plist>";
    };
    const auto entry = [](const std::string& keyword, const std::string& type) {
        return "<dict><key>Keyword</key>" + keyword + "<key>Descriptor</key><dict><key>Type</key>" + type +
               "<key>Data</key><data></data><key>Items</key><array/></dict></dict>";
    };
    struct Case {
        std::string name, body;
    };
    // The first eight rows spoil the body under a good name: nested too deep, cut in half, empty,
    // a type of 2^32 that no longer fits 32 bits, a negative keyword, a keyword given as a string,
    // a missing WantsReply and an array as the root. The last three keep a good body and spoil the
    // name: no slash, a slash inside the second code, and a control character.
    const Case cases[] = {
        {"aevt/odoc", tooDeep},
        {"aevt/odoc", good.substr(0, good.size() / 2)},
        {"aevt/odoc", ""},
        {"aevt/odoc", plist(entry("<integer>1</integer>", "<integer>4294967296</integer>"))},
        {"aevt/odoc", plist(entry("<integer>-1</integer>", "<integer>1</integer>"))},
        {"aevt/odoc", plist(entry("<string>----</string>", "<integer>1</integer>"))},
        {"aevt/odoc", plist(entry("<integer>1</integer>", "<integer>1</integer>"), "")},
        {"aevt/odoc", "<plist><array/></plist>"},
        {"aevtodoc", good},
        {"aevt/od/c", good},
        {"aev\x01/odoc", good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.body.substr(0, 200));
        EXPECT_FALSE(DecodeEvent(c.name, c.body));
    }
    // The counterpart to the refused rows: 4294967295 is the largest 32-bit type and decodes,
    // which also shows that the bodies made by the helpers are otherwise acceptable.
    EXPECT_TRUE(
        DecodeEvent("aevt/odoc", plist(entry("<integer>1</integer>", "<integer>4294967295</integer>"))));
    EXPECT_FALSE(EventName(kCoreEventClass, 0x2f2f2f2f)) << "'/' would split the name";
    // This class code ends in a zero byte, which cannot be part of a name either.
    EXPECT_FALSE(EventName(0x61657600, kAEOpenDocuments));

    // A result has to fit a signed 16-bit OSErr, whose largest value is 32767, so 40000 is refused
    // rather than wrapped to a negative error.
    EXPECT_FALSE(
        DecodeAnswer("<plist><dict><key>Result</key><integer>40000</integer>"
                     "<key>Parameters</key><array/></dict></plist>"));
    // An error result does not drop the parameters; both come back from the same answer.
    const auto answer = DecodeAnswer(EncodeAnswer({errAEEventNotHandled, {{keyDirectObject, Text("x")}}}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, errAEEventNotHandled);
    EXPECT_EQ(answer->parameters.size(), 1u);
}

// Sockets below a folder of the test's own while it lives.
struct PrivateRoot {
    PrivateRoot() { orvel::paths::setRoot(folder.path()); }
    // The destructor body runs before the folder member is destroyed, so the root stops pointing
    // at the folder while the folder still exists.
    ~PrivateRoot() { orvel::paths::setRoot({}); }
    orvel::test::TempFolder folder{"borrin-events"};
};

// Sends back the parameters it received and returns the refcon given at installation, so a test
// chooses the handler's result when it installs it.
OSErr Echo(const AppleEvent* event, AppleEvent* reply, std::intptr_t refcon) {
    reply->parameters = event->parameters;
    return static_cast<OSErr>(refcon);
}

TEST(AppleEvents, OwnHandlersAnswerUntilUninstalled) {
    const PrivateRoot root;
    // A process is addressed with a high half of 0 and its pid in the low half.
    const ProcessSerialNumber self{0, static_cast<std::uint32_t>(getpid())};
    const std::string note = "hello";
    // The second record has no data and so never becomes a parameter. Two records are sent, but
    // only the note is echoed.
    const AppleEventParamRecord records[] = {{kNoteKeyword, typeChar, note.data(), 5},
                                             {keyDirectObject, typeChar, note.data(), 0}};

    ASSERT_TRUE(AppleEventInstallHandler(kCoreEventClass, kAEOpenApplication, Echo));
    // The reply starts with a class and id of 1, so the comparison proves that the call overwrote
    // both.
    AppleEvent reply{1, 1, {}};
    EXPECT_TRUE(AppleEventSendDataArray(typeProcessSerialNumber, &self, sizeof self, kCoreEventClass,
                                        kAEOpenApplication, &reply, records, 2));
    EXPECT_EQ(reply, (AppleEvent{kCoreEventClass, kAEAnswer, {{kNoteKeyword, Text("hello")}}}));

    // A handler's failure is its reply's error number; the event was still taken.
    ASSERT_TRUE(AppleEventInstallHandler(kCoreEventClass, kAEOpenApplication, Echo, -43));
    EXPECT_TRUE(AppleEventSend(typeProcessSerialNumber, &self, sizeof self, kCoreEventClass,
                               kAEOpenApplication, &reply));
    OSErr error = 0;
    EXPECT_TRUE(AppleEventGetParamDescData(&reply, keyErrorNumber, typeSInt16, &error, sizeof error));
    EXPECT_EQ(error, -43);

    // Uninstalling needs both the right event and the handler that is installed there. The two
    // mismatches leave Echo in place, which is why the third call can still succeed.
    EXPECT_FALSE(AppleEventUninstallHandler(kCoreEventClass, kAEOpenApplication, nullptr));
    EXPECT_FALSE(AppleEventUninstallHandler(kCoreEventClass, kAEOpenDocuments, Echo));
    EXPECT_TRUE(AppleEventUninstallHandler(kCoreEventClass, kAEOpenApplication, Echo));
    EXPECT_FALSE(AppleEventInstallHandler(kCoreEventClass, kAEOpenApplication, nullptr));
    // This id contains a slash, so no event name can be made from it and installation fails.
    EXPECT_FALSE(AppleEventInstallHandler(kCoreEventClass, 0x612f6263, Echo));
    // Once the handler is gone, the same send fails with -1708, writes one line to standard error
    // and clears the reply left from the previous send.
    const std::string line = StandardErrorOf([&] {
        EXPECT_FALSE(AppleEventSend(typeProcessSerialNumber, &self, sizeof self, kCoreEventClass,
                                    kAEOpenApplication, &reply));
    });
    EXPECT_EQ(line, "AESend error: -1708\n");
    EXPECT_EQ(reply, AppleEvent{});
}

TEST(AppleEvents, BadTargetsGiveFalse) {
    const ProcessSerialNumber gone{0, static_cast<std::uint32_t>(orvel::test::endedProcess())};
    // The low half is a live pid, this process's own, so the nonzero high half alone must cause
    // the refusal.
    const ProcessSerialNumber high{1, static_cast<std::uint32_t>(getpid())};
    const std::int32_t systemPid = 1;
    const char bytes[8] = {};
    struct Case {
        const char* what;
        DescType type;
        const void* bytes;
        std::int64_t size;
        std::string line;
    };
    // Missing address bytes or a zero size fail silently. An address whose type or size cannot be
    // understood gives -1716. One that is well formed but names no process that can be addressed
    // gives -600, and that includes the system process and pid 1.
    const Case cases[] = {
        {"no bytes", typeProcessSerialNumber, nullptr, 8, ""},
        {"no size", typeProcessSerialNumber, &gone, 0, ""},
        {"an unknown type", 0x7369676e, bytes, 4, "AESend error: -1716\n"},
        {"a serial number of the wrong size", typeProcessSerialNumber, &gone, 4, "AESend error: -1716\n"},
        {"an ended process", typeProcessSerialNumber, &gone, sizeof gone, "AESend error: -600\n"},
        {"a serial number with a high half", typeProcessSerialNumber, &high, sizeof high,
         "AESend error: -600\n"},
        {"the system process", typeProcessSerialNumber, &kSystemProcess, sizeof kSystemProcess,
         "AESend error: -600\n"},
        {"pid 1", typeKernelProcessID, &systemPid, sizeof systemPid, "AESend error: -600\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Prefilled so that each failure, even a silent one, must be seen to clear the reply.
        AppleEvent reply{1, 1, {}};
        const std::string line = StandardErrorOf([&] {
            EXPECT_FALSE(
                AppleEventSend(c.type, c.bytes, c.size, kCoreEventClass, kAEOpenApplication, &reply));
        });
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(reply, AppleEvent{});
    }
    EXPECT_EQ(StandardErrorOf([] { EXPECT_FALSE(AppleEventSendToSystemProcess(kAEQuitApplication)); }),
              "AESend error: -600\n");
}

// Peers: copies of the event peer in bundles of their own, under a private root.
class AppleEventsBetweenProcesses : public testing::Test {
protected:
    // Ends and reaps the peers that are still running, also after a failed assertion. It runs
    // before the members are destroyed, so no peer outlives the folder it works in.
    ~AppleEventsBetweenProcesses() override {
        for (const pid_t pid : started) {
            kill(pid, SIGKILL);
            orvel::waitForExit(pid);
        }
    }

    // The bundle's path once its peer serves the given events.
    std::string startPeer(const std::string& name, std::vector<std::string> events) {
        const fs::path bundle = root / (name + ".app");
        const fs::path executable = bundle / "Contents/MacOS/peer";
        fs::create_directories(executable.parent_path());
        // The directories must exist before the copy. The copy throws if the target is already
        // there, so a name can be used only once per test.
        fs::copy_file(BORRIN_EVENT_PEER, executable);
        // The stream is a temporary, closed at the end of this statement, so the property list is
        // complete on disk before the peer starts.
        std::ofstream(bundle / "Contents/Info.plist")
            << ("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                "<string>peer</string></dict></plist>");
        orvel::SpawnRequest request;
        request.program = executable;
        // The peer gets the same root as this process so that both look for sockets in the same
        // place. The names of the events it should serve follow as plain arguments.
        request.arguments = {"--root", root.path().string(), "--record", record(name).string()};
        request.arguments.insert(request.arguments.end(), events.begin(), events.end());
        request.environment = orvel::ownEnvironment();
        request.endsWithStarter = true;
        pids[name] = orvel::spawnProcess(request);
        started.push_back(pids[name]);
        // Sending before the peer has written this line would race with its startup. An ASSERT
        // cannot be used here because the function returns a value.
        EXPECT_TRUE(waitFor([&] { return lines(name).find("ready\n") != std::string::npos; }));
        return bundle.string();
    }
    fs::path record(const std::string& name) const { return root / (name + ".record"); }
    std::string lines(const std::string& name) const {
        // The record does not exist until the peer first writes it; returning an empty string lets
        // waitFor keep polling.
        return fs::exists(record(name)) ? orvel::test::fileText(record(name)) : "";
    }
    ProcessSerialNumber process(const std::string& name) {
        return {0, static_cast<std::uint32_t>(pids[name])};
    }
    int exitStatus(const std::string& name) {
        // The pid is forgotten before it is reaped. Otherwise the destructor would later send
        // SIGKILL to a number the system may have given to another process.
        std::erase(started, pids[name]);
        return orvel::waitForExit(pids[name]);
    }

    const PrivateRoot privateRoot;
    // A shorthand into privateRoot, so it has to be declared after it: members are initialized in
    // declaration order.
    const orvel::test::TempFolder& root = privateRoot.folder;
    std::map<std::string, pid_t> pids;
    std::vector<pid_t> started;
};

TEST_F(AppleEventsBetweenProcesses, OpenAndQuitTravelWithTheirParameters) {
    const std::string viewer = startPeer("Viewer", {"odoc", "quit"});
    const auto document = root.file("Docs/report.txt", "r");
    const auto reference = orvel::referenceTo(document.string());
    AEDesc alias;
    ASSERT_TRUE(reference && AECreateAliasDescWithFSRef(&alias, nullptr, &*reference));
    const std::string note = "first";
    const AppleEventParamRecord records[] = {
        {keyDirectObject, typeAlias, alias.data.data(), static_cast<std::int64_t>(alias.data.size())},
        {kNoteKeyword, typeChar, note.data(), static_cast<std::int64_t>(note.size())}};
    const ProcessSerialNumber peer = process("Viewer");
    AppleEvent reply;
    ASSERT_TRUE(AppleEventSendDataArray(typeProcessSerialNumber, &peer, sizeof peer, kCoreEventClass,
                                        kAEOpenDocuments, &reply, records, 2));
    EXPECT_EQ(
        reply,
        (AppleEvent{kCoreEventClass, kAEAnswer, {{keyDirectObject, Text("opened " + document.string())}}}));
    // The whole record is compared, so the event must have been handled exactly once by the time
    // the reply arrived.
    EXPECT_EQ(lines("Viewer"), "ready\nodoc " + document.string() + " note=first\n");

    // Without a reply: taken at once, handled on the peer's next pass.
    ASSERT_TRUE(XStringAppleEvent::sendOpenFile(viewer, document.string()));
    // The send returns before the handler has run, so the record has to be polled. The empty note
    // tells this line from the earlier one, which ends in note=first.
    EXPECT_TRUE(waitFor(
        [&] { return lines("Viewer").find("odoc " + document.string() + " note=\n") != std::string::npos; }));

    // A handler's failure comes back in the reply.
    const AppleEventParamRecord broken{keyDirectObject, typeAlias, "xx", 2};
    ASSERT_TRUE(AppleEventSendDataArray(typeProcessSerialNumber, &peer, sizeof peer, kCoreEventClass,
                                        kAEOpenDocuments, &reply, &broken, 1));
    OSErr error = 0;
    EXPECT_TRUE(AppleEventGetParamDescData(&reply, keyErrorNumber, typeWildCard, &error, sizeof error));
    EXPECT_EQ(error, -43);

    ASSERT_TRUE(XStringProcesses::quitProcess(viewer));
    // Waiting for the exit first also means that the peer has finished writing before its record
    // is read for the quit line.
    EXPECT_EQ(exitStatus("Viewer"), 0) << "the peer's own quit, not a signal";
    EXPECT_NE(lines("Viewer").find("quit\n"), std::string::npos);
    EXPECT_FALSE(XStringProcesses::quitProcess(viewer)) << "nothing runs there any more";
}

TEST_F(AppleEventsBetweenProcesses, WithoutAHandlerQuitIsTheSignalAndOtherEventsFail) {
    struct Case {
        std::string name;
        std::vector<std::string> events;
        std::string oappLine;
    };
    // The two peers differ in how far an event gets: with no socket the connection fails with
    // -609, while a peer that listens but has no handler for the event answers -1708.
    const Case cases[] = {
        {"Silent", {}, "AESend error: -609\n"},         // no socket at all
        {"Reader", {"odoc"}, "AESend error: -1708\n"},  // a socket without these handlers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startPeer(c.name, c.events);
        const ProcessSerialNumber peer = process(c.name);
        EXPECT_EQ(StandardErrorOf([&] {
                      EXPECT_FALSE(AppleEventSend(typeProcessSerialNumber, &peer, sizeof peer,
                                                  kCoreEventClass, kAEOpenApplication, nullptr));
                  }),
                  c.oappLine);
        const std::int32_t pid = pids[c.name];
        // Quit succeeds where the open-application event just failed, because it falls back to
        // SIGTERM when no handler takes it.
        EXPECT_TRUE(AppleEventSend(typeKernelProcessID, &pid, sizeof pid, kCoreEventClass, kAEQuitApplication,
                                   nullptr));
        // waitForExit reports death by a signal as 128 plus its number, here 128 + 15 = 143, which
        // cannot be confused with a peer that exits by itself with 0.
        EXPECT_EQ(exitStatus(c.name), 128 + SIGTERM);
    }
}

// A user's program addresses only its own user's processes; root's reach every user's, as the
// uninstaller's root half quits every user's applications.
TEST_F(AppleEventsBetweenProcesses, AnotherUsersProcessIsRefusedButRootReachesEveryUser) {
    if (geteuid() != 0) GTEST_SKIP() << "a process of another user needs root to start";
    startPeer("Viewer", {"odoc", "quit"});
    const ProcessSerialNumber viewer = process("Viewer");
    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    const pid_t sender = fork();
    ASSERT_GE(sender, 0);
    // The child leaves only through _exit, so it never runs the fixture's destructor, which would
    // kill the viewer. Its exit codes tell the stages apart: 3 for the redirect, 2 for changing
    // user, 1 if an event got through, 0 if both were refused.
    if (sender == 0) {
        if (dup2(errors[1], STDERR_FILENO) < 0) _exit(3);
        // The group has to change first, since after setuid the process no longer has the right to
        // change it.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        // The send stands to the left of && so that it runs for both ids, even when the first was
        // not refused; two error lines are expected below.
        bool refused = true;
        for (const AEEventID id : {kAEOpenDocuments, kAEQuitApplication})
            refused = !AppleEventSend(typeProcessSerialNumber, &viewer, sizeof viewer, kCoreEventClass, id,
                                      nullptr) &&
                      refused;
        _exit(refused ? 0 : 1);
    }
    // The parent's copy of the write end must be closed, or the read loop below would never see
    // the end of the pipe.
    close(errors[1]);
    int status = 0;
    // Waiting before reading cannot block the child: its two lines are 42 bytes, far less than a
    // pipe holds.
    ASSERT_EQ(waitpid(sender, &status, 0), sender);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "uid 65534 reached root's process";
    std::string written;
    char chunk[256];
    for (ssize_t got; (got = read(errors[0], chunk, sizeof chunk)) > 0;) written.append(chunk, got);
    close(errors[0]);
    EXPECT_EQ(written, "AESend error: -10004\nAESend error: -10004\n") << "refused, not missing";
    EXPECT_EQ(kill(pids["Viewer"], 0), 0) << "the viewer was made to quit";
    EXPECT_EQ(lines("Viewer").find("quit\n"), std::string::npos);

    // This pipe keeps the second child alive: it blocks in read until the parent closes the write
    // end, or until a signal ends it.
    int hold[2];
    ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
    const pid_t stranger = fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) {
        char end;
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        // Without closing its own copy of the write end, the child would hold the pipe open itself
        // and never see it end.
        close(hold[1]);
        _exit(read(hold[0], &end, 1) == 0 ? 0 : 1);
    }
    close(hold[0]);
    // The signal must not go out while the child still runs as root, so its user id is read from
    // /proc until the change shows.
    ASSERT_TRUE(waitFor([&] {
        return orvel::test::fileText("/proc/" + std::to_string(stranger) + "/status").find("Uid:\t65534") !=
               std::string::npos;
    }));
    const std::int32_t target = stranger;
    EXPECT_TRUE(AppleEventSend(typeKernelProcessID, &target, sizeof target, kCoreEventClass,
                               kAEQuitApplication, nullptr));
    ASSERT_EQ(waitpid(stranger, &status, 0), stranger);
    // Closed only after the child has been reaped. Closing it earlier could let the child exit
    // with 0 through the end of the pipe and hide whether the signal arrived.
    close(hold[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << "root's quit without a listener is SIGTERM";
}

}  // namespace
}  // namespace borrin
