/*
 * Checks how a camera's vendor, product, version and protocols are matched against the handler
 * lines in a folder, and how a device identifier is made from a device record. Most matcher tests
 * write registration files into a HandlerFolder, point HandlerSettings at it and compare the
 * result of Find, which pairs the handled flag with the command. The files are read anew on a
 * lookup, so a test may rewrite one between two calls. One test works on the staged configuration
 * instead, to keep the shipped camera list and the shipped handler lines in step.
 */
#include "DeviceIdentity.h"
#include "HandlerFiles.h"
#include "HandlerMatcher.h"
#include "Nimbrel/NimbrelConfig.h"
#include "StaticCameraList.h"
#include "TestPlaces.h"

#include <gtest/gtest.h>

#include "FileText.h"

#include <orvel/log.h>

#include <sstream>
#include <string_view>
#include <utility>

namespace nimbrel {

namespace {

struct Match {
    bool handled;
    std::string command;
    bool operator==(const Match&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Match& m) {
    return out << (m.handled ? "handled" : "not handled") << " '" << m.command << "'";
}

// Puts FindHandler's return value and its output command into one value, so a single comparison
// covers both. The command matters even when the device is not handled: it then tells whether
// another daemon's exact line was met.
Match Find(const HandlerSettings& settings, uint32_t vid, uint32_t pid, uint32_t version,
           std::vector<std::wstring> protocols) {
    Match m;
    m.handled = FindHandler(settings, vid, pid, version, protocols, m.command);
    return m;
}

}  // namespace

TEST(HandlerMatcher, FirstExactLineDecidesAndTheFirstGenericLineOfThisDaemonServes) {
    HandlerFolder folder("nimbrel-handlers");
    // The fields are this daemon's ID, its protocol version, the exact-version switch, the folder
    // and the user ID for the registration files, here the one that writes them.
    HandlerSettings settings{"mine", 0x20004, 0, folder.path.string(), getuid()};
    // The first generic line ends in CR LF and the others in LF alone; neither may end up in the
    // command, while the trailing & must stay. The exact lines follow the generic ones, so a
    // search that stopped at its first hit would give the wrong command.
    folder.Write("a.ini",
                 "# a comment line\n"
                 "mine 0 0 $DSC first generic &\r\n"
                 "mine 0 0 $DSC second generic\n"
                 "mine 4b0 42 PTP exact for mine\n"
                 "other 4b0 43 $DSC exact for another daemon\n"
                 "mine 4b0 44 MOD\n"
                 "mine 4b0 45 " +
                     std::string(70, 'p') +
                     " too long a protocol\n"
                     "mine zz 45 $DSC not a number\n");
    // Each of these files holds an exact line for product 46. Were one of them read, its command
    // would win over the generic one, so getting "first generic &" proves that it was passed over.
    for (const char* name : {"b.ini.disabled", "b.ini~", "b.ini.dpkg-old"})
        folder.Write(name, "mine 4b0 46 $DSC found in a disabled or backup copy\n");
    folder.Write("c.txt", "mine 4b0 47 $DSC not a registration file\n");
    // Mode 0646 lets others write the file, which is enough to have it skipped although its name
    // and its line are well formed.
    folder.Write("d.ini", "mine 4b0 48 $DSC written by anyone\n", 0646);

    struct Case {
        const char* name;
        uint32_t vid, pid, version;
        std::vector<std::wstring> protocols;
        Match expected;
    } cases[] = {
        {"no protocol means $DSC: generic", 0x4b0, 0x99, 0x20004, {}, {true, "first generic &"}},
        {"exact line", 0x4b0, 0x42, 0x20000, {L"PTP", L"x"}, {true, "exact for mine"}},
        {"exact line of another daemon", 0x4b0, 0x43, 0x20004, {}, {false, "exact for another daemon"}},
        {"line without command: the module", 0x4b0, 0x44, 0, {L"MOD"}, {true, ""}},
        {"protocol nobody serves", 0x4b0, 0x42, 0x20004, {L"NONE"}, {false, ""}},
        {"newer device refused", 0x4b0, 0x42, 0x20005, {L"PTP"}, {false, ""}},
        {"only names ending in .ini count", 0x4b0, 0x46, 0x20004, {}, {true, "first generic &"}},
        {"other file names are not read", 0x4b0, 0x47, 0x20004, {}, {true, "first generic &"}},
        {"file others may write is skipped", 0x4b0, 0x48, 0x20004, {}, {true, "first generic &"}},
    };
    // With the switch at 0 a device may be older than the daemon's 0x20004 but not newer: 0x20000
    // is served and 0x20005 is not.
    for (const Case& c : cases)
        EXPECT_EQ(Find(settings, c.vid, c.pid, c.version, c.protocols), c.expected) << c.name;

    HandlerSettings exact = settings;
    // Now the versions must be equal, so even the older 0x20003 is refused, while 0x20004 still
    // finds its exact line.
    exact.requireExactVersion = 1;
    EXPECT_EQ(Find(exact, 0x4b0, 0x42, 0x20004, {L"PTP"}), (Match{true, "exact for mine"}));
    EXPECT_EQ(Find(exact, 0x4b0, 0x42, 0x20003, {L"PTP"}), (Match{false, ""}));

    // A folder that does not exist counts as one without lines: no handler, an empty command and
    // no error.
    HandlerSettings missing = settings;
    missing.folder = (folder.path / "nowhere").string();
    EXPECT_EQ(Find(missing, 0x4b0, 0x42, 0, {}), (Match{false, ""}));
}

TEST(HandlerMatcher, GenericLineThenAnotherDaemonsExactLineLeavesTheDeviceUnhandled) {
    HandlerFolder folder("nimbrel-handlers-order");
    HandlerSettings settings{"mine", 0, 0, folder.path.string(), getuid()};
    folder.Write("1.ini", "mine 0 0 $DSC generic\n");
    folder.Write("2.ini", "other 4b0 42 $DSC theirs\n");
    // The generic line in 1.ini would serve the camera, but the exact line in 2.ini overrides it.
    // As that line belongs to another daemon, the camera is left alone and the command names the
    // one found there.
    EXPECT_EQ(Find(settings, 0x4b0, 0x42, 0, {}), (Match{false, "theirs"}));
}

// A camera that gets no handler is traced in the debug log line by line; the files' own text is
// escaped there, as every outside text in the log is.
TEST(HandlerMatcher, MatchingIsTracedInTheDebugLog) {
    HandlerFolder folder("nimbrel-handlers-trace");
    HandlerSettings settings{"mine", 0, 0, folder.path.string(), getuid()};
    folder.Write("a.ini",
                 "not a handler line\n"
                 "mine 4b0 42 PTP theirs\n"
                 "other 0 0 $DSC generic of another\n"
                 "mine 0 0 $DSC /bin/first \x1b[31m\n"
                 "mine 0 0 $DSC /bin/second\n"
                 "mine 4b0 43 $DSC exact\n");
    std::vector<std::pair<orvel::LogLevel, std::string>> lines;
    // The sink writes into a local vector by reference, so the earlier sink must be back before
    // this test ends. It is restored right after the lookup, which also keeps other log output out
    // of the comparison.
    const orvel::LogSink earlier = orvel::setLogSink(
        [&](orvel::LogLevel level, std::string_view text) { lines.emplace_back(level, text); });
    const Match found = Find(settings, 0x4b0, 0x43, 0, {});
    orvel::setLogSink(earlier);
    EXPECT_EQ(found, (Match{true, "exact"}));
    const std::string file = orvel::escapedForLog((folder.path / "a.ini").string());
    // The trace of a line stops at the first test it fails. The PTP line gets one row, as the
    // device speaks $DSC; the line of the other daemon passes protocol and zero IDs but gets no
    // GUID row; the second generic line gets none either, because the first is already kept. The
    // last line shows the IDs in decimal: 4b0 is 1200 and 43 is 67. The first line of the file
    // cannot be parsed and leaves no row.
    const std::vector<std::string> expected = {
        "Nimbrel: MATCHING file " + file,
        "         MATCHING mine 000004b0 00000042 PTP path=theirs",
        "         MATCHING other 00000000 00000000 $DSC path=generic of another",
        "         MATCHING, my protocol",
        "         MATCHING, vid, pid are ZERO (generic)",
        "         MATCHING mine 00000000 00000000 $DSC path=/bin/first \\x1b[31m",
        "         MATCHING, my protocol",
        "         MATCHING, vid, pid are ZERO (generic)",
        "         MATCHING, GUID is the same (mine)  (generic)",
        "         MATCHING mine 00000000 00000000 $DSC path=/bin/second",
        "         MATCHING, my protocol",
        "         MATCHING, vid, pid are ZERO (generic)",
        "         MATCHING mine 000004b0 00000043 $DSC path=exact",
        "         MATCHING, my protocol",
        "         MATCHING, vid, pid are the same (1200,67)",
        "         MATCHING, GUID is the same (mine)",
    };
    std::vector<std::string> texts;
    for (const auto& [level, text] : lines) {
        EXPECT_EQ(level, orvel::LogLevel::Debug) << text;
        texts.push_back(text);
    }
    EXPECT_EQ(texts, expected);
}

TEST(HandlerMatcher, LinesOfMoreThan1023BytesArePassedOverWhole) {
    HandlerLine line;
    // Numbers are hexadecimal with or without 0x, and quotes and the & stay in the command as
    // written; only the line break is dropped.
    EXPECT_TRUE(ParseHandlerLine("g 0x4B0 0 $DSC /bin/x -plugin \"/a b\" &\r\n", line));
    EXPECT_EQ(line.vendorId, 0x4b0u);
    EXPECT_EQ(line.command, "/bin/x -plugin \"/a b\" &");
    EXPECT_FALSE(ParseHandlerLine("g 1 2\n", line));
    // A command of 512 bytes is one too many, so the line is refused rather than cut.
    EXPECT_FALSE(ParseHandlerLine("g 1 2 P " + std::string(512, 'c'), line));

    HandlerFolder folder("nimbrel-handlers-long");
    HandlerSettings settings{"mine", 0, 0, folder.path.string(), getuid()};
    // No tail of an over-long line is read as a line of its own.
    folder.Write("long.ini", "x " + std::string(1021, 'y') + "mine 4b0 42 $DSC tail\n");
    // "x " and 1021 times y make exactly 1023 bytes. A reader that cut the line there would find a
    // well-formed handler line for product 42 in the remainder.
    EXPECT_EQ(Find(settings, 0x4b0, 0x42, 0, {}), (Match{false, ""}));
    // 1023 bytes before the line break still make a line.
    std::string longest = "mine 4b0 43 $DSC /bin/true ";
    // The text so far has 27 bytes, so 996 more fill the line to 1023. Its command then has 1006
    // bytes, which is why the line is read but not used.
    longest += std::string(1023 - longest.size(), 'a');
    folder.Write("longest.ini", longest + "\r\n");
    EXPECT_FALSE(Find(settings, 0x4b0, 0x43, 0, {}).handled);  // read, but its command is over 511 bytes
    // The same length with a short command: 16 bytes up to $DSC, 1005 spaces and "ok" make 1023.
    // The spaces before the command are not part of it.
    folder.Write("longest.ini", "mine 4b0 43 $DSC" + std::string(1023 - 16 - 2, ' ') + "ok\r\n");
    EXPECT_EQ(Find(settings, 0x4b0, 0x43, 0, {}), (Match{true, "ok"}));
}

// A registration file over the 256 KiB cap is not refused: its lines within the cap count and
// the rest is never read.
TEST(HandlerMatcher, AFileOverTheCapIsReadUpToIt) {
    HandlerFolder folder("nimbrel-handlers-big");
    HandlerSettings settings{"mine", 0, 0, folder.path.string(), getuid()};
    std::string text = "mine 4b0 42 $DSC within\n";
    const std::string filler = "# " + std::string(100, '-') + "\n";
    while (text.size() < 256 * 1024) text += filler;
    // The loop ends at or past 262144 bytes, so this line begins beyond the cap, at offset 262159:
    // 24 bytes of the first line and 2545 fillers of 103 bytes.
    text += "mine 4b0 43 $DSC beyond\n";
    folder.Write("big.ini", text);
    EXPECT_EQ(Find(settings, 0x4b0, 0x42, 0, {}), (Match{true, "within"}));
    EXPECT_EQ(Find(settings, 0x4b0, 0x43, 0, {}), (Match{false, ""}));
}

// The example line of the shipped camera lists' folder, met by the shipped handler lines, goes to the
// storage server (its pictures are stored), and the list names in a comment line what each
// protocol word of those handler lines starts.
TEST(HandlerMatcher, TheShippedCameraListsExampleGoesToTheStorageServer) {
    const std::filesystem::path stage = orvel::test::stageFolder();
    const std::string list = orvel::test::fileText(stage / "etc/orvel/ptpsock-cameras.d/README");
    std::vector<std::string> comments;
    std::vector<ptpsock::ListedCamera> examples;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("#")) continue;
        // The example is commented out in the shipped file, so each comment line is parsed without
        // its #. A line that yields a camera is the example, and the others are kept as prose for
        // the check on protocol words below.
        std::vector<ptpsock::ListedCamera> cameras = ptpsock::parseCameraList(line.substr(1));
        if (cameras.empty()) comments.push_back(line);
        for (ptpsock::ListedCamera& camera : cameras) examples.push_back(std::move(camera));
    }
    ASSERT_EQ(examples.size(), 1u) << "one example line, as the transport reads it:\n" << list;
    const ptpsock::CameraInfo& example = examples[0].info;

