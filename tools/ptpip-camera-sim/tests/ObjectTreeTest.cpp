/*
 * Checks how a folder on disk becomes the camera's tree of objects: DCF paths, handles, formats,
 * sizes and dates. Tests fill a temporary folder, load it and compare paths, since the handles are
 * the tree's own choice. Refreshing an already loaded tree is tested for keeping handles stable
 * while files come and go. What a PTP dataset cannot express must be refused with a message.
 */
#include "ObjectTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <filesystem>

#include "PatternFile.h"

using namespace camsim;
namespace fs = std::filesystem;

namespace {

// A failed load is recorded with its message but does not end the test, so callers assert the
// result before they use it.
std::optional<ObjectTree> load(const orvel::test::TempFolder& dir) {
    std::string error;
    auto tree = ObjectTree::load(dir.path(), error);
    EXPECT_TRUE(tree) << error;
    return tree;
}

// Each handle must be in the tree, as the result of find() is used unchecked.
std::vector<std::u16string> pathsOf(const ObjectTree& tree, const std::vector<uint32_t>& handles) {
    std::vector<std::u16string> out;
    for (uint32_t h : handles) out.push_back(tree.find(h)->path);
    return out;
}

}  // namespace

TEST(SimObjectTree, EachSourceFolderBecomesOneDcfFolder) {
    orvel::test::TempFolder dir;
    patternFile(dir, "b.jpg", 10);
    patternFile(dir, "a.JPG", 3);
    patternFile(dir, "raw/x.NEF", 7);
    patternFile(dir, "raw/deeper/y.mov", 1);
    // This name sorts before "raw": if the empty folder took a number, x.NEF would move from
    // 101ORVEL to 102ORVEL.
    fs::create_directories(dir.path() / "empty");
    const auto tree = load(dir);
    ASSERT_TRUE(tree);

    std::vector<std::u16string> paths;
    for (const CameraObject* f : tree->files()) paths.push_back(f->path);
    EXPECT_EQ(paths, (std::vector<std::u16string>{u"/DCIM/100ORVEL/a.JPG", u"/DCIM/100ORVEL/b.jpg",
                                                  u"/DCIM/101ORVEL/x.NEF", u"/DCIM/102ORVEL/y.mov"}));
    // The third file in the order checked above, x.NEF. Its parents lead through 101ORVEL up to
    // /DCIM.
    const CameraObject* x = tree->files()[2];
    EXPECT_EQ(x->size, 7u);
    EXPECT_EQ(x->format, kFormatUndefinedImage);
    EXPECT_EQ(tree->find(x->handle), x);
    EXPECT_EQ(tree->find(x->parent)->path, u"/DCIM/101ORVEL");
    EXPECT_EQ(tree->find(tree->find(x->parent)->parent)->path, u"/DCIM");
    EXPECT_EQ(tree->find(0), nullptr);
    // On a fresh load the handles do not go past the number of objects, so the next number finds
    // nothing.
    EXPECT_EQ(tree->find(uint32_t(tree->objects().size() + 1)), nullptr);
}

