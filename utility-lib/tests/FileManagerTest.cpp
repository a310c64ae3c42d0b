/*
 * Exercises the file reference functions against real files in temporary folders. A typical test
 * builds a small tree, turns paths into FSRef values with ReferenceTo, calls the functions and
 * compares the outcome with what is on disk. Where the storage format matters, getfattr or file is
 * run as a separate program, so a getter and setter that share a mistake cannot agree their way
 * past the check. Items have to be created before a reference to them is made, and a later
 * deletion makes the reference useless.
 */
#include "Borrin/FileManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include <orvel/file_items.h>

#include "Borrin/XStringLaunch.h"
#include "FileText.h"
#include "ItemInfo.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "WaitFor.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;

// A value-returning function cannot use the ASSERT macros, which return nothing, so a failed
// conversion is only recorded here. The caller then goes on with whatever the reference holds, and
// the printed path tells which item failed.
FSRef ReferenceTo(const fs::path& path) {
    FSRef reference;
    const std::string text = path.string();
    EXPECT_TRUE(FSMakeFromPosixPath(&text, &reference)) << text;
    return reference;
}

TEST(FileManagerMachO, TheFirstFourBytesDecide) {
    // The header holds zero bytes, so its length of 32 is passed explicitly. Built from the bare
    // literal, the string would end at the first zero, after five bytes.
    orvel::test::TempFolder folder{"borrin-macho"};
    // A 64-bit x86-64 executable's header with no load commands.
    const std::string header(
        "\xcf\xfa\xed\xfe\x07\x00\x00\x01\x03\x00\x00\x00\x02\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
        32);
    const auto macho = folder.file("tool", header);
    std::string judged;
    // An independent program judges the same bytes first. If it is not installed or does not
    // recognise the header, the fixture is at fault rather than FSIsMachOBinary.
    ASSERT_EQ(orvel::test::runProgram({"file", "-b", macho.string()}, &judged), 0);
    EXPECT_NE(judged.find("Mach-O 64-bit"), std::string::npos) << judged;
    struct Case {
        const char* name;
        std::string bytes;
        bool expected;
    };
    // The three-byte case is the start of the valid header cut one byte short, so a file too small
    // for the comparison has to give false. The ELF literal is split because E is a hex digit and
    // would otherwise be read as part of the escape before it.
    const Case cases[] = {
        {"64-bit", header, true},
        {"universal", std::string("\xca\xfe\xba\xbe", 4), true},
        {"32-bit swapped", std::string("\xfe\xed\xfa\xce", 4), true},
        {"three bytes", std::string("\xcf\xfa\xed", 3), false},
        {"ELF",
         std::string("\x7f"
                     "ELF",
                     4),
         false},
    };
    for (const Case& c : cases) {
        // The case name doubles as the file name, so names have to stay unique and usable as file
        // names.
        const FSRef reference = ReferenceTo(folder.file(c.name, c.bytes));
        EXPECT_EQ(FSIsMachOBinary(&reference), c.expected) << c.name;
    }
    EXPECT_FALSE(FSIsMachOBinary(nullptr));
}

TEST(FileManagerLabels, ValuesAndIndexesFollowTheTable) {
    struct Case {
        std::uint8_t value, index;
    };
    // The values are not in index order, so neither direction can be computed from the other by a
    // shift: value 12 is index 1, while value 2 is index 7. Each pair is checked both ways.
    for (const Case& c : {Case{0, 0}, Case{12, 1}, Case{14, 2}, Case{10, 3}, Case{4, 4}, Case{8, 5},
                          Case{6, 6}, Case{2, 7}}) {
        EXPECT_EQ(LabelColorValueToIndex(c.value), c.index);
        EXPECT_EQ(LabelColorIndexToValue(c.index), c.value);
    }
    // Input outside the table falls back to 0 in both directions: 13 lies between the listed
    // values 12 and 14, and 8 is one past the last index.
    EXPECT_EQ(LabelColorValueToIndex(13), 0);
    EXPECT_EQ(LabelColorIndexToValue(8), 0);
}

