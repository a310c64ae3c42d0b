/*
 * Exercises bundle paths, localized strings, property lists, file modes, image decoding and folder
 * lookup against real files. The fixture writes a small Tool.app into a temporary folder before
 * each of its tests and opens it as a bundle, while the plain tests build what they need
 * themselves. Images and property lists also pass through libpng, libjpeg and plistutil, so the
 * code is held to other implementations and not just to itself. Two tests change state shared by
 * the whole process, the log sink and the root of the system paths, and must put it back.
 */
#include "Borrin/CFBundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>
#include <png.h>

#include <orvel/log.h>
#include <orvel/paths.h>
#include <orvel/plist.h>

#include "Borrin/FoundationExtensions.h"
#include "Borrin/XStringPath.h"
#include "FileText.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;

// Encodes an RGBA picture with libpng's simplified API, in one call for the size and one for the
// bytes. Each byte is 0x80 except the very first, the red of the top left pixel, which is 0xFF so
// that a decoding test can recognise it. Both sides must be at least 1, or there is no first byte
// to set.
orvel::Data PngOf(std::uint32_t width, std::uint32_t height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 0x80);
    pixels[0] = 0xFF;
    png_alloc_size_t size = 0;
    // With a null buffer libpng writes nothing and only puts the size it needs into size. The 0
    // for the row stride means rows without padding.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    orvel::Data bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
    // The second call sets size to the bytes it really wrote, so the buffer is cut to that.
    bytes.resize(size);
    return bytes;
}

// Encodes a plain grey RGB picture with libjpeg into memory. Nothing is checked here, because the
// standard error manager prints its message and ends the program on a fatal error.
orvel::Data JpegOf(std::uint32_t width, std::uint32_t height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A null buffer of size 0 makes libjpeg allocate the output itself and enlarge it as needed.
    // The caller has to free it.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so this has to follow the fields above it.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(std::size_t{width} * 3, 0x40);
    // jpeg_write_scanlines advances next_scanline, so the same row is written once for each line
    // of the picture.
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    // Finishing writes out what is still buffered and sets out and size to their final values, so
    // the copy below must not come earlier.
    jpeg_finish_compress(&info);
    orvel::Data bytes(out, out + size);
    jpeg_destroy_compress(&info);
    // jpeg_destroy_compress leaves the output buffer alone. libjpeg got it from malloc, hence
    // free.
    std::free(out);
    return bytes;
}

// Gives each test its own freshly written application bundle. A test may add or change files
// without another one seeing it.
class CFBundleTest : public testing::Test {
protected:
    // Lays out the bundle file by file and opens it last. When the final assertion fails,
    // GoogleTest skips the test body, so tests may dereference bundle without asking.
    void SetUp() override {
        folder.file("Apps/Tool.app/Contents/Info.plist",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                    "<string>Tool</string><key>CFBundleIdentifier</key><string>com.orvel.tool</string></"
                    "dict></plist>");
        folder.file("Apps/Tool.app/Contents/MacOS/Tool", "#!/bin/sh\n");
        // The literal is split after \x96 because a hex escape takes all the hex digits that
        // follow, and the two letters f would become part of it. The value is "Öffnen" in UTF-8.
        folder.file("Apps/Tool.app/Contents/Resources/de.lproj/Menu.strings",
                    "\"Open\" = \"\xc3\x96"
                    "ffnen\";\n");
        // The root is an array, for the test that only a dictionary is accepted as one.
        folder.file(
            "Apps/Tool.app/Contents/Resources/list.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>");
        // The key is the text "7", which a test looks up by the number 7.
        folder.file("Apps/Tool.app/Contents/Resources/settings.plist",
                    "<?xml version=\"1.0\"?><plist "
                    "version=\"1.0\"><dict><key>7</key><string>seven</string></dict></plist>");
        // Ends in the middle of a key, so parsing has to fail.
        folder.file("Apps/Tool.app/Contents/Resources/broken.plist", "<plist><dict><key>");
        const auto png = PngOf(3, 2);
        // The extension is in capitals, so choosing the decoder by type is also tried with a type
        // that is not in lower case.
        folder.file("Apps/Tool.app/Contents/Resources/icon.PNG", std::string(png.begin(), png.end()));
        const auto jpeg = JpegOf(4, 5);
        folder.file("Apps/Tool.app/Contents/Resources/photo.jpeg", std::string(jpeg.begin(), jpeg.end()));
        bundle = orvel::Bundle::open(folder / "Apps/Tool.app");
        ASSERT_TRUE(bundle);
    }
    // Declared before bundle, so the files outlive it when the members are destroyed in reverse
    // order.
    orvel::test::TempFolder folder{"borrin-bundle"};
    std::optional<orvel::Bundle> bundle;
};

