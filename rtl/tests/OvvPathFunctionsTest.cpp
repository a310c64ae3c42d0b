/*
 * Checks the path functions with tables of inputs and expected results, mostly on text alone. The
 * folder test of the extension lookup and the creation of unique files also need real items, which
 * those tests make in a temporary folder. Since some results carry no value at all, ExpectResult
 * tells that state apart from an empty text. The lookup on a disc is driven by a mount table the
 * test writes itself, which gives the real temporary folder a different kind of drive.
 */
#include <OvbKestonRTL/COvvFileHandle.h>
#include <OvbKestonRTL/OvvPathFunctions.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include "DriveType.h"
#include "ExtensionType.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ovvtest::PathOf;
using ovvtest::TempFolder;
using ovvtest::Utf8;

// In the expected columns this means a string without a value in any form, which is not the same
// as an empty text.
constexpr const char* kNoResult = nullptr;

// A string may hold just one of its three forms, so all three have to be asked.
bool HasValue(const COvvStringData& s) {
    return s.HasValueUtf8() || s.HasValueUnicode() || s.HasValueSystemEncoding();
}

// Presence is checked first, and the text is compared only where one is expected, because a null
// pointer cannot be read as a C string.
void ExpectResult(const COvvStringData& result, const char* expected) {
    EXPECT_EQ(HasValue(result), expected != nullptr);
    if (expected) {
        EXPECT_EQ(ovvtest::Text(result), expected);
    }
}

std::vector<std::string> Texts(const std::vector<COvvStringData>& strings) {
    std::vector<std::string> texts;
    for (const auto& s : strings) texts.push_back(ovvtest::Text(s));
    return texts;
}

// Case does not matter, and only the part after the last dot of the last component counts. That is
// why "/pics.jpg/file" and "a.jpg." have no type. The text and path overloads must agree on each
// row.
TEST(OvvPathFunctions, ExtensionTypes) {
    const struct {
        const char* path;
        eOvvFileType type;
    } cases[] = {
        {"/p/IMG_0001.JPG", kOvvFileTypeJpeg},
        {"a.jpeg", kOvvFileTypeJpeg},
        {"a.Tiff", kOvvFileTypeTiff},
        {"a.qrf", kOvvFileTypeRaw},
        {"a.QRF", kOvvFileTypeRaw},
        {"a.qRw", kOvvFileTypeRaw2},
        {"a.bmp", kOvvFileTypeBmp},
        {"a.pict", kOvvFileTypePict},
        {"a.PNG", kOvvFileTypePng},
        {"a.qdf", kOvvFileTypeDustData},
        {"a.wav", kOvvFileTypeWav},
        {"a.MOVE", kOvvFileTypeQuickTime},
        {"a.mpg", kOvvFileTypeMpeg},
        {"a.mp4", kOvvFileTypeMp4},
        {"a.wmv", kOvvFileTypeWmv},
        {"a.avi", kOvvFileTypeAvi},
        {"a.gif", kOvvFileTypeNone},
        {"noextension", kOvvFileTypeNone},
        {"/pics.jpg/file", kOvvFileTypeNone},
        {"", kOvvFileTypeNone},
        {"a.jpg.", kOvvFileTypeNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OvvPathFindExtensionType(Utf8(c.path), false), c.type) << c.path;
        EXPECT_EQ(OvvPathFindExtensionType(PathOf(c.path), false), c.type) << c.path;
    }
}