    NimbrelConfig config;
    ASSERT_TRUE(ParseDriverConfig((stage / "lib/orvel/Pirrow.ini").string(), config));
    const std::filesystem::path handlers = stage / "etc/orvel/Pirrow";
    HandlerSettings settings{config.StackGuid, config.ProtocolVersion, config.RequireExactVersion,
                             handlers.string(), getuid()};
    std::vector<std::wstring> protocols;
    for (const std::string& protocol : example.protocols)
        protocols.emplace_back(protocol.begin(), protocol.end());
    // The list keeps the IDs as hexadecimal text while the matcher wants numbers. Text that is no
    // number makes stoul throw, which fails the test.
    const Match match =
        Find(settings, uint32_t(std::stoul(example.vendorId, nullptr, 16)),
             uint32_t(std::stoul(example.productId, nullptr, 16)), example.protocolVersion, protocols);
    EXPECT_TRUE(match.handled) << match;
    EXPECT_NE(match.command.find("/OvPtpipStorage.app/"), std::string::npos) << match;

    for (const std::filesystem::directory_entry& file : std::filesystem::directory_iterator(handlers)) {
        HandlerLine line;
        // The whole text of the file is parsed as one line, so each shipped file must begin with
        // its handler line, not with a comment.
        ASSERT_TRUE(ParseHandlerLine(orvel::test::fileText(file.path()), line)) << file.path();
        const bool named = std::any_of(comments.begin(), comments.end(), [&](const std::string& comment) {
            // The spaces on both sides keep a protocol word from being found inside a longer one.
            return comment.find(" " + line.protocol + " ") != std::string::npos;
        });
        EXPECT_TRUE(named) << "no comment line says what " << line.protocol << " starts (" << file.path()
                           << ")\n"
                           << list;
    }
}