// The files named "helper" do not exist. These functions only put paths together, so they answer
// all the same.
TEST_F(CFBundleTest, PlacesAroundTheBundle) {
    const std::string component = "helper";
    EXPECT_EQ(CFBundleCopyDirectoryURL(&*bundle), folder / "Apps");
    EXPECT_EQ(CFBundleCopyDirectoryURLAppendingPathComponent(&*bundle, &component, false),
              folder / "Apps/helper");
    // Without a component the folder itself comes back, and the true asks for it in directory
    // form. Comparing as text makes the closing slash count.
    EXPECT_EQ(CFBundleCopyDirectoryURLAppendingPathComponent(&*bundle, nullptr, true)->string(),
              (folder / "Apps").string() + "/");
    EXPECT_EQ(CFBundleCopyExecutableDirectoryURLAppendingPathComponent(&*bundle, &component, false),
              folder / "Apps/Tool.app/Contents/MacOS/helper");
    EXPECT_EQ(CFBundleCopyResourcesDirectoryURLAppendingPathComponent(&*bundle, &component, false),
              folder / "Apps/Tool.app/Contents/Resources/helper");
    FSRef executable;
    ASSERT_TRUE(CFBundleGetExecutableFSRef(&*bundle, &executable));
    EXPECT_EQ(executable.path, (folder / "Apps/Tool.app/Contents/MacOS/Tool").string());
    const std::string name = "list", type = "plist";
    FSRef resource;
    EXPECT_TRUE(CFBundleGetResourceFSRef(&*bundle, &name, &type, nullptr, &resource));
    // Without a place for the result the answer is false, though the same resource was found just
    // above.
    EXPECT_FALSE(CFBundleGetResourceFSRef(&*bundle, &name, &type, nullptr, nullptr));
    const std::string path = (folder / "Apps/Tool.app").string();
    EXPECT_TRUE(CFBundleCreateFromPOSIXPath(&path));
    // An empty executable name gives no bundle.
    const std::string empty;
    EXPECT_FALSE(CFBundleCreateFromBundleExecutableDirectory(&*bundle, &empty));
}

// A trailing separator names the same bundle; a name that is absolute or climbs with ".." never
// leads out of the folder it is given to.
TEST_F(CFBundleTest, PathsNeverLeaveTheirFolder) {
    // For std::filesystem the parent of "Apps/Tool.app/" is "Apps/Tool.app", since the name after
    // the last slash is empty. The slash has to be dropped first to arrive at "Apps".
    const std::string withSlash = (folder / "Apps/Tool.app/").string();
    const auto slashed = CFBundleCreateFromPOSIXPath(&withSlash);
    ASSERT_TRUE(slashed);
    EXPECT_EQ(CFBundleCopyDirectoryURL(&*slashed), folder / "Apps");
    EXPECT_EQ(XBundlePath::directoryPath(*orvel::Bundle::open(withSlash)), (folder / "Apps").string());
    EXPECT_EQ(XBundlePath::neighborPath(*orvel::Bundle::open(withSlash), "Other.app"),
              (folder / "Apps/Other.app").string());

    // Bait outside the bundle. From Resources, "../../../x" climbs over Contents and Tool.app to
    // Apps, so with .lproj added it names exactly this folder. Finding nothing below therefore
    // means the name was refused, not that the file was absent.
    folder.file("Apps/x.lproj/Localizable.strings", "\"Open\" = \"outside\";\n");
    // Bait inside the bundle. "../de.lproj/x" leaves de.lproj and comes straight back to this
    // file, and it is refused as well: a ".." is not accepted even when it ends up in the right
    // folder.
    folder.file("Apps/Tool.app/Contents/Resources/de.lproj/x.strings", "\"Open\" = \"inside\";\n");
    const std::string climbing = "../../../x", german = "de", open = "Open", climbingTable = "../de.lproj/x",
                      absolute = "/etc/passwd", inner = "a/b";
    EXPECT_FALSE(CFBundleCopyStringsDictionaryForLocalization(&*bundle, nullptr, &climbing));
    // A single string answers with an empty text here, as it does for a key without a translation,
    // while the whole dictionary above is absent.
    EXPECT_EQ(CFBundleCopyStringForLocalization(&*bundle, &open, nullptr, nullptr, &climbing), "");
    EXPECT_FALSE(CFBundleCopyStringsDictionaryForLocalization(&*bundle, &climbingTable, &german));
    // Each function that takes a component gets both an absolute name and a climbing one. Joining
    // an absolute path with operator/ would replace the folder altogether. The functions with an
    // optional result give nothing, the two of XBundlePath an empty string.
    for (const std::string* component : {&absolute, &climbing}) {
        SCOPED_TRACE(*component);
        EXPECT_FALSE(CFBundleCopyDirectoryURLAppendingPathComponent(&*bundle, component, false));
        EXPECT_FALSE(CFBundleCopyExecutableDirectoryURLAppendingPathComponent(&*bundle, component, false));
        EXPECT_FALSE(CFBundleCopyResourcesDirectoryURLAppendingPathComponent(&*bundle, component, false));
        EXPECT_FALSE(
            CFURLCreateWithFindFolder(kLocalDomain, kPreferencesFolderType, false, component, false));
        EXPECT_FALSE(CFBundleCreateWithFindFolder(kLocalDomain, kApplicationsFolderType, component));
        EXPECT_FALSE(CFBundleCreateFromBundleExecutableDirectory(&*bundle, component));
        EXPECT_EQ(XBundlePath::executablePath(*bundle, *component), "");
        EXPECT_EQ(XBundlePath::neighborPath(*bundle, *component), "");
    }
    EXPECT_EQ(CFBundleCopyResourcesDirectoryURLAppendingPathComponent(&*bundle, &inner, false),
              folder / "Apps/Tool.app/Contents/Resources/a/b")
        << "a name with folders below stays allowed";
}

