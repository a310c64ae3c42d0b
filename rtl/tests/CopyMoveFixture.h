#pragma once

// A source tree with the cases a copy must carry, and the ways of comparing trees.

#include "RunProgram.h"
#include "TestSupport.h"
#include "TreeSnapshot.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <filesystem>
#include <string>

namespace ovvtest {

inline std::string Describe(const TreeState& a, const TreeState& b) {
    std::string text;
    for (const auto& [name, item] : a) {
        const auto other = b.find(name);
        if (other == b.end()) {
            text += "only in first: " + name + "\n";
        } else if (!(other->second == item)) {
            text += "differs: " + name + " mode " + std::to_string(item.mode) + "/" +
                    std::to_string(other->second.mode) + " mtime " + std::to_string(item.mtime) + "/" +
                    std::to_string(other->second.mtime) + " attributes " +
                    std::to_string(item.attributes.size()) + "/" +
                    std::to_string(other->second.attributes.size()) + "\n";
        }
    }
    for (const auto& entry : b) {
        if (!a.count(entry.first)) text += "only in second: " + entry.first + "\n";
    }
    return text;
}

#define EXPECT_SAME_TREE(a, b)                                                  \
    do {                                                                        \
        const ::ovvtest::TreeState first_ = (a), second_ = (b);                 \
        EXPECT_TRUE(first_ == second_) << ::ovvtest::Describe(first_, second_); \
    } while (0)

// The extended attributes getfattr shows of a tree, one block per item, in a fixed order.
inline std::string AttributeListing(const std::string& root) {
    // Relative names, so that two trees' listings compare: getfattr runs in the tree's root.
    std::string output;
    orvel::test::runProgram({"sh", "-c", "cd \"$0\" && exec getfattr -R -d -P .", root}, &output);
    std::vector<std::string> blocks;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find("\n\n", start);
        if (end == std::string::npos) end = output.size();
        blocks.push_back(output.substr(start, end - start));
        start = end + 2;
    }
    std::sort(blocks.begin(), blocks.end());
    std::string joined;
    for (const std::string& block : blocks) joined += block + "\n\n";
    return joined;
}

// The judges of a copy: diff and getfattr against what cp -a makes of the same source.
inline void ExpectLikeCpA(const std::string& reference, const std::string& copy) {
    EXPECT_SAME_TREE(SnapshotOf(reference), SnapshotOf(copy));
    std::string differences;
    EXPECT_EQ(orvel::test::runProgram({"diff", "-r", "--no-dereference", reference, copy}, &differences,
                                      orvel::test::ErrorOutput::WithOutput),
              0)
        << differences;
    EXPECT_EQ(AttributeListing(reference), AttributeListing(copy));
}

inline void SetTimes(const std::string& path, long long seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 500000000}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Files of 0, 65536 and 65537 bytes, an empty folder, a link to a file outside, a read-only
// file deep down, our extended attributes; old times on everything. Nine items below the root.
inline std::string MakeSourceTree(const TempFolder& folder, const std::string& name) {
    namespace fs = std::filesystem;
    const std::string root = folder.MakeFolder(name);
    const std::string outside = folder.MakeFile(name + "-outside.txt", "outside");
    folder.MakeFolder(name + "/empty");
    folder.MakeFile(name + "/zero");
    folder.MakeFile(name + "/full", std::string(65536, 'f'));
    const std::string over = folder.MakeFile(name + "/over", std::string(65537, 'o'));
    setxattr(over.c_str(), "user.orvel.locked", "1", 1, 0);
    setxattr(over.c_str(), "user.orvel.finderinfo", std::string(32, 'F').data(), 32, 0);
    setxattr(over.c_str(), "user.orvel.resourcefork", "fork", 4, 0);
    folder.MakeFile(name + "/sub/inner.txt", "inner");
    const std::string leaf = folder.MakeFile(name + "/sub/deep/leaf", "leaf");
    fs::create_symlink(outside, root + "/outside-link");
    chmod(leaf.c_str(), 0444);
    chmod((root + "/sub").c_str(), 0750);
    setxattr((root + "/sub").c_str(), "user.note", "folder", 6, 0);
    long long seconds = 1000000000;
    for (const char* item : {"/empty", "/zero", "/full", "/over", "/sub/inner.txt", "/sub/deep/leaf",
                             "/outside-link", "/sub/deep", "/sub", ""}) {
        SetTimes(root + item, seconds += 1000);
    }
    return root;
}

// What cp -a makes of `source` at `copy`.
inline void CopyWithCp(const std::string& source, const std::string& copy) {
    std::string output;
    ASSERT_EQ(
        orvel::test::runProgram({"cp", "-a", source, copy}, &output, orvel::test::ErrorOutput::WithOutput), 0)
        << output;
}

inline bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// A tmpfs of `size` (or another memory file system: "ramfs" keeps no extended attributes)
// mounted at a fresh folder for the life of the object; only root can.
class ScopedTmpfs {
public:
    ScopedTmpfs(const TempFolder& folder, const std::string& name, const std::string& size,
                const char* type = "tmpfs")
        : m_path(folder.MakeFolder(name)) {
        m_mounted = geteuid() == 0 && mount(type, m_path.c_str(), type, 0, ("size=" + size).c_str()) == 0;
    }
    ~ScopedTmpfs() {
        if (m_mounted) umount2(m_path.c_str(), MNT_DETACH);
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
    bool Mounted() const { return m_mounted; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_mounted = false;
};

}  // namespace ovvtest
