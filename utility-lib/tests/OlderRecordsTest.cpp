/*
 * Covers rectangle edits, version numbers as text, script calls that can only fail, and the
 * reading and writing of resource forks. The fork tests work on files in a temporary folder: a
 * reference to the file is opened, resources are read from the current file or put through the
 * returned number, and the fork is then parsed again to see what was stored. A second group builds
 * forks byte by byte, with overlapping or false offsets, and expects the parser to refuse them.
 * Those run in a forked child with limited address space, so that the cost of a refusal is tested
 * along with its result.
 */
#include "Borrin/OlderRecords.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <new>

#include <gtest/gtest.h>

#include <orvel/file_items.h>

#include "ResourceFork.h"
#include "ResourceForkBuilder.h"
#include "TempFolder.h"

namespace borrin {
namespace {

TEST(OlderRecordsRect, EdgesMoveAsTheirNamesSay) {
    struct Case {
        const char* name;
        void (*change)(Rect*);
        Rect expected;
    };
    // Rect fields run top, left, bottom, right. The start is left 10 and right 50, so moving the
    // right edge to 100 takes the left edge to 60 and keeps the width of 40, while resizing by 7
    // moves only the right edge, to 57.
    const Case cases[] = {
        {"right to 100", [](Rect* r) { RectRightMoveTo(r, 100); }, {0, 60, 20, 100}},
        {"left to 30", [](Rect* r) { RectLeftMoveTo(r, 30); }, {0, 30, 20, 50}},
        {"move by -5", [](Rect* r) { RectHorizontalMove(r, -5); }, {0, 5, 20, 45}},
        {"resize by 7", [](Rect* r) { RectRightResize(r, 7); }, {0, 10, 20, 57}},
    };
    for (const Case& c : cases) {
        Rect rect = RectMake(0, 10, 20, 50);
        c.change(&rect);
        EXPECT_TRUE(RectIsEqualTo(rect, c.expected)) << c.name;
    }
    const Rect rect = RectMake(0, 10, 20, 50);
    EXPECT_EQ(RectWidth(&rect), 40);
    EXPECT_EQ(RectRight(&rect), 50);
    EXPECT_EQ(RectWidth(nullptr), 0);
    EXPECT_EQ(RectRight(nullptr), 0);
    // There is nothing to compare; getting past this call is the check that null is tolerated.
    RectRightMoveTo(nullptr, 3);
}

TEST(OlderRecordsVersions, NumericVersionsAsText) {
    struct Case {
        NumVersion version;
        bool withNonRelease;
        const char* text;
    };
    // The major version and the two halves of the third field are separate digits: 0x01 and 0x23
    // give 1.2.3, and major 0x10 reads as 10, not 16. A half above nine is still printed in
    // decimal, so 0x5F gives 5.15. A stage that matches none of the known ones, 0x33, adds no
    // letter.
    const Case cases[] = {
        {{0, betaStage, 0x23, 0x01}, false, "1.2.3b"},    {{0, betaStage, 0x23, 0x01}, true, "1.2.3b.0"},
        {{4, finalStage, 0x10, 0x10}, true, "10.1.0.4"},  {{0, developStage, 0, 0}, false, "0.0.0d"},
        {{0, alphaStage, 0x5F, 0x99}, false, "99.5.15a"}, {{0, 0x33, 0, 2}, false, "2.0.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumVersionCopyString(&c.version, c.withNonRelease), c.text);
    EXPECT_FALSE(NumVersionCopyString(nullptr, true));
}

TEST(OlderRecordsScripts, ThereIsNoAppleScriptHere) {
    // Both descriptors start out filled, so that the comparisons with an empty AEDesc prove the
    // failing call cleared them.
    AEDesc text{1, {1}, {}}, result{1, {1}, {}};
    const std::string source = "return 1";
    EXPECT_EQ(OSAExecuteScriptString(&source, &text, &result), coreFoundationUnknownErr);
    EXPECT_EQ(text, AEDesc{});
    EXPECT_EQ(result, AEDesc{});
    EXPECT_EQ(OSAExecuteScriptString(nullptr, nullptr, nullptr), coreFoundationUnknownErr);
    EXPECT_EQ(OSARunScriptFileRef(nullptr, &text, nullptr), coreFoundationUnknownErr);
    EXPECT_EQ(OSALoadFileFromRef(nullptr, nullptr), kOSANullScript);
}

constexpr std::uint32_t kVers = 0x76657273;

TEST(OlderRecordsResources, VersionResourcesOfTheCurrentFile) {
    orvel::test::TempFolder folder{"borrin-rsrc"};
    const auto file = folder.file("Tool", "code").string();
    const std::vector<std::uint8_t> vers = VersResource(0x01, 0x23, betaStage, 0, "1.2.3b", "1.2.3b, Orvel");
    ASSERT_TRUE(orvel::writeResourceFork(file, ResourceForkWith({{0x76657273, 1, vers}})));
    FSRef reference;
    reference = *orvel::referenceTo(file);
    std::int16_t opened = RFOpen(&reference, false);
    ASSERT_NE(opened, -1);
    VersRec record;
    ASSERT_TRUE(RFGetVersion(1, &record));
    EXPECT_EQ(VersRecCopyVersionString(&record, false), "1.2.3b");
    EXPECT_EQ(VersRecCopyShortString(&record, kCFStringEncodingMacRoman), "1.2.3b");
    EXPECT_EQ(VersRecCopyLongString(&record, kCFStringEncodingMacRoman), "1.2.3b, Orvel");
    EXPECT_FALSE(RFGetVersion(2, &record));
    EXPECT_FALSE(RFGetVersion(1, nullptr));
    // Closing takes a pointer because it resets the number to -1. The second close below therefore
    // gets -1 and has to be harmless.
    RFClose(&opened);
    EXPECT_EQ(opened, -1);
    EXPECT_EQ(RFCurrentResourceFile(), -1);
    EXPECT_FALSE(RFGetVersion(1, &record)) << "no file is current now";
    RFClose(&opened);

    ASSERT_TRUE(orvel::writeResourceFork(file, ResourceForkWith({{0x76657273, 1, {1, 2, 3, 4, 5, 6, 7}}})));
    opened = RFOpen(&reference, false);
    EXPECT_FALSE(RFGetVersion(1, &record)) << "seven bytes are too few";
    RFClose(&opened);
}

// A writable map: made on an item without a fork, changed resource by resource, written to the
// item's fork at once, kept whole (names, other resources) and read back by another open.
TEST(OlderRecordsResources, WritableFilesWriteTheirMapToTheFork) {
    orvel::test::TempFolder folder{"borrin-rsrc-write"};
    const auto file = folder.file("Tool", "code").string();
    FSRef reference = *orvel::referenceTo(file);
    // Opening for reading never creates a fork, so this has to come before the writable open,
    // which does.
    std::int16_t readOnly = RFOpen(&reference, false);
    EXPECT_EQ(readOnly, -1) << "no fork to read";
    std::int16_t writable = RFOpen(&reference, true);
    ASSERT_NE(writable, -1);
    EXPECT_EQ(RFCurrentResourceFile(), writable);
    // Read straight from the file while it is still open: the empty map must already be there
    // before any resource is put.
    const auto empty = orvel::readResourceFork(file);
    ASSERT_TRUE(empty);
    ASSERT_TRUE(ResourceFork::parse(*empty)) << "an empty map was written";
    EXPECT_EQ(ResourceFork::parse(*empty)->count(), 0u);

    const std::vector<std::uint8_t> vers = VersResource(0x02, 0x10, finalStage, 0, "2.1", "2.1, Orvel");
    const std::string name = "Version";
    ASSERT_TRUE(RFPutResource(writable, kVers, 1, vers, &name));
    ASSERT_TRUE(RFPutResource(writable, 0x49434e23, -5, std::vector<std::uint8_t>{9, 8}, nullptr));
    ASSERT_TRUE(RFPutResource(writable, 0x49434e23, 7, std::vector<std::uint8_t>{}, nullptr));
    EXPECT_EQ(RFGetResource(0x49434e23, -5), (std::vector<std::uint8_t>{9, 8}));
    // A name is stored behind a single length byte, so 255 bytes is the longest that fits and 256
    // must be refused.
    const std::string tooLong(256, 'n');
    EXPECT_FALSE(RFPutResource(writable, kVers, 2, vers, &tooLong));
    EXPECT_FALSE(RFRemoveResource(writable, kVers, 99)) << "nothing to remove";
    ASSERT_TRUE(RFRemoveResource(writable, 0x49434e23, 7));

    // The writable file is still open here, so these checks show that each change reached the fork
    // without waiting for a close.
    const auto written = orvel::readResourceFork(file);
    ASSERT_TRUE(written);
    const auto parsed = ResourceFork::parse(*written);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->count(), 2u);
    EXPECT_EQ(parsed->find(kVers, 1), vers);
    EXPECT_EQ(parsed->nameOf(kVers, 1), name);
    EXPECT_EQ(parsed->find(0x49434e23, -5), (std::vector<std::uint8_t>{9, 8}));
    // A resource put with a null name has no name at all, which differs from an empty one.
    EXPECT_EQ(parsed->nameOf(0x49434e23, -5), std::nullopt);

    // Replaced bytes keep the name; a file opened read-only changes nothing.
    readOnly = RFOpen(&reference, false);
    ASSERT_NE(readOnly, -1);
    VersRec record;
    ASSERT_TRUE(RFGetVersion(1, &record));
    // The file opened last is the current one, so this version is read through `readOnly`.
    EXPECT_EQ(VersRecCopyLongString(&record, kCFStringEncodingMacRoman), "2.1, Orvel");
    EXPECT_FALSE(RFPutResource(readOnly, kVers, 1, vers, nullptr));
    // A null name on an existing resource means "keep the name", not "remove it".
    ASSERT_TRUE(RFPutResource(writable, kVers, 1, std::vector<std::uint8_t>(8, 0), nullptr));
    EXPECT_EQ(ResourceFork::parse(*orvel::readResourceFork(file))->nameOf(kVers, 1), name);
    RFClose(&readOnly);
    RFClose(&writable);
    EXPECT_FALSE(RFPutResource(writable, kVers, 1, vers, nullptr)) << "closed";

    // The item replaced at its path is not written through the old reference.
    const std::int16_t again = RFOpen(&reference, true);
    ASSERT_NE(again, -1);
    // The rename puts a different item at the same path. The put must then fail, and the empty
    // vector below shows that the newcomer got no fork.
    std::filesystem::rename(folder.file("Other", "another"), file);
    EXPECT_FALSE(RFPutResource(again, kVers, 3, vers, nullptr));
    EXPECT_EQ(orvel::readResourceFork(file), std::vector<std::uint8_t>{});
    // `again` is const and RFClose writes -1 through its pointer, so it is given a copy.
    std::int16_t closing = again;
    RFClose(&closing);
}

TEST(OlderRecordsResources, TheWrittenLayoutRoundTrips) {
    auto fork = ResourceFork::parse(ResourceForkWith({{0x76657273, 1, {1, 2, 3}}, {0x49434e23, -5, {9}}}));
    ASSERT_TRUE(fork);
    // 70000 does not fit in 16 bits, so a length or offset cut to two bytes would show here. The
    // resource joins a type that already exists, which also tests adding to a list.
    fork->put(0x49434e23, 300, std::vector<std::uint8_t>(70000, 7), "large");
    const auto bytes = fork->bytes();
    ASSERT_TRUE(bytes);
    const auto back = ResourceFork::parse(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->count(), 3u);
    EXPECT_EQ(back->find(0x76657273, 1), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(back->find(0x49434e23, 300), std::vector<std::uint8_t>(70000, 7));
    EXPECT_EQ(back->nameOf(0x49434e23, 300), "large");
    // Writing has to be stable: parsing and writing again may not reorder or pad anything.
    EXPECT_EQ(back->bytes(), bytes) << "written again, the same bytes";
    const auto none = ResourceFork::parse(*ResourceFork().bytes());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count(), 0u);
}

TEST(OlderRecordsResources, MalformedForksAreRefused) {
    const auto fork = ResourceForkWith({{0x76657273, 1, {1, 2, 3}}, {0x49434e23, -5, {9}}});
    // The undamaged fork has to parse first; otherwise the refusals below would prove nothing
    // about the damage.
    const auto parsed = ResourceFork::parse(fork);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->count(), 2u);
    EXPECT_EQ(parsed->find(0x49434e23, -5), (std::vector<std::uint8_t>{9}));
    // `cut` stays below the full size, so each length tried is a true prefix. Length 0 is among
    // them.
    for (std::size_t cut = 0; cut < fork.size(); cut += 7) {
        EXPECT_FALSE(ResourceFork::parse(std::span(fork).first(cut))) << cut;
    }
    auto lying = fork;
    // Bytes 8 to 11 hold the data length in big-endian order, so 0x7F in the first claims about 2
    // GB.
    lying[8] = 0x7F;  // a data length far past the end
    EXPECT_FALSE(ResourceFork::parse(lying));
}

// A map head (type list at 28, names at `names`) and its type list: `types` entries of
// (type, references, list offset from the type list).
std::vector<std::uint8_t> MapWith(
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>& types,
    std::uint32_t names = 0) {
    // The head is 24 zero bytes and two 2-byte offsets, so the type list begins at 28 with its
    // count. Counts are stored less one. A type entry takes 8 bytes, so the first free place for
    // references, measured from the type list, is 2 + 8 × types: 10 for one type, 18 for two.
    std::vector<std::uint8_t> map(24, 0);
    PutBigEndian(map, 28, 2);
    PutBigEndian(map, names, 2);
    PutBigEndian(map, static_cast<std::uint32_t>(types.size() - 1), 2);
    for (const auto& [type, count, list] : types) {
        PutBigEndian(map, type, 4);
        PutBigEndian(map, count - 1, 2);
        PutBigEndian(map, list, 2);
    }
    return map;
}

// Appends one 12-byte reference: id, name offset, attributes, a 3-byte offset into the data area,
// and four reserved bytes. The id is cast to unsigned so that a negative one keeps its bit
// pattern; -5 is stored as 0xFFFB. A name offset of 0xFFFF means no name.
void PutReference(std::vector<std::uint8_t>& map, std::int16_t id, std::uint32_t name, std::uint32_t offset) {
    PutBigEndian(map, static_cast<std::uint16_t>(id), 2);
    PutBigEndian(map, name, 2);
    PutBigEndian(map, 0, 1);
    PutBigEndian(map, offset, 3);
    PutBigEndian(map, 0, 4);
}

// A data area of one entry of `length` bytes.
std::vector<std::uint8_t> OneEntry(std::uint32_t length) {
    std::vector<std::uint8_t> data;
    PutBigEndian(data, length, 4);
    // The 4-byte length stands in front of the body and is not counted in it.
    data.resize(4 + length, 0x5A);
    return data;
}

// Types that share one list of references to one body.
std::vector<std::uint8_t> SharedListFork(std::uint32_t types, std::uint32_t references, std::uint32_t body) {
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> list;
    // Each type gets the same list offset, just past the type entries, so the single list written
    // below serves them all.
    for (std::uint32_t t = 0; t < types; ++t) list.emplace_back(0x41414100 + t, references, 2 + 8 * types);
    auto map = MapWith(list);
    for (std::uint32_t r = 0; r < references; ++r) PutReference(map, static_cast<std::int16_t>(r), 0xFFFF, 0);
    return ForkOf(OneEntry(body), map);
}

// The hostile forks and sound ones; `inFile` ones are small enough for a file's fork on any file
// system (ext4 keeps an attribute within one block).
struct ForkCase {
    const char* name;
    std::vector<std::uint8_t> fork;
    bool opens;
    bool inFile = false;
};

std::vector<ForkCase> ForkCases() {
    // Sizes are chosen so that copying a body or name for each reference would cost far more than
    // the fork itself: 158 × 105 × 1266 bytes is about 21 million, 64 × 1000 × 16000 about a
    // billion. The sound cases at the end make sure that the parser does not simply refuse
    // everything.
    std::vector<ForkCase> cases;
    // 158 types share one list of 105 references to one 1266-byte body: 21 MB from 3.9 KB.
    cases.push_back({"a 3.9 KB fork of types sharing a list", SharedListFork(158, 105, 1266), false, true});
    // 64 types share one list of 1000 references to one 16 KB body: a gigabyte.
    cases.push_back({"types sharing one reference list", SharedListFork(64, 1000, 16000), false});
    {  // 2000 references to one 36 KB body.
        // Offset 10 is right behind the single type entry. One copy per reference would take 2000
        // × 36000 bytes, 72 million.
        auto map = MapWith({{kVers, 2000, 10}});
        for (int r = 0; r < 2000; ++r) PutReference(map, static_cast<std::int16_t>(r), 0xFFFF, 0);
        cases.push_back({"references sharing one body", ForkOf(OneEntry(36000), map), false});
    }
    {  // The second entry lies inside the first one's body.
        auto data = OneEntry(100);
        // The outer body covers bytes 4 to 103. Writing the length 50 into its first four bytes
        // makes a second entry at offset 4, with a body at 8 to 57, wholly inside the first.
        data[4] = data[5] = data[6] = 0;
        data[7] = 50;
        auto map = MapWith({{kVers, 2, 10}});
        PutReference(map, 1, 0xFFFF, 0);
        PutReference(map, 2, 0xFFFF, 4);
        cases.push_back({"bodies overlapping partway", ForkOf(data, map), false});
    }
    {  // Two lists of two references each, the second starting at the first one's second entry.
        // The first list starts at 18 and holds two 12-byte references, so 30 is its second one.
        // Three references are therefore enough for two lists of two, the middle one belonging to
        // both.
        auto map = MapWith({{kVers, 2, 18}, {0x49434e23, 2, 30}});
        std::vector<std::uint8_t> data;
        for (int r = 0; r < 3; ++r) {
            PutReference(map, static_cast<std::int16_t>(r), 0xFFFF, static_cast<std::uint32_t>(data.size()));
            // Each reference gets an empty entry of its own, so the shared list is the only
            // overlap in this fork.
            PutBigEndian(data, 0, 4);
        }
        cases.push_back({"reference lists overlapping partway", ForkOf(data, map), false});
    }
    {  // 3000 references named by one 255-byte name.
        // The names start behind the 28-byte head, the 10-byte type list and 3000 references of 12
        // bytes: 36038, which still fits the 2-byte offset.
        auto map = MapWith({{kVers, 3000, 10}}, 28 + 10 + 12 * 3000);
        std::vector<std::uint8_t> data;
        for (int r = 0; r < 3000; ++r) {
            PutReference(map, static_cast<std::int16_t>(r), 0, static_cast<std::uint32_t>(data.size()));
            PutBigEndian(data, 0, 4);
        }
        // One length byte and 255 characters. Since each reference uses name offset 0, separate
        // copies would take 765000 bytes.
        map.push_back(255);
        map.resize(map.size() + 255, 'n');
        cases.push_back({"references sharing one name", ForkOf(data, map), false});
    }
    {  // The header's data area takes in the map.
        auto fork = ResourceForkWith({{kVers, 1, std::vector<std::uint8_t>(64, 1)}});
        // Byte 11 is the lowest byte of the data length, which was 68 (a 4-byte length and 64
        // bytes) and becomes 255. Growing the fork to 16 + 255 bytes keeps that area within the
        // fork, so the overlap with the map is the reason to refuse it.
        fork[11] = 0xFF;
        fork.resize(16 + 0xFF, 0);
        cases.push_back({"a map inside the data area", fork, false});
    }
    cases.push_back({"two sound resources of 1 KB",
                     ResourceForkWith({{kVers, 1, std::vector<std::uint8_t>(1000, 1)},
                                       {0x49434e23, -5, std::vector<std::uint8_t>(1000, 2)}}),
                     true, true});
    cases.push_back({"two sound resources of 20 KB",
                     ResourceForkWith({{kVers, 1, std::vector<std::uint8_t>(20000, 1)},
                                       {0x49434e23, -5, std::vector<std::uint8_t>(20000, 2)}}),
                     true});
    return cases;
}

// These exit codes stay apart from the 2 of a failed limit, the -1 of a failed fork or wait, and
// the 128 and up of a signal, so a mismatch tells what happened.
enum ChildEnd { kRefused = 10, kOpened = 11, kOutOfMemory = 12 };

// Runs `open` in a child whose address space may grow by `bound` bytes only: how the child ended.
int InBoundedChild(std::size_t bound, const std::function<bool()>& open) {
    // The child has a copy of the parent's memory, so `open` can use captured data, and the limit
    // set there never touches the test process.
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::size_t pages = 0;
        // The first number in statm is the total size of the address space in pages. RLIMIT_AS
        // limits that total, so the allowance is added to what is already mapped.
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + bound;
        const rlimit bounded{limit, limit};
        if (::setrlimit(RLIMIT_AS, &bounded) != 0) ::_exit(2);
        // `_exit` leaves without running destructors or exit handlers, which would otherwise
        // remove the parent's temporary folder or print its buffered output twice. It also keeps
        // the child from returning into the test.
        try {
            ::_exit(open() ? kOpened : kRefused);
        } catch (const std::bad_alloc&) {
            ::_exit(kOutOfMemory);
        }
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Overlapping maps made the reader copy the fork's body once per entry (a 3.9 KB fork took
// 168 MB): every such fork is refused, in memory bounded by its size.
TEST(OlderRecordsResources, HostileForksAreRefusedInBoundedMemory) {
    // 16 MB is less than the 21 MB that the smallest fork of shared types would need, so a reader
    // that copies per reference ends as kOutOfMemory and not as kRefused.
    constexpr std::size_t kBound = 16 << 20;
    orvel::test::TempFolder folder{"borrin-rsrc-hostile"};
    for (const ForkCase& c : ForkCases()) {
        const int expected = c.opens ? kOpened : kRefused;
        EXPECT_EQ(InBoundedChild(kBound, [&] { return ResourceFork::parse(c.fork).has_value(); }), expected)
            << c.name;
        if (!c.inFile) continue;
        // Leaves room below a 4096-byte block, so that writing the fork does not fail for a reason
        // unrelated to the test.
        ASSERT_LE(c.fork.size(), 3900u) << c.name;
        const auto file = folder.file(c.name, "code").string();
        ASSERT_TRUE(orvel::writeResourceFork(file, c.fork)) << c.name;
        const FSRef reference = *orvel::referenceTo(file);
        // The same verdict is wanted through the file interface, where a refused fork shows as -1.
        EXPECT_EQ(InBoundedChild(kBound, [&] { return RFOpen(&reference, false) != -1; }), expected)
            << c.name;
    }
}

}  // namespace
}  // namespace borrin