TEST(SimObjectTree, HandleFiltersOfGetObjectHandles) {
    orvel::test::TempFolder dir;
    patternFile(dir, "a.jpg", 1);
    patternFile(dir, "s/b.tif", 1);
    const auto tree = load(dir);
    ASSERT_TRUE(tree);
    // Taken from a file's parent, so that the case below does not depend on how folders are
    // numbered.
    const uint32_t folder100 = tree->files()[0]->parent;

    // Format 0 means any format. Parent 0 means the whole tree, 0xFFFFFFFF only the objects at the
    // root, and another number the direct children of that handle; 1 is /DCIM. The unfiltered list
    // gives each folder just before its files.
    struct Case {
        uint16_t format;
        uint32_t parent;
        std::vector<std::u16string> paths;
    } cases[] = {
        {0, 0xFFFFFFFF, {u"/DCIM"}},
        {0, 1, {u"/DCIM/100ORVEL", u"/DCIM/101ORVEL"}},
        {0, folder100, {u"/DCIM/100ORVEL/a.jpg"}},
        {0x380D, 0, {u"/DCIM/101ORVEL/b.tif"}},
        {kFormatAssociation, 0, {u"/DCIM", u"/DCIM/100ORVEL", u"/DCIM/101ORVEL"}},
        {0,
         0,
         {u"/DCIM", u"/DCIM/100ORVEL", u"/DCIM/100ORVEL/a.jpg", u"/DCIM/101ORVEL", u"/DCIM/101ORVEL/b.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.parent);
        EXPECT_EQ(pathsOf(*tree, tree->handles(c.format, c.parent)), c.paths);
    }
}

TEST(SimObjectTree, CaptureDateIsTheModificationTimeInLocalTime) {
    orvel::test::TempFolder dir;
    const auto p = patternFile(dir, "a.jpg", 1);
    const auto sys = std::chrono::system_clock::from_time_t(1388631845);  // 2014-01-02 03:04:05 UTC
    fs::last_write_time(p, std::chrono::file_clock::from_sys(sys));
    const char* saved = std::getenv("TZ");
    // Copied, because the pointer from getenv may not survive the setenv that follows.
    const std::string previous = saved ? saved : "";
    // Nine hours east of UTC, without daylight saving and without a zone database.
    setenv("TZ", "JST-9", 1);
    // Makes the C library take up the new zone before the files are read; 03:04:05 UTC then
    // becomes 12:04:05.
    tzset();
    const auto tree = load(dir);
    // The zone belongs to the whole process. It is put back before the assertion below, which
    // would otherwise leave the test with the zone still changed.
    if (saved) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->files()[0]->captureDate, "20140102T120405");
}

TEST(SimObjectTree, RefusesWhatTheCameraCannotOffer) {
    // The long name has 244 characters, which a PTP string could hold, but "/DCIM/100ORVEL/" adds
    // 15 and makes 259, over the limit of 254. The big file is one byte more than a 32-bit size
    // can tell; resizing sets its length without writing the data.
    struct Case {
        const char* what;
        void (*make)(const orvel::test::TempFolder&);
        const char* message;
    } cases[] = {
        {"name too long for a PTP string",
         [](const orvel::test::TempFolder& d) { patternFile(d, std::string(240, 'n') + ".jpg", 1); },
         "too long"},
        {"name not UTF-8", [](const orvel::test::TempFolder& d) { patternFile(d, "bad\xff.jpg", 1); },
         "not UTF-8"},
        {"4 GiB file",
         [](const orvel::test::TempFolder& d) {
             fs::resize_file(patternFile(d, "big.mov", 0), uintmax_t(UINT32_MAX) + 1);
         },
         "4 GiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvel::test::TempFolder dir;
        c.make(dir);
        std::string error;
        EXPECT_FALSE(ObjectTree::load(dir.path(), error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    std::string error;
    // A folder that is not there is an error with a message, not an empty tree.
    EXPECT_FALSE(ObjectTree::load("/nonexistent/camsim", error));
    EXPECT_FALSE(error.empty());
}

TEST(SimObjectTree, RefreshFollowsTheFolderAndKeepsTheHandlesOfWhatStays) {
    orvel::test::TempFolder dir;
    const fs::path a = patternFile(dir, "a.jpg", 1);
    patternFile(dir, "b.jpg", 2);
    auto tree = load(dir);
    ASSERT_TRUE(tree);
    // Remembered before the refresh, to look up the same objects afterwards.
    const uint32_t handleA = tree->files()[0]->handle, handleB = tree->files()[1]->handle;

    fs::remove(a);
    patternFile(dir, "0.jpg", 3);  // sorts first, yet is new: a handle after the others
    patternFile(dir, "new/c.jpg", 4);
    std::string error;
    ASSERT_TRUE(tree->refresh(dir.path(), error)) << error;
    EXPECT_EQ(tree->find(handleA), nullptr);
    ASSERT_NE(tree->find(handleB), nullptr);
    EXPECT_EQ(tree->find(handleB)->path, u"/DCIM/100ORVEL/b.jpg");
    std::vector<std::u16string> paths;
    for (const CameraObject* f : tree->files()) {
        paths.push_back(f->path);
        // New files get handles above those already given, so none falls below b.jpg's.
        EXPECT_GE(f->handle, handleB);
    }
    // The survivor comes first and the new files follow, although 0.jpg would sort before it.
    EXPECT_EQ(paths, (std::vector<std::u16string>{u"/DCIM/100ORVEL/b.jpg", u"/DCIM/100ORVEL/0.jpg",
                                                  u"/DCIM/101ORVEL/c.jpg"}));
    EXPECT_EQ(tree->handles(0, 0).size(), 6u) << "/DCIM, two folders, three files";
    // b.jpg, 0.jpg and c.jpg have 2 + 3 + 4 bytes; the removed file no longer counts.
    EXPECT_EQ(tree->totalBytes(), 9u);

    // A removed file's handle is never given again, even to a file of its name.
    patternFile(dir, "a.jpg", 5);
    // The returning a.jpg is treated as a new file: it comes last, with its new size of 5 bytes.
    ASSERT_TRUE(tree->refresh(dir.path(), error)) << error;
    EXPECT_EQ(tree->find(handleA), nullptr);
    EXPECT_EQ(tree->files().back()->path, u"/DCIM/100ORVEL/a.jpg");
    EXPECT_EQ(tree->files().back()->size, 5u);
}

TEST(SimObjectTree, FormatsByExtension) {
    // The extension is compared without regard to case. An unknown extension, or none, still
    // counts as an image of undefined format.
    EXPECT_EQ(formatOfName(u"IMG_1.JPG"), 0x3801);
    EXPECT_EQ(formatOfName(u"img.jpeg"), 0x3801);
    EXPECT_EQ(formatOfName(u"a.TIF"), 0x380D);
    EXPECT_EQ(formatOfName(u"DSC.NEF"), kFormatUndefinedImage);
    EXPECT_EQ(formatOfName(u"README"), kFormatUndefinedImage);
    EXPECT_EQ(formatOfName(u"CAMERA.DAT"), kFormatUndefined);  // data of the camera, no picture
    EXPECT_EQ(formatOfName(u"firmware.bin"), kFormatUndefined);
}