TEST(FileManagerLabels, TheLabelIsByteNineOfTheFinderInformation) {
    orvel::test::TempFolder folder{"borrin-label"};
    const auto file = folder.file("doc.txt", "d");
    const FSRef reference = ReferenceTo(file);
    EXPECT_EQ(FSGetLabelColorIndex(&reference), 0);
    // Written as an index and read back as a value, which takes the table into account: index 2 is
    // value 14.
    ASSERT_TRUE(FSSetLabelColorIndex(&reference, 2));
    EXPECT_EQ(FSGetLabelColorValue(&reference), 14);
    std::string dump;
    // Reads the extended attribute directly, so the place and size of the stored record are pinned
    // as well as the round trip. The temporary folder has to be on a file system that supports
    // user attributes.
    ASSERT_EQ(orvel::test::runProgram(
                  {"getfattr", "--only-values", "-n", "user.orvel.finderinfo", file.string()}, &dump),
              0);
    ASSERT_EQ(dump.size(), 32u);
    EXPECT_EQ(static_cast<unsigned char>(dump[9]), 14);
    // The raw value is stored unchanged even though the table lacks it. 13 is 12 with the lowest
    // bit set, so the index lookup gives 0 while the value getter still returns 13.
    ASSERT_TRUE(FSSetLabelColorValue(&reference, 13));
    EXPECT_EQ(FSGetLabelColorIndex(&reference), 0) << "another flag bit beside the colour";
    EXPECT_EQ(XStringLaunch::labelColorValue(file.string()), 13);
    // The same label through plain paths instead of references. Setting it on a path with no item
    // reports failure.
    EXPECT_TRUE(XStringLaunch::setLabelColorIndex(file.string(), 7));
    EXPECT_EQ(XStringLaunch::labelColorIndex(file.string()), 7u);
    EXPECT_FALSE(XStringLaunch::setLabelColorIndex((folder / "missing").string(), 1));
}

TEST(FileManagerForks, ForksAreReadWrittenAndCopiedWhole) {
    orvel::test::TempFolder folder{"borrin-forks"};
    const FSRef source = ReferenceTo(folder.file("source", "data bytes"));
    const FSRef target = ReferenceTo(folder.file("target", "old"));
    HFSUniStr255 data, resource;
    ASSERT_TRUE(FSGetDataForkName(&data));
    ASSERT_TRUE(FSGetResourceForkName(&resource));
    // The zero in the middle shows that forks are handled by length. Code treating the bytes as a
    // C string would keep only the R.
    const orvel::Data fork{'R', 0, 'S'};
    ASSERT_TRUE(FSWriteFileFork(&source, &resource, &fork));
    std::string dump;
    ASSERT_EQ(orvel::test::runProgram(
                  {"getfattr", "--only-values", "-n", "user.orvel.resourcefork", source.path}, &dump),
              0);
    EXPECT_EQ(dump, std::string("R\0S", 3));
    EXPECT_EQ(FSReadFileFork(&source, &resource), fork);
    // The two forks are copied by separate calls, each named by its fork name. The data fork is
    // the file's ordinary content, so the ten bytes replace the three of "old" completely.
    ASSERT_TRUE(FSCopyFileFork(&source, &target, &data));
    ASSERT_TRUE(FSCopyFileFork(&source, &target, &resource));
    EXPECT_EQ(orvel::test::fileText(target.path), "data bytes");
    EXPECT_EQ(FSReadFileFork(&target, &resource), fork);
    // Writing empty data is a valid request that empties the file, not a missing argument that is
    // ignored.
    const orvel::Data nothing;
    EXPECT_TRUE(FSWriteFileFork(&target, &data, &nothing));
    EXPECT_EQ(orvel::test::fileText(target.path), "");
}

TEST(FileManagerCopies, ACopyReplacesTheItemOfThatNameOnlyWhenWhole) {
    orvel::test::TempFolder folder{"borrin-fscopy"};
    const FSRef source = ReferenceTo(folder.file("source", "new"));
    // One non-zero byte is enough to tell copied Finder information from the blank record a new
    // file would have.
    orvel::FinderInfo info{};
    info[0] = 'T';
    ASSERT_TRUE(orvel::writeFinderInfo(source.path, info));
    const FSRef destination = ReferenceTo(folder.folder("out"));
    // An item with the target name already exists, so the copy has to replace it and bring the
    // Finder information along with the content.
    folder.file("out/name", "old");
    const std::string name = "name";
    FSRef copied;
    ASSERT_TRUE(FSCopyFile(&source, &destination, &name, &copied));
    EXPECT_EQ(orvel::test::fileText(copied.path), "new");
    EXPECT_EQ(orvel::readFinderInfo(copied.path), info);
    // A slash would make the name a path into another folder, so it is refused. The next call
    // refuses a folder as the source.
    const std::string bad = "a/b";
    EXPECT_FALSE(FSCopyFile(&source, &destination, &bad, nullptr));
    EXPECT_FALSE(FSCopyFile(&destination, &destination, &name, nullptr)) << "a folder is no file";

    // Here the source serves only as a template for the Finder information. Unlike FSCopyFile,
    // creation does not replace: a second call with the same name fails.
    FSRef created;
    const std::string fresh = "fresh";
    ASSERT_TRUE(FSCreateFile(&destination, &fresh, &source, &created));
    EXPECT_EQ(orvel::readFinderInfo(created.path), info) << "settable information from the template";
    EXPECT_FALSE(FSCreateFile(&destination, &fresh, nullptr, nullptr)) << "it exists";
}