// A comma and a backslash become &. Other characters lose all but their low 7 bits, and a result
// in the control range is raised by 64: a tab, 9, becomes 73, which is I; U+00E9 becomes 0x69,
// which is i; U+0080 becomes 0 and then 64, which is @. A null or empty identifier gives way to
// the device path.
TEST(DeviceIdentity, CleanedIdentifiers) {
    struct Case {
        const wchar_t* id;
        std::wstring expected;
    } cases[] = {
        {L"Cam,1\\A", L"Cam&1&A"}, {L"a\tb", L"aIb"},    {L"\u00e9", L"i"},
        {L"\u0080", L"@"},         {L"\u008c", L"L"},  // masked to 0x0C, then raised by 64
        {nullptr, L"ptpip:/dev"},  {L"", L"ptpip:/dev"},
    };
    for (const Case& c : cases) {
        PtpiDeviceDesc record{};
        record.size = sizeof record;
        record.deviceId = c.id;
        EXPECT_EQ(MakeDeviceId(L"ptpip:/dev", &record), c.expected);
    }
    std::wstring longId(200, L'x');
    PtpiDeviceDesc record{};
    record.size = sizeof record;
    record.deviceId = longId.c_str();
    // An identifier of 200 characters is cut to 172.
    EXPECT_EQ(MakeDeviceId(L"p", &record).size(), 172u);
    // The record's size field says how far it reaches, so deviceId must not be used here even
    // though the pointer is set; the path takes its place.
    record.size = 24;  // the record ends before the identifier
    EXPECT_EQ(MakeDeviceId(L"p", &record), L"p");
}

}  // namespace nimbrel