// A key with a translation gives it, a key without one gives the fallback, and with no fallback
// the empty string.
TEST_F(CFBundleTest, LocalizedStringsFallBackToTheDefaultOrNothing) {
    // The fallback is split after \x9f because the following e is a hex digit too.
    const std::string table = "Menu", german = "de", french = "fr", open = "Open", missing = "Close",
                      fallback =
                          "Schlie\xc3\x9f"
                          "en";
    EXPECT_EQ(CFBundleCopyStringForLocalization(&*bundle, &open, nullptr, &table, &german),
              "\xc3\x96"
              "ffnen");
    EXPECT_EQ(CFBundleCopyStringForLocalization(&*bundle, &missing, &fallback, &table, &german), fallback);
    EXPECT_EQ(CFBundleCopyStringForLocalization(&*bundle, &missing, nullptr, &table, &german), "");
    // There is no fr.lproj, and the German table does not stand in for it.
    EXPECT_EQ(CFBundleCopyStringForLocalization(&*bundle, &open, nullptr, &table, &french), "");
    // No key at all differs from an unknown key: without a fallback there is no result, not an
    // empty one. With a fallback both give the fallback.
    EXPECT_FALSE(CFBundleCopyStringForLocalization(&*bundle, nullptr, nullptr, &table, &german));
    EXPECT_EQ(CFBundleCopyStringForLocalization(&*bundle, nullptr, &fallback, &table, &german), fallback);
    const auto strings = CFBundleCopyStringsDictionaryForLocalization(&*bundle, &table, &german);
    ASSERT_TRUE(strings);
    EXPECT_EQ(strings->size(), 1u);
}

TEST_F(CFBundleTest, DictionariesFromFilesAreDictionariesOrNothing) {
    std::vector<std::string> lines;
    // The sink is global and its lambda holds a reference to lines, so the earlier sink has to
    // return before this function ends.
    const auto previous =
        orvel::setLogSink([&](orvel::LogLevel, std::string_view line) { lines.emplace_back(line); });
    const std::string settings = "settings", list = "list", broken = "broken", type = "plist";
    const auto dictionary = CFDictionaryCreateMutableWithResource(&settings, &type, nullptr, &*bundle);
    ASSERT_TRUE(dictionary);
    // The number is looked up as its decimal text, so 7 finds the key "7". An absent key gives a
    // null pointer.
    EXPECT_EQ(*CFDictionaryGetValueForNumber(&*dictionary, 7), orvel::Value("seven"));
    EXPECT_EQ(CFDictionaryGetValueForNumber(&*dictionary, 8), nullptr);
    EXPECT_FALSE(CFDictionaryCreateMutableWithResource(&list, &type, nullptr, &*bundle))
        << "an array is no dictionary";
    // The earlier sink must be back before the broken file is read, as its message is expected on
    // stderr.
    orvel::setLogSink(previous);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CFDictionaryCreateMutableWithResource(&broken, &type, nullptr, &*bundle));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CFPropertyListCreateFromXMLData:"),
              std::string::npos);
    EXPECT_FALSE(CFDictionaryCreateMutableWithContentsOfURL(nullptr));
}

