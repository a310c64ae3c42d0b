/*
 * Checks how a path's parent folder is opened and held, and which symbolic links may lead to it.
 * One test builds a small tree with links owned by root and by another user, then compares the
 * folder held with the expected one by identity, not by path text. Root is needed to give a link
 * away, so the test is skipped for other users.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "HeldParent.h"
#include "TempFolder.h"

namespace sweeptor {
namespace {

namespace fs = std::filesystem;
using orvel::test::TempFolder;

// The folder a held parent names, by its identity.
bool HeldIs(const HeldParent& held, const fs::path& folder) {
    struct stat a {
    }, b{};
    // Device and inode together identify a folder, however many links the path to it went through.
    return fstat(held.folder.get(), &a) == 0 && stat(folder.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

TEST(HeldParent, FollowsOnlyLinksRootOwnsOnTheWay) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
    const TempFolder root("sweeptor-held");
    root.file("real/inner/item", "x");
    fs::create_directory_symlink(root / "real", root / "rootlink");
    fs::create_directory_symlink("real/inner", root / "relative");
    fs::create_directory_symlink(root / "real", root / "userlink");
    // lchown changes the link itself; the folder it points to stays root's, so the link's owner is
    // what decides the refusal.
    ASSERT_EQ(lchown((root / "userlink").c_str(), 65534, 65534), 0);
    // Root owns this link, but its target passes through the user's link: a check of the first
    // link alone would let it through.
    fs::create_directory_symlink(root / "userlink", root / "rootToUser");
    struct Case {
        std::string path;
        std::optional<fs::path> parent;
    };
    const Case cases[] = {
        {(root / "real/inner/item").string(), root / "real/inner"},
        {(root / "rootlink/inner/item").string(), root / "real/inner"},
        {(root / "relative/item").string(), root / "real/inner"},
        {(root / "userlink/inner/item").string(), std::nullopt},
        {(root / "rootToUser/inner/item").string(), std::nullopt},
        {(root / "absent/item").string(), std::nullopt},
        {(root / "real/inner/item/below").string(), std::nullopt},
    };
    for (const Case& c : cases) {
        std::string reason;
        const auto held = OpenParentHeld(c.path, &reason);
        ASSERT_EQ(held.has_value(), c.parent.has_value()) << c.path << ": " << reason;
        if (!held) continue;
        EXPECT_TRUE(HeldIs(*held, *c.parent)) << c.path;
        EXPECT_EQ(held->name, "item");
        struct stat status {};
        // The item must also be reachable through the held folder, not just have the right name.
        EXPECT_EQ(lstat(held->throughFolder().c_str(), &status), 0) << c.path;
    }
    // The last component is never followed: a link there is the item itself.
    const auto last = OpenParentHeld((root / "userlink").string());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->name, "userlink");
    EXPECT_TRUE(HeldIs(*last, root.path()));
}

}  // namespace
}  // namespace sweeptor