// Records every visit as "depth:name" and keeps folders named in `skip` closed.
struct Visits {
    std::vector<std::string> seen;
    // The value "*" closes every folder, whatever its name.
    std::string skip;
};

// The user pointer has to be a Visits. The item is recorded before the folder is closed, so a
// skipped folder still appears in the list. descend is written only to close a folder and
// otherwise keeps what the walk put there, and the returned true lets the walk go on.
bool Record(const FSRef* item, bool* descend, std::uint32_t depth, void* user) {
    auto* visits = static_cast<Visits*>(user);
    const std::string name = fs::path(item->path).filename().string();
    visits->seen.push_back(std::to_string(depth) + ":" + name);
    if (name == visits->skip || visits->skip == "*") *descend = false;
    return true;
}

TEST(FileManagerWalk, BreadthFirstWithLinksListedButNotEntered) {
    orvel::test::TempFolder outside{"borrin-victim"};
    // If the walk entered the link, inner.txt would turn up among the visits.
    outside.file("inner.txt", "v");
    orvel::test::TempFolder folder{"borrin-walk"};
    folder.file("a/b/deep.txt", "d");
    folder.file("c.txt", "c");
    fs::create_symlink(outside.path(), folder / "a/link");
    // This link points back to its own ancestor. Following it would lead through a, b and loop
    // again without end.
    fs::create_symlink(folder / "a", folder / "a/b/loop");
    const FSRef root = ReferenceTo(folder.path());
    Visits visits;
    ASSERT_TRUE(FSEnumerateHierarchy(&root, Record, &visits));
    const std::string rootName = folder.path().filename().string();
    // Each level is finished before the next begins: a and c.txt at depth 1, then the children of
    // a at depth 2, then those of b at depth 3. Both links are listed like files.
    EXPECT_EQ(visits.seen, (std::vector<std::string>{"0:" + rootName, "1:a", "1:c.txt", "2:b", "2:link",
                                                     "3:deep.txt", "3:loop"}));
    Visits firstLevel;
    firstLevel.skip = "a";
    ASSERT_TRUE(FSEnumerateHierarchy(&root, Record, &firstLevel));
    EXPECT_EQ(firstLevel.seen, (std::vector<std::string>{"0:" + rootName, "1:a", "1:c.txt"}));
    EXPECT_FALSE(FSEnumerateHierarchy(nullptr, Record, &firstLevel));
    EXPECT_FALSE(FSEnumerateHierarchy(&root, nullptr, nullptr));
}

TEST(FileManagerNames, NamesPathsAndChildren) {
    orvel::test::TempFolder folder{"borrin-names"};
    const FSRef file = ReferenceTo(folder.file("caf\xc3\xa9.txt", "x"));
    EXPECT_EQ(FSCopyNameString(&file), "caf\xc3\xa9.txt");
    // The returned C string belongs to the caller and is released with free, hence the deleter.
    // The accented letter takes two bytes in UTF-8 but one in Mac Roman, so the result is a byte
    // shorter than the name on disk.
    std::unique_ptr<char, decltype(&std::free)> roman(FSAllocNameCString(&file, kCFStringEncodingMacRoman),
                                                      &std::free);
    EXPECT_STREQ(roman.get(), "caf\x8e.txt");
    const FSRef japanese = ReferenceTo(folder.file("\xe5\x86\x99\xe7\x9c\x9f.jpg", "x"));  // 写真.jpg
    std::unique_ptr<char, decltype(&std::free)> utf8(FSAllocNameCString(&japanese, kCFStringEncodingUTF8),
                                                     &std::free);
    EXPECT_STREQ(utf8.get(), "\xe5\x86\x99\xe7\x9c\x9f.jpg") << "3 bytes a unit in UTF-8";
    std::unique_ptr<char, decltype(&std::free)> path(FSAllocPathUTF8String(&file), &std::free);
    EXPECT_EQ(path.get(), file.path);
    const FSRef parent = ReferenceTo(folder.path());
    FSRef child;
    // A child name has to be a single entry of the parent: ".." would lead out of it, and 256
    // characters is one more than a name may have.
    const std::string name = "caf\xc3\xa9.txt", dots = "..", tooLong(256, 'n');
    EXPECT_TRUE(FSGetChild(&parent, &child, &name));
    EXPECT_EQ(child, file);
    EXPECT_FALSE(FSGetChild(&parent, &child, &dots));
    EXPECT_FALSE(FSGetChild(&parent, &child, &tooLong));
    // Converts to the HFS style and back; the reference that returns has to equal the first,
    // accented letter included.
    const auto hfs = FSCopyPathStringOfStyle(&file, kCFURLHFSPathStyle);
    ASSERT_TRUE(hfs);
    FSRef back;
    EXPECT_TRUE(FSMakeFromPathString(&*hfs, kCFURLHFSPathStyle, false, &back));
    EXPECT_EQ(back, file);
    fs::remove(file.path);
    EXPECT_FALSE(FSCopyPathString(&file)) << "a reference holds only while its item is there";
}