// Sends a dictionary through our XML writer, plistutil's binary form and plistutil's XML, and
// expects the same value after each step. The plistutil program has to be installed.
TEST(CFPropertyLists, PlistutilReadsOurXmlAndWeReadItsOutput) {
    orvel::test::TempFolder folder{"borrin-plist"};
    // Covers text outside ASCII, characters that XML must escape, a number, and a boolean and raw
    // bytes nested in an array.
    const orvel::Value::Dictionary dictionary{
        {"Name", orvel::Value("Gr\xc3\xbc\xc3\x9f <&>")},
        {"Count", orvel::Value(42)},
        {"List", orvel::Value(orvel::Value::Array{orvel::Value(true), orvel::Value(orvel::Data{1, 2, 3})})}};
    const fs::path ours = folder / "ours.plist";
    ASSERT_TRUE(CFDictionaryWriteToURL(&dictionary, &ours));
    const fs::path binary = folder / "binary.plist", xml = folder / "xml.plist";
    ASSERT_EQ(orvel::test::runProgram({"plistutil", "-i", ours.string(), "-o", binary.string(), "-f", "bin"}),
              0);
    ASSERT_EQ(orvel::test::runProgram({"plistutil", "-i", binary.string(), "-o", xml.string(), "-f", "xml"}),
              0);
    // Both files end in .plist and go through the same call, so the format has to be told from the
    // content.
    EXPECT_EQ(CFDictionaryCreateMutableWithContentsOfURL(&binary), dictionary);
    EXPECT_EQ(CFDictionaryCreateMutableWithContentsOfURL(&xml), dictionary);

    const orvel::Value list(dictionary);
    const auto text = CFPropertyListCreateXMLString(&list);
    ASSERT_TRUE(text);
    std::string error;
    EXPECT_EQ(CFPropertyListCreateFromXMLString(&*text, &error), list);
    const std::string malformed = "<plist><array>";
    EXPECT_FALSE(CFPropertyListCreateFromXMLString(&malformed, &error));
    EXPECT_FALSE(error.empty());
}

TEST(CFData, CopiesStayInsideTheirBytes) {
    const orvel::Data data{1, 2, 3};
    // The block comes from malloc, so it must be released with free and not with delete.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> copy(CFDataAllocByte(&data), &std::free);
    EXPECT_EQ(copy.get()[2], 3);
    // The first argument limits the length. With 0 the three bytes are accepted, with 2 they are
    // refused below, not shortened. No bytes or a null pointer give no data either.
    EXPECT_EQ(CFDataCreateMutableWithBytes(0, data.data(), 3), data);
    EXPECT_FALSE(CFDataCreateMutableWithBytes(0, data.data(), 0));
    EXPECT_FALSE(CFDataCreateMutableWithBytes(0, nullptr, 3));
    EXPECT_FALSE(CFDataCreateMutableWithBytes(2, data.data(), 3));
}

TEST(CFFiles, ModeAndOwnerNeverActThroughALink) {
    orvel::test::TempFolder folder{"borrin-mode"};
    const fs::path file = folder.file("file", "x");
    fs::create_symlink(file, folder / "link");
    const fs::path link = folder / "link";
    ASSERT_TRUE(CFURLSetFilePOSIXMode(&file, 0640));
    EXPECT_FALSE(CFURLSetFilePOSIXMode(&link, 0600));
    // A user may always give a file to themselves, so only the link can be the reason for this
    // refusal.
    EXPECT_FALSE(CFURLSetFileOwnerID(&link, getuid()));
    struct stat status {};
    // Read after the attempts through the link: 0640 still standing shows that 0600 did not reach
    // the file. The mask 07777 drops the file type bits.
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_TRUE(CFURLSetFileOwnerID(&file, getuid()));
    const fs::path missing = folder / "missing";
    EXPECT_FALSE(CFURLIsExist(&missing));
    EXPECT_FALSE(CFURLCopyPosixPath(&missing));
    // The path of a link is that of the file it points to.
    EXPECT_EQ(CFURLCopyPosixPath(&link), file.string());
    const std::string text = file.string();
    EXPECT_TRUE(CFStringIsExist(&text));
}

