/*
 * Checks how paths are classified, how scripts and resource forks behave, and how documents and
 * programs are launched. The classification tests build real items in temporary folders and
 * compare the flags, types and creators reported for them. The launch tests run against a desktop
 * set up by the fixture: environment variables point to its own application entry and default
 * list, and the viewer script leaves a file that shows what it was started with. Launching returns
 * before the started program has finished, so those tests wait for that file before they read it.
 */
#include "Borrin/XStringLaunch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include <orvel/file_items.h>

#include "FileText.h"
#include "ItemInfo.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "WaitFor.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;
using namespace XStringLaunch;

TEST(XStringLaunchKinds, FlagsOfEachKindOfItem) {
    orvel::test::TempFolder folder{"borrin-kinds"};
    folder.file("Tool.app/Contents/Info.plist",
                "<?xml version=\"1.0\"?><plist "
                "version=\"1.0\"><dict><key>CFBundlePackageType</key><string>APPL</string>"
                "<key>CFBundleSignature</key><string>OrvT</string></dict></plist>");
    // This folder has no Info.plist and is a package through its extension alone. Holder below is
    // the opposite case, a package without an extension, known by its Contents/Info.plist.
    folder.file("Data.bundle/x", "x");
    folder.file("Holder/Contents/Info.plist", "<plist><dict/></plist>");
    folder.folder("plain");
    folder.file("doc.txt", "d");
    folder.file(".hidden", "h");
    const auto tool = folder.file("run.sh", "#!/bin/sh\n");
    // The execute permission is what earns the script the application flag in the table. The text
    // file without it is only a plain file.
    chmod(tool.c_str(), 0755);
    // The link points to a folder but is expected to count as a plain file and a symlink, because
    // the link itself is examined and not its target.
    fs::create_symlink(folder / "plain", folder / "link");
    struct Case {
        const char* name;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"Tool.app", kLSItemInfoIsContainer | kLSItemInfoIsPackage | kLSItemInfoIsApplication},
        {"Data.bundle", kLSItemInfoIsContainer | kLSItemInfoIsPackage},
        {"Holder", kLSItemInfoIsContainer | kLSItemInfoIsPackage},
        {"plain", kLSItemInfoIsContainer},
        {"doc.txt", kLSItemInfoIsPlainFile},
        {".hidden", kLSItemInfoIsPlainFile | kLSItemInfoIsInvisible},
        {"run.sh", kLSItemInfoIsPlainFile | kLSItemInfoIsApplication},
        {"link", kLSItemInfoIsPlainFile | kLSItemInfoIsSymlink},
    };
    for (const Case& c : cases) {
        LSItemInfoRecord record;
        ASSERT_TRUE(getLSItemInfoRecord((folder / c.name).string(), &record, kLSRequestAllInfo)) << c.name;
        EXPECT_EQ(record.flags, c.flags) << c.name;
    }
    const std::string app = (folder / "Tool.app").string();
    EXPECT_EQ(HFSFileTypeString(app), "APPL");
    // The four signature characters OrvT packed with the first in the highest byte: 4f, 72, 76,
    // 54.
    EXPECT_EQ(HFSCreator(app), 0x4f727654u);
    EXPECT_TRUE(isFolder((folder / "plain").string()));
    EXPECT_FALSE(isFolder(app));
    EXPECT_TRUE(isDirectory(app));
    EXPECT_TRUE(isVolume("/"));
    EXPECT_FALSE(isAlias(app)) << "there are no alias files";
    // Finder information: type, creator and the invisible flag.
    orvel::FinderInfo info{};
    std::copy_n("TEXTttxt", 8, info.begin());
    // The type fills bytes 0 to 3 and the creator bytes 4 to 7, so the flags begin at byte 8. The
    // name has no leading dot, so only this flag can make the file invisible.
    info[8] = 0x40;
    ASSERT_TRUE(orvel::writeFinderInfo((folder / "doc.txt").string(), info));
    EXPECT_EQ(HFSFileTypeString((folder / "doc.txt").string()), "TEXT");
    EXPECT_EQ(HFSCreatorString((folder / "doc.txt").string()), "ttxt");
    EXPECT_TRUE(isInvisible((folder / "doc.txt").string()));
}

TEST(XStringLaunchKinds, MissingItemsGiveTheDefaultsAndOneRequestServesManyQuestions) {
    orvel::test::TempFolder folder{"borrin-cache"};
    const std::string missing = (folder / "missing").string();
    EXPECT_TRUE(isPlainFile(missing));
    EXPECT_FALSE(isContainer(missing));
    const std::string app = folder.folder("Some.app").string();
    // Asks about a different item before the counter is read, so that the difference below counts
    // only the requests made for the application folder.
    isContainer("/");
    const std::uint64_t before = ItemInfoRequestCount();
    EXPECT_TRUE(isApplication(app));
    EXPECT_TRUE(isPackage(app));
    EXPECT_EQ(ItemInfoRequestCount(), before + 1);
    // Another item in the same place is examined anew.
    fs::remove(app);
    folder.file("Some.app", "now a file");
    // The path is the same but now names a file, so an answer remembered for the folder would be
    // wrong. A second request must be made.
    EXPECT_FALSE(isPackage(app));
    EXPECT_EQ(ItemInfoRequestCount(), before + 2);
}

