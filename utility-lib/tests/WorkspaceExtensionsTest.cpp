/*
 * Looks up applications, launches one, reveals a file in its folder and refuses text that is no
 * URL. The suite builds one folder tree with two bundles and a desktop entry, and points the
 * desktop's environment variables at it before the first lookup. What gets launched is a small
 * shell script that writes its arguments to a record file. The tests wait for that file, because
 * the script runs in a process of its own.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ApplicationSearch.h"
#include "Borrin/FrameworkExtensions.h"
#include "FileText.h"
#include "TempFolder.h"
#include "WaitFor.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;

// Both bundles get the same CFBundleName, which makes a lookup by that name ambiguous on purpose.
// The arguments go in unescaped, so they must hold no XML markup characters.
std::string InfoPlist(const std::string& identifier, const std::string& signature) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
           identifier + "</string><key>CFBundleSignature</key><string>" + signature +
           "</string><key>CFBundleName</key><string>Borrin Tool</string></dict></plist>";
}

// Bundles in an applications folder and one desktop application, in folders of the suite's own
// (GIO reads the desktop's folders once a process).
class Workspace : public testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new orvel::test::TempFolder("borrin-workspace");
        const orvel::test::TempFolder& folder = *shared;
        // The script writes under another name and then renames, so a test that sees the record
        // sees it complete. It takes the record's path from the environment it inherits.
        const auto viewer = folder.file(
            "viewer.sh",
            "#!/bin/sh\necho \"started $*\" > \"$RECORD.part\" && mv \"$RECORD.part\" \"$RECORD\"\n");
        chmod(viewer.c_str(), 0755);
        folder.file("data/applications/borrin-viewer.desktop",
                    "[Desktop Entry]\nType=Application\nName=Borrin Viewer\nExec=" + viewer.string() + "\n");
        folder.folder("config");
        folder.folder("no-config");
        // Set before anything asks GIO for applications, as later changes would not be seen. The
        // empty folder for XDG_CONFIG_DIRS keeps the machine's own default applications out of the
        // results.
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (folder / "no-config").c_str(), 1);
        folder.file("Applications/Tool.app/Contents/Info.plist", InfoPlist("com.example.tool", "TOOL"));
        folder.file("Applications/Other.app/Contents/Info.plist", InfoPlist("com.example.other", "OTHR"));
        // A plain file among the bundles, which a lookup for "Notes" must not return.
        folder.file("Applications/Notes.txt", "not an application");
    }
    static void TearDownTestSuite() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) unsetenv(name);
        delete shared;
    }
    void SetUp() override {
        // Removes what an earlier test left, so that a record found later comes from this test's
        // own launch.
        fs::remove(record);
        setenv("RECORD", record.c_str(), 1);
    }
    void TearDown() override { unsetenv("RECORD"); }

    static inline orvel::test::TempFolder* shared = nullptr;
    // Bound when each test's fixture is built, which is after SetUpTestSuite has made the folder
    // and before TearDownTestSuite deletes it.
    const orvel::test::TempFolder& folder = *shared;
    const fs::path record = folder / "started";
};

TEST_F(Workspace, ApplicationsAreFoundBySignatureIdentifierOrNameBundlesFirst) {
    struct Case {
        const char* name;
        const char* creator;
        const char* identifier;
        const char* found;  // below the test's folder; null: nothing
    };
    // "Other" is matched by the bundle's file name without its ending, since its CFBundleName is a
    // different one. The last row asks for nothing at all and must find nothing.
    const Case cases[] = {
        {nullptr, "OTHR", nullptr, "Applications/Other.app"},
        {"Tool", "OTHR", nullptr, "Applications/Other.app"},  // the signature goes first
        {nullptr, nullptr, "com.example.tool", "Applications/Tool.app"},
        {nullptr, nullptr, "borrin-viewer", "data/applications/borrin-viewer.desktop"},
        {"Other", nullptr, nullptr, "Applications/Other.app"},
        {"Borrin Tool", nullptr, nullptr, "Applications/Other.app"},  // CFBundleName, first in name order
        {"Borrin Viewer", nullptr, nullptr, "data/applications/borrin-viewer.desktop"},
        {"Notes", "????", "com.example.none", nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    // The second folder does not exist and has to be passed over without spoiling the search.
    const fs::path folders[] = {folder / "Applications", folder / "missing"};
    for (const Case& c : cases) {
        // The search takes pointers, null for what is not asked, so the strings are kept here for
        // as long as the call lasts.
        const std::string name = c.name ? c.name : "", creator = c.creator ? c.creator : "",
                          identifier = c.identifier ? c.identifier : "";
        const auto found = FindApplication(c.name ? &name : nullptr, c.creator ? &creator : nullptr,
                                           c.identifier ? &identifier : nullptr, folders);
        if (c.found) {
            EXPECT_EQ(found, (folder / c.found).string()) << name << creator << identifier;
        } else {
            EXPECT_FALSE(found) << *found;
        }
    }
}

TEST_F(Workspace, ADesktopApplicationLaunchesByNameAndAnUnknownNameDoesNot) {
    const std::string name = "Borrin Viewer", unknown = "No Such Application";
    ASSERT_TRUE(XWorkspaceLaunchServices::launchApplication(&name, 0));
    ASSERT_TRUE(waitFor([&] { return fs::exists(record); }));
    // The desktop entry's Exec line passes no arguments, so nothing follows the space that the
    // script prints.
    EXPECT_EQ(orvel::test::fileText(record), "started \n");
    EXPECT_FALSE(XWorkspaceLaunchServices::launchApplication(&unknown, 0));
    EXPECT_FALSE(XWorkspaceLaunchServices::launchApplication(nullptr, 0));
}

TEST_F(Workspace, WithoutAFileManagerOnTheBusTheOpenerShowsTheFolderHoldingTheItem) {
    const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied, because the setenv below may make the pointer from getenv invalid; after that the
    // pointer is used just to tell whether the variable was set.
    const std::string saved = bus ? bus : "";
    // No socket exists at this path, so the session bus cannot be reached and the opener has to do
    // the work.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
    const auto opener =
        folder.file("opener.sh",
                    "#!/bin/sh\necho \"started $*\" > \"$RECORD.part\" && mv \"$RECORD.part\" \"$RECORD\"\n");
    chmod(opener.c_str(), 0755);
    const auto item = folder.file("Reports/list.txt", "x");
    EXPECT_FALSE(RevealItem(folder / "Reports/missing.txt", opener));
    ASSERT_TRUE(RevealItem(item, opener));
    ASSERT_TRUE(waitFor([&] { return fs::exists(record); }));
    // The opener is given the folder that holds the item, not the item itself.
    EXPECT_EQ(orvel::test::fileText(record), "started " + (folder / "Reports").string() + "\n");
    if (bus) {
        setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    } else {
        // A variable that was not set is removed again, as an empty value would not be the same.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

TEST(OpenAsURL, TextThatIsNoURLOpensNothing) {
    // Besides text with no scheme or with a space, the list has schemes that are empty or begin
    // with a digit or a dash, a host with bytes outside ASCII, and an overlong address. That
    // host's literal is split in two because the "c" after the escape would otherwise be read as a
    // further hexadecimal digit.
    for (const std::string& text : {std::string(), std::string("no scheme here"), std::string("http://a b"),
                                    std::string("1http://example.com"), std::string(":nothing"),
                                    std::string("http://b\xc3\xbc"
                                                "cher.example"),
                                    std::string("-x:y z"), "http://example.com/" + std::string(9000, 'a')}) {
        EXPECT_FALSE(XStringAsURL::openAsURL(text)) << text.substr(0, 40);
    }
    EXPECT_FALSE(XStringPath::show(""));
    // 5000 characters is more than Linux's PATH_MAX of 4096.
    EXPECT_FALSE(XStringPath::show(std::string(5000, 'a')));
}

}  // namespace
}  // namespace borrin