TEST(OvvPathFunctions, FoldersNamedLikePictures) {
    TempFolder folder;
    const std::string plain = folder.MakeFolder("plain.jpg");
    const std::string readable = folder.MakeFolder("readable.jpg");
    // Without permission bits the folder can be neither read nor written by mode. The other one
    // gets its mode explicitly, so that the umask plays no part.
    chmod(plain.c_str(), 0);
    chmod(readable.c_str(), 0755);
    // On a fixed disk every folder is also deletable: looked up by its extension.
    EXPECT_EQ(OvvPathFindExtensionType(Utf8(plain), true), kOvvFileTypeJpeg);

    // On a disc, a folder without permission bits has the folder bit alone, and is skipped.
    struct stat status {};
    // The device number of the real folder goes into the made-up mount table, which is what ties
    // the two together.
    ASSERT_EQ(stat(folder.Path().c_str(), &status), 0);
    const std::string root = folder.MakeFolder("root/proc/self");
    // The line declares that device to be a read-only iso9660 volume. The stream closes at the end
    // of the statement, so the text is in the file before onDisc is created.
    std::ofstream(root + "/mountinfo") << "30 1 " << major(status.st_dev) << ":" << minor(status.st_dev)
                                       << " / /media/cd ro - iso9660 /dev/sr0 ro\n";
    ovv::DriveTypes onDisc(folder / "root");
    EXPECT_EQ(ovv::FindExtensionType(Utf8(plain), true, onDisc), kOvvFileTypeNone);
    // With the flag off the folder check is left out and the extension alone decides.
    EXPECT_EQ(ovv::FindExtensionType(Utf8(plain), false, onDisc), kOvvFileTypeJpeg);
    EXPECT_EQ(ovv::FindExtensionType(Utf8(readable), true, onDisc), kOvvFileTypeJpeg);  // readable too
    // A missing item cannot be recognised as a folder, so its extension decides as for a file.
    EXPECT_EQ(ovv::FindExtensionType(Utf8(folder / "missing.jpg"), true, onDisc), kOvvFileTypeJpeg);
}

TEST(OvvPathFunctions, ExtensionsOfAType) {
    std::vector<COvvStringData> extensions;
    ASSERT_EQ(OvvPathFindTypeExtension(kOvvFileTypeQuickTime, &extensions), kOvvSuccess);
    EXPECT_EQ(Texts(extensions), (std::vector<std::string>{".mov", ".move"}));
    // The same vector is used again, so the two expected entries also show that the old contents
    // are replaced and not added to.
    ASSERT_EQ(OvvPathFindTypeExtension(kOvvFileTypeJpeg, &extensions), kOvvSuccess);
    EXPECT_EQ(Texts(extensions), (std::vector<std::string>{".jpeg", ".jpg"}));
    // A value that matches no single type, such as 0x3 with two bits set or 0 with none, is not
    // found. The list then keeps what the previous call put there.
    for (unsigned int type : {0x3u, 0u, 0x100u, 0x80000000u}) {
        EXPECT_EQ(OvvPathFindTypeExtension(static_cast<eOvvFileType>(type), &extensions), kOvvNotFound)
            << type;
        EXPECT_EQ(Texts(extensions), (std::vector<std::string>{".jpeg", ".jpg"}));
    }
}

// The table is library-wide and read by several threads: the strings it hands out must not
// share their values with it, or a caller adding a form (or copying the string) would change
// the table under the other threads.
TEST(OvvPathFunctions, ExtensionsOfATypeAreTheCallersOwn) {
    std::vector<COvvStringData> first;
    ASSERT_EQ(OvvPathFindTypeExtension(kOvvFileTypeTiff, &first), kOvvSuccess);
    ASSERT_FALSE(first.empty());
    // The check further down depends on this: if the string arrived with a Unicode form, its
    // presence later would tell nothing about sharing.
    EXPECT_FALSE(first[0].HasValueUnicode());
    first[0].GetPtrUnicode();  // adds a form to the caller's value
    std::vector<COvvStringData> second;
    ASSERT_EQ(OvvPathFindTypeExtension(kOvvFileTypeTiff, &second), kOvvSuccess);
    ASSERT_FALSE(second.empty());
    // The form added through first must not turn up in a second fetch of the same type.
    EXPECT_FALSE(second[0].HasValueUnicode());
}

