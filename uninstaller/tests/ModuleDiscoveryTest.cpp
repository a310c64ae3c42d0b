/*
 * Checks which module folders DiscoverModules returns, in what order, and when it refuses a chosen
 * one. The fixture builds a fresh tree under a temporary root, with good modules at several
 * depths, a folder without data, an unusable plist and a symlink. Request() points the search at
 * two of its folders, and Listed() turns the resulting rows into short strings that can be
 * compared as a whole. The cases then vary the chosen path, the permission bits or the owner. The
 * plain search finds four modules, so a count of 3 means that sub/B was left out.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "ModuleDiscovery.h"
#include "ModuleFixture.h"

namespace sweeptor {
namespace {

using orvel::test::TempFolder;
using test::WriteModule;

// The folder names of the rows, each with its tick.
std::vector<std::string> Listed(const Discovery& found, const std::filesystem::path& root) {
    std::vector<std::string> names;
    for (const ModuleRow& row : found.rows) {
        // Paths are made relative to the root, so the expected lists do not depend on where the
        // temporary folder lies.
        names.push_back(std::filesystem::relative(row.filePath, root).string() + (row.enabled ? " +" : " -"));
    }
    return names;
}

class ModuleDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteModule(root, "search/A.ovuninst", "A", {"/x/a"});
        // The request names the extension as "ovuninst", so finding this folder shows that the
        // match ignores case.
        WriteModule(root, "search/sub/B.OVUNINST", "B", {"/x/b"});
        // A module inside another module: the search has to go on below a folder it has already
        // accepted.
        WriteModule(root, "search/A.ovuninst/Inner.ovuninst", "Inner", {});
        // This folder and the next have the right extension but must not be listed: one has no
        // DATA.plist, the other a plist whose top value is an array instead of a dictionary.
        root.folder("search/NoData.ovuninst");
        root.file("search/Bad.ovuninst/DATA.plist", "<plist><array/></plist>");
        WriteModule(root, "elsewhere/Outside.ovuninst", "Outside", {});
        // The target is a good module outside both search folders, so it could get into the rows
        // only by following this link.
        std::filesystem::create_directory_symlink(root / "elsewhere/Outside.ovuninst",
                                                  root / "search/Link.ovuninst");
        WriteModule(root, "other/C.ovuninst", "C", {});
    }
    DiscoveryRequest Request(std::optional<std::string> chosen = std::nullopt) const {
        // The order of the two folders is the order of the rows: "search" before "other". The
        // running user's id is the trusted owner, because that user has just created the tree.
        return {{(root / "search").string(), (root / "other").string()}, {"ovuninst"}, chosen, getuid()};
    }
    TempFolder root{"sweeptor-discovery"};
};

TEST_F(ModuleDiscoveryTest, ListsModulesInSearchOrderNeverThroughALinkAndAllUnticked) {
    const Discovery found = DiscoverModules(Request());
    const std::vector<std::string> expected = {"search/A.ovuninst -", "search/A.ovuninst/Inner.ovuninst -",
                                               "search/sub/B.OVUNINST -", "other/C.ovuninst -"};
    EXPECT_EQ(Listed(found, root.path()), expected);
    EXPECT_FALSE(found.chosenRefused);
    EXPECT_EQ(found.rows[0].productName(), "A");
}

TEST_F(ModuleDiscoveryTest, TheChosenModuleIsMatchedByItsFolderWhateverTheFormOfItsPath) {
    for (const std::string& form :
         {(root / "search/sub/B.OVUNINST").string(), (root / "search//sub/./B.OVUNINST/").string()}) {
        // The second form has a doubled slash, a "." and a trailing slash. The row must be ticked
        // in its usual place, not added a second time at the end.
        const Discovery found = DiscoverModules(Request(form));
        const std::vector<std::string> expected = {"search/A.ovuninst -",
                                                   "search/A.ovuninst/Inner.ovuninst -",
                                                   "search/sub/B.OVUNINST +", "other/C.ovuninst -"};
        EXPECT_EQ(Listed(found, root.path()), expected) << form;
    }
}

TEST_F(ModuleDiscoveryTest, AChosenModuleOutsideTheSearchComesLastAndANonModuleIsRefused) {
    const Discovery outside = DiscoverModules(Request((root / "elsewhere/Outside.ovuninst").string()));
    // Four modules from the search plus the chosen one.
    ASSERT_EQ(outside.rows.size(), 5u);
    EXPECT_EQ(Listed(outside, root.path()).back(), "elsewhere/Outside.ovuninst +");
    // A folder without data, a path that does not exist, a relative path, and a path with ".." in
    // it, which is refused although it leads to a good module.
    for (const std::string& chosen :
         {(root / "search/NoData.ovuninst").string(), (root / "absent").string(),
          std::string("relative.ovuninst"), (root / "search/../other/C.ovuninst").string()}) {
        const Discovery refused = DiscoverModules(Request(chosen));
        EXPECT_TRUE(refused.chosenRefused) << chosen;
        // The search still lists other/C.ovuninst in these runs, but a refused choice must not
        // tick it.
        EXPECT_TRUE(std::none_of(refused.rows.begin(), refused.rows.end(), [](const ModuleRow& row) {
            return row.enabled;
        })) << chosen;
    }
}

TEST_F(ModuleDiscoveryTest, WithoutSearchFoldersOrExtensionsOnlyTheChosenModuleIsListed) {
    // With no folder to search and no extension to match, the row can come from the chosen path
    // alone.
    const DiscoveryRequest request{{}, {}, (root / "other/C.ovuninst").string(), getuid()};
    EXPECT_EQ(Listed(DiscoverModules(request), root.path()), std::vector<std::string>{"other/C.ovuninst +"});
}

TEST_F(ModuleDiscoveryTest, AModuleOthersCouldWriteIsSkippedAndRefusedWhenChosen) {
    struct Case {
        const char* what;
        std::string item;
        mode_t mode;
    };
    // Each mode gives a write bit to somebody besides the owner: 0777 and 0666 to group and
    // others, 0775 to the group alone, 0757 to others alone.
    const Case cases[] = {
        {"module folder", "search/sub/B.OVUNINST", 0777},
        {"its description", "search/sub/B.OVUNINST/DATA.plist", 0666},
        {"a folder above it", "search/sub", 0775},
        {"a tool", "search/sub/B.OVUNINST/pre-uninstall", 0757},
    };
    for (const Case& c : cases) {
        const auto item = root / c.item;
        // Only the last case needs this: the fixture writes no tools, so pre-uninstall has to be
        // made before its mode can be changed.
        if (!std::filesystem::exists(item))
            test::WriteTool(root / "search/sub/B.OVUNINST", "pre-uninstall", "exit 0");
        struct stat before {};
        ASSERT_EQ(stat(item.c_str(), &before), 0);
        chmod(item.c_str(), c.mode);
        const Discovery found = DiscoverModules(Request((root / "search/sub/B.OVUNINST").string()));
        // The old mode comes back before the checks, so the next case can fail for its own reason
        // only. st_mode also holds the file type, which the mask 07777 removes.
        chmod(item.c_str(), before.st_mode & 07777);
        EXPECT_EQ(found.rows.size(), 3u) << c.what;
        EXPECT_TRUE(found.chosenRefused) << c.what;
    }
    // A link in place of a tool is refused too, whoever it points at.
    std::filesystem::remove(root / "search/sub/B.OVUNINST/pre-uninstall");
    std::filesystem::create_symlink("/bin/true", root / "search/sub/B.OVUNINST/pre-uninstall");
    EXPECT_EQ(DiscoverModules(Request()).rows.size(), 3u);
}

TEST_F(ModuleDiscoveryTest, AsRootAModuleOfAnotherOwnerDoesNotCount) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a module to another user";
    ASSERT_EQ(chown((root / "search/sub/B.OVUNINST").c_str(), 65534, 65534), 0);
    DiscoveryRequest request = Request((root / "search/sub/B.OVUNINST").string());
    // Request() fills in the real user id while the skip above looks at the effective one, so root
    // is set here explicitly.
    request.trustedOwner = 0;
    const Discovery found = DiscoverModules(request);
    EXPECT_EQ(found.rows.size(), 3u);
    EXPECT_TRUE(found.chosenRefused);
    request.trustedOwner = std::nullopt;  // a user's own run takes every module
    EXPECT_EQ(DiscoverModules(request).rows.size(), 4u);
}

}  // namespace
}  // namespace sweeptor