TEST(XStringLaunchKinds, ScriptsAndResourceForksOfMissingItems) {
    // Filled with a value first, to show that a failing script resets the result and does not
    // leave old contents in it.
    AEDesc text{1, {1}, {}};
    EXPECT_EQ(executeOSAScript("", &text, nullptr), coreFoundationUnknownErr);
    EXPECT_EQ(text, AEDesc{});
    EXPECT_EQ(runOSAScriptFile("/nonexistent.scpt", nullptr, nullptr), coreFoundationUnknownErr);
    EXPECT_EQ(loadOSAFile("/nonexistent.scpt", nullptr), kOSANullScript);
    EXPECT_EQ(openResourceFork("/nonexistent/file", false), -1);
    EXPECT_EQ(openResourceFork("/nonexistent/file", true), -1);
}

TEST(XStringLaunchKinds, AResourceForkOpensWritable) {
    orvel::test::TempFolder folder{"borrin-fork"};
    const std::string file = folder.file("Tool", "code").string();
    EXPECT_EQ(openResourceFork(file, false), -1) << "no fork yet";
    // The flag asks for a writable fork, which is created when the file has none. Without it, a
    // missing fork is an error.
    std::int16_t opened = openResourceFork(file, true);
    ASSERT_NE(opened, -1);
    const std::vector<std::uint8_t> icon{1, 2, 3};
    EXPECT_TRUE(RFPutResource(opened, 0x49434e23, 128, icon, nullptr));
    RFClose(&opened);
    // Opens the fork again after closing it, so the data read back must have been stored in the
    // file. The lookup names no file, so the fork stays open until it is done.
    opened = openResourceFork(file, false);
    ASSERT_NE(opened, -1);
    EXPECT_EQ(RFGetResource(0x49434e23, 128), icon);
    RFClose(&opened);
}

// A desktop with one viewer for text/plain, in folders of the test's own.
class XStringLaunchDesktop : public testing::Test {
protected:
    void SetUp() override {
        record = folder / "opened";
        // The script writes to a side file and then renames it. As soon as the record exists it is
        // complete, so waiting for its existence is enough.
        const auto viewer =
            folder.file("viewer.sh", "#!/bin/sh\necho \"$@\" > " + record.string() + ".part && mv " +
                                         record.string() + ".part " + record.string() + "\n");
        chmod(viewer.c_str(), 0755);
        folder.file("data/applications/borrin-viewer.desktop",
                    "[Desktop Entry]\nType=Application\nName=Borrin Viewer\nExec=" + viewer.string() +
                        " %f\nMimeType=text/plain;\n");
        folder.file("config/mimeapps.list", "[Default Applications]\ntext/plain=borrin-viewer.desktop\n");
        // An empty folder stands in for the system-wide configuration, so that the machine's own
        // default applications cannot decide the outcome.
        folder.folder("no-config");
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (folder / "no-config").c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) unsetenv(name);
    }
    orvel::test::TempFolder folder{"borrin-desktop"};
    fs::path record;
};

TEST_F(XStringLaunchDesktop, GioMimeAgreesWithTheApplicationOfRole) {
    const auto document = folder.file("note.txt", "plain text\n");
    const auto application = applicationOfRole(document.string(), kLSRolesAll);
    ASSERT_TRUE(application);
    std::string gio;
    ASSERT_EQ(orvel::test::runProgram({"gio", "mime", "text/plain"}, &gio), 0);
    const std::string id = fs::path(*application).filename().string();
    EXPECT_EQ(id, "borrin-viewer.desktop");
    // The escaped bytes are the UTF-8 curly quotes which gio prints around the type.
    EXPECT_NE(gio.find("Default application for \xe2\x80\x9ctext/plain\xe2\x80\x9d: " + id),
              std::string::npos)
        << gio;
}

TEST_F(XStringLaunchDesktop, DocumentsOpenInTheirApplicationAndApplicationsStartThemselves) {
    const auto document = folder.file("note.txt", "plain text\n");
    ASSERT_TRUE(launchWithLaunchFlags(document.string(), 0));
    ASSERT_TRUE(waitFor([&] { return fs::exists(record); }));
    EXPECT_EQ(orvel::test::fileText(record), document.string() + "\n");
    // Removes the viewer's record, since otherwise the wait after the next launch would be
    // satisfied by the old file.
    fs::remove(record);
    const auto tool = folder.file("tool.sh", "#!/bin/sh\necho started > " + record.string() + "\n");
    chmod(tool.c_str(), 0755);
    ASSERT_TRUE(launchWithLaunchFlags(tool.string(), 0));
    // This script redirects straight into the record, so the shell creates it empty before the
    // text arrives. The wait therefore asks for contents as well as existence.
    ASSERT_TRUE(waitFor([&] { return fs::exists(record) && !orvel::test::fileText(record).empty(); }));
    EXPECT_EQ(orvel::test::fileText(record), "started\n");
    EXPECT_FALSE(launchWithLaunchFlags((folder / "missing").string(), 0));
}

}  // namespace
}  // namespace borrin