// The extension starts after the last dot of the whole path, while the name starts after the last
// separator, so "/a.d/file" gives "d/file" and "file". Removing the extension from ".profile"
// leaves no value at all, and "/" is returned as its own name.
TEST(OvvPathFunctions, ExtensionAndFileName) {
    const struct {
        const char* path;
        const char* extension;  // without the dot
        const char* name;
        const char* nameWithoutExtension;
    } cases[] = {
        {"/a/b/photo.jpg", "jpg", "photo.jpg", "photo"},
        {"/a/b/photo.tar.gz", "gz", "photo.tar.gz", "photo.tar"},
        {"/a/b/", kNoResult, kNoResult, kNoResult},
        {"/a/.profile", "profile", ".profile", kNoResult},
        {"/a.d/file", "d/file", "file", "file"},  // the dot in a folder name
        {"name", kNoResult, "name", "name"},
        {"/", kNoResult, "/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ExpectResult(OvvPathFindExtension(Utf8(c.path), false), c.extension);
        ExpectResult(OvvPathFindFileName(Utf8(c.path), false), c.name);
        ExpectResult(OvvPathFindFileName(Utf8(c.path), true), c.nameWithoutExtension);
        ExpectResult(OvvPathFindFileName(PathOf(c.path), true), c.nameWithoutExtension);
    }
    ExpectResult(OvvPathFindExtension(Utf8("a.jpg"), true), ".jpg");
}

TEST(OvvPathFunctions, SplitAndRebuild) {
    // The old entry shows that the list is emptied before it is filled.
    std::vector<COvvStringData> parts{Utf8("old")};
    OvvSplitFilePath(Utf8("/a//b/c.jpg"), &parts);
    // A doubled separator adds no empty part.
    EXPECT_EQ(Texts(parts), (std::vector<std::string>{"a", "b", "c.jpg"}));
    // Neither the root nor a bare name without a separator yields parts, so both must leave the
    // list empty.
    for (const char* path : {"/", "name"}) {
        OvvSplitFilePath(Utf8(path), &parts);
        EXPECT_TRUE(parts.empty()) << path;
    }

    // The new extension may come with or without its dot. A path with separators is put together
    // again from its parts, each with a separator before it, so "a/c.jpg" gains a leading one and
    // "/a//b/c.jpg/" loses the doubled and trailing ones. "c.jpg" has no parts and keeps its form.
    const struct {
        const char* path;
        const char* extension;
        const char* expected;
    } renames[] = {
        {"/a/b/c.jpg", "tif", "/a/b/c.tif"},   {"/a/b/c.jpg", ".tif", "/a/b/c.tif"},
        {"/a/b/c.jpg", "", "/a/b/c"},          {"a/c.jpg", "png", "/a/c.png"},
        {"/a//b/c.jpg/", "png", "/a/b/c.png"}, {"c.jpg", "png", "c.png"},
    };
    for (const auto& c : renames) {
        EXPECT_EQ(ovvtest::Text(OvvPathRenameExtension(Utf8(c.path), Utf8(c.extension))), c.expected)
            << c.path;
    }

    // The old extension is added to whatever name is given, so "d.tif" becomes "d.tif.jpg".
    const struct {
        const char* path;
        const char* name;
        const char* expected;
    } names[] = {
        {"/a/b/c.jpg", "d", "/a/b/d.jpg"},
        {"/a/b/c.jpg", "d.tif", "/a/b/d.tif.jpg"},
        {"c.jpg", "d", "d.jpg"},
        {"/a/b/c", "d", "/a/b/d"},
    };
    for (const auto& c : names) {
        EXPECT_EQ(ovvtest::Text(OvvPathRenameFileName(Utf8(c.path), Utf8(c.name))), c.expected) << c.path;
        EXPECT_EQ(ovvtest::Text(OvvPathRenameFileName(PathOf(c.path), Utf8(c.name))), c.expected) << c.path;
    }
}

// One call removes at most one separator, so "/a/b//" still ends in one. Adding does nothing where
// the path already ends in one, and removing it from "/" leaves no value.
TEST(OvvPathFunctions, TrailingSeparators) {
    const struct {
        const char* path;
        const char* removed;
        const char* added;
    } cases[] = {
        {"/a/b//", "/a/b/", "/a/b//"},
        {"/a/b", "/a/b", "/a/b/"},
        {"/", kNoResult, "/"},
        {"", "", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ExpectResult(OvvPathRemoveBackslash(Utf8(c.path)), c.removed);
        ExpectResult(OvvPathAddBackslash(Utf8(c.path)), c.added);
    }
}

// With addSeparator the first path is compared as "/a/b/", so "/a/bc" does not match; without it
// any text that starts with "/a/b" does. Case is ignored, and an empty path on either side gives
// false.
TEST(OvvPathFunctions, EqualOrRoot) {
    const struct {
        const char* first;
        const char* second;
        bool addSeparator;
        bool expected;
    } cases[] = {
        {"/a/b", "/a/b/c.jpg", true, true},
        {"/a/b", "/a/bc", true, false},
        {"/a/b", "/a/bc", false, true},
        {"/A/B", "/a/b", true, true},
        {"/a/b/c", "/a/b", true, false},
        {"", "/a", true, false},
        {"/a", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " | " + c.second);
        EXPECT_EQ(OvvPathIsEqualOrRootActually(Utf8(c.first), Utf8(c.second), c.addSeparator), c.expected);
        // The handle overloads take no such flag and must behave as if it were true.
        if (c.addSeparator) {
            const COvvFileHandle first(PathOf(c.first)), second(PathOf(c.second));
            EXPECT_EQ(OvvPathIsEqualOrRootActually(first, second), c.expected);
            EXPECT_EQ(OvvPathIsEqualOrRootVirtually(first, second), c.expected);
        }
    }
    // The two differ in case and in a trailing separator, and neither may count.
    const COvvFileHandle a(PathOf("/X/y")), b(PathOf("/x/Y/"));
    EXPECT_TRUE(OvvPathIsEqualActually(a, b));
    EXPECT_TRUE(OvvPathIsEqualVirtually(a, b));
}

TEST(OvvPathFunctions, CreateUniqueFile) {
    TempFolder folder;
    const COvvFilePath dir = PathOf(folder.Path().string());
    // These three items take the first choices: IMG.JPG and IMG_1.JPG lead to IMG_2.JPG, and a
    // folder blocks the plain name just as a file would.
    folder.MakeFile("IMG.JPG");
    folder.MakeFile("IMG_1.JPG");
    folder.MakeFolder("name");
    // The rows run in order in one folder. The first "a.b.c" is free and gets created, so the
    // second has to become "a.b_1.c", with the number before the last dot.
    const struct {
        const char* name;
        const char* created;
    } cases[] = {
        {"IMG.JPG", "IMG_2.JPG"},
        {"name", "name_1"},
        {"a.b.c", "a.b.c"},
        {"a.b.c", "a.b_1.c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COvvFilePath created;
        ASSERT_EQ(OvvCreateUniqueFile(dir, Utf8(c.name), &created), kOvvSuccess);
        COvvStringData text;
        created.GetFullPath(&text);
        EXPECT_EQ(ovvtest::Text(text), folder / c.created);
        // The file must really be there, not just its name worked out.
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / c.created));
    }
    // The name has to be a single component, so that the new file cannot land outside the given
    // folder.
    for (const char* bad : {"", ".", "..", "../escape.jpg", "a/b.jpg"}) {
        COvvFilePath created;
        EXPECT_EQ(OvvCreateUniqueFile(dir, Utf8(bad), &created), kOvvInvalid) << bad;
    }
    COvvFilePath created;
    EXPECT_EQ(OvvCreateUniqueFile(PathOf(folder / "missing"), Utf8("x.jpg"), &created), kOvvNotFound);
}

}  // namespace