TEST(FileManagerKinds, KindsOfFoldersPackagesAndVolumes) {
    orvel::test::TempFolder folder{"borrin-kinds"};
    folder.file("Tool.app/Contents/Info.plist", "<plist><dict/></plist>");
    const FSRef package = ReferenceTo(folder / "Tool.app");
    const FSRef plain = ReferenceTo(folder.folder("plain"));
    const FSRef root = ReferenceTo("/");
    // A package is a directory but does not count as a folder, so FSIsFolder and FSIsDirectory are
    // not interchangeable. The root is reported as a volume and not as a directory.
    EXPECT_TRUE(FSIsPackage(&package));
    EXPECT_FALSE(FSIsFolder(&package));
    EXPECT_TRUE(FSIsDirectory(&package));
    EXPECT_TRUE(FSIsFolder(&plain));
    EXPECT_TRUE(FSIsVolume(&root));
    EXPECT_FALSE(FSIsDirectory(&root));
    EXPECT_FALSE(FSIsInvisible(&plain));
    // The cache answers for the same item only: another item later at the same path is asked anew.
    EXPECT_TRUE(FSIsContainer(&package));
    // Two questions in a row about the same item may add only one request to the counter.
    const std::uint64_t before = ItemInfoRequestCount();
    EXPECT_TRUE(FSIsContainer(&plain));
    EXPECT_TRUE(FSIsFolder(&plain));
    EXPECT_EQ(ItemInfoRequestCount(), before + 1);
    // A file takes over the path of the removed folder. A cache keyed by the path alone would
    // still call it a container, through the new reference as well as the old one.
    fs::remove(folder / "plain");
    const FSRef file = ReferenceTo(folder.file("plain", "now a file"));
    EXPECT_FALSE(FSIsContainer(&file));
    EXPECT_FALSE(FSIsContainer(&plain)) << "the old reference names nothing now";
}

TEST(FileManagerLaunch, ApplicationsStartAndPascalStringsCopyWhole) {
    orvel::test::TempFolder folder{"borrin-launch"};
    const auto marker = folder / "started";
    folder.file("Tool.app/Contents/Info.plist",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                "<string>Tool</string></dict></plist>");
    // The script leaves a marker file, the only sign to the test that it really ran. Its name has
    // to match CFBundleExecutable in the property list, and it needs execute permission before the
    // launch.
    const auto executable =
        folder.file("Tool.app/Contents/MacOS/Tool", "#!/bin/sh\necho x > " + marker.string() + "\n");
    fs::permissions(executable, fs::perms::owner_all);
    const fs::path application = folder / "Tool.app";
    ASSERT_TRUE(LSLaunchURLWithLaunchFlags(&application, 0));
    // The launched program runs on its own, so the test waits for it. It compares the whole text
    // because the shell creates the marker before echo has written to it.
    EXPECT_TRUE(waitFor([&] { return orvel::test::fileText(marker) == "x\n"; }));
    const fs::path plain = folder / "Tool.app/Contents/Info.plist";
    EXPECT_FALSE(LSLaunchURLWithLaunchFlags(&plain, 0)) << "not executable";
    EXPECT_FALSE(LSLaunchURLWithLaunchFlags(nullptr, 0));

    // The first byte is the length, so length plus one, here four bytes, are copied. The z lies
    // beyond the string, and the target's fifth byte keeps its 9, which shows that nothing past
    // the end was written.
    const unsigned char source[] = {3, 'a', 'b', 'c', 'z'};
    unsigned char target[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(PascalStringCopy(source, target));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target), 5), std::string("\x03"
                                                                           "abc\x09",
                                                                           5));
    EXPECT_FALSE(PascalStringCopy(nullptr, target));
}

}  // namespace
}  // namespace borrin