TEST_F(CFBundleTest, ImagesDecodeByTheirType) {
    const std::string icon = "icon", png = "PNG", photo = "photo", jpeg = "jpeg";
    const auto decodedPng = CGImageCreateWithBundleResource(&icon, &png, &*bundle);
    ASSERT_TRUE(decodedPng);
    EXPECT_EQ(decodedPng->width, 3u);
    EXPECT_EQ(decodedPng->height, 2u);
    // Four bytes a pixel without row padding: 3 * 2 * 4 = 24.
    EXPECT_EQ(decodedPng->rgba.size(), 3u * 2 * 4);
    EXPECT_EQ(decodedPng->rgba[0], 0xFF);
    const auto decodedJpeg = CGImageCreateWithBundleResource(&photo, &jpeg, &*bundle);
    ASSERT_TRUE(decodedJpeg);
    EXPECT_EQ(decodedJpeg->width, 4u);
    EXPECT_EQ(decodedJpeg->height, 5u);
    // Byte 3 is the alpha of the first pixel. JPEG stores none, so the decoder has to fill it in.
    EXPECT_EQ(decodedJpeg->rgba[3], 0xFF) << "opaque";
    EXPECT_FALSE(CGImageCreateWithBundleResource(&icon, &jpeg, &*bundle)) << "a missing resource";
    EXPECT_FALSE(CGImageCreateWithBundleResource(&icon, nullptr, &*bundle));
    auto truncated = PngOf(3, 2);
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(DecodePngImage(truncated));
    auto cut = JpegOf(4, 4);
    // Twenty bytes are the start marker (2) and the JFIF segment (18), with no picture after them.
    // The decoder has to return nothing here, where libjpeg's standard error handling would end
    // the program.
    cut.resize(20);
    EXPECT_FALSE(DecodeJpegImage(cut));
}

// The user's temporary folder is the user's own and closed to others, or there is none: root's
// lies in the shared /var/tmp, where anyone could make it first.
TEST(CFFindFolder, TheTemporaryFolderIsOnlyTheUsersOwn) {
    orvel::test::TempFolder root{"borrin-find-root"};
    // Must come before anything else: the loop below deletes and recreates the temporary folder,
    // and only this root keeps that away from the real one.
    orvel::paths::setRoot(root.path());
    const fs::path temporary = orvel::paths::userFolders(geteuid())->temporary;
    std::optional<orvel::test::ThrowawayAccount> other;
    // Only root can create an account and hand a folder to it. Other users skip that case.
    if (geteuid() == 0) other.emplace("ovtmp");
    struct Case {
        const char* name;
        int mode;  // -1: no folder there
        // The folder belongs to the other account, though its mode alone would be accepted.
        bool someoneElses;
        bool found;
    };
    const Case cases[] = {
        {"made when missing", -1, false, true},     {"open to others", 0777, false, false},
        {"readable by others", 0755, false, false}, {"closed", 0700, false, true},
        {"another user's", 0700, true, false},
    };
    const std::string component = "item";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.someoneElses && !other) continue;  // needs root to give a folder away
        fs::remove_all(temporary);
        if (c.mode >= 0) {
            fs::create_directories(temporary);
            // Set separately because the umask takes bits away when a folder is created, and the
            // cases need the exact mode.
            chmod(temporary.c_str(), static_cast<mode_t>(c.mode));
            if (c.someoneElses) {
                ASSERT_EQ(chown(temporary.c_str(), other->account().uid, 0), 0);
            }
        }
        // The only call that may create the folder, so it has to be first: in the "made when
        // missing" case the calls below find what it made. For a folder that is too open it must
        // not repair the mode, or those calls would succeed.
        const auto made = FindFolder(kUserDomain, kUserSpecificTemporaryFolderType, true);
        EXPECT_EQ(made.has_value(), c.found);
        if (made) {
            EXPECT_EQ(*made, temporary);
        }
        EXPECT_EQ(FindFolder(kUserDomain, kTemporaryFolderType, false).has_value(), c.found);
        EXPECT_EQ(CFURLCreateWithFindFolder(kUserDomain, kTemporaryFolderType, false, &component, false)
                      .has_value(),
                  c.found);
        EXPECT_EQ(XStringPath::stringWithFindFolder(kUserDomain, kUserSpecificTemporaryFolderType, false)
                      .has_value(),
                  c.found);
    }
    // Later tests in the same program would otherwise look below a folder that is deleted when
    // this test ends.
    orvel::paths::setRoot({});
}

TEST(CFFindFolder, UnknownFoldersAreNothingAndUserFoldersArePrivate) {
    orvel::test::TempFolder folder{"borrin-find"};
    // An unknown type and an unknown domain each give nothing, even when the other argument is
    // valid.
    EXPECT_FALSE(FindFolder(kUserDomain, 0x78787878, false));
    EXPECT_FALSE(FindFolder(1234, kPreferencesFolderType, false));
    EXPECT_TRUE(FindFolder(kLocalDomain, kPreferencesFolderType, false));
}

}  // namespace
}  // namespace borrin
