/*
 * Runs the copy and move functions, and two path handlers behind them, on small trees made in a
 * temporary folder, with a callback that counts its calls and can answer false at a chosen one.
 * The tests check the result code and the number of calls, and most of them also look at what is
 * left on disk, often by comparing a snapshot taken before the operation with one taken after it.
 * The expected counts rest on the source tree having a fixed number of items, visited in a known
 * order.
 */
#include <OvbKestonRTL/OvvCopyMove.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include "CopyMoveFixture.h"
#include "OvvPathHandlers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ovvtest;

// Counts its calls and answers false at call `cancelAt` (never when 0); may act on a call.
struct Listener {
    // Tests fill this struct by position, as {calls, cancelAt, onCall}, so the order of the fields
    // matters.
    int calls = 0;
    int cancelAt = 0;
    // Gets the number of the current call, counted from 1; when empty it is skipped.
    std::function<void(int)> onCall;

    // Static, so it can be passed as a plain function pointer; the Listener travels in `data` and
    // has to outlive the operation.
    static bool Callback(void* data) {
        auto* self = static_cast<Listener*>(data);
        // Counting comes before the comparison, so the first call is number 1 and a cancelAt of 0
        // can never match.
        ++self->calls;
        // Runs before the answer is given, so a file removed here is already gone when the
        // operation goes on.
        if (self->onCall) self->onCall(self->calls);
        return self->calls != self->cancelAt;
    }
};

// The cancel test checks this number against the real tree; the loops and the expected call counts
// depend on it.
constexpr int kItems = 9;  // below the root of MakeSourceTree

// Counts direct children only, without descending; a folder that cannot be opened throws.
std::size_t EntriesIn(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// GoogleTest builds a new fixture for each test, so the tests can reuse names such as "tree" and
// "copy" without meeting each other's files.
class CopyProgressTest : public ::testing::Test {
protected:
    TempFolder m_folder;
};

TEST_F(CopyProgressTest, TheCallbackHearsOfEachItemAndOnceAtTheEnd) {
    const std::string source = MakeSourceTree(m_folder, "tree");
    Listener fresh;
    ASSERT_EQ(OvvCopyFolderEx(PathOf(source), PathOf(m_folder.Path().string()), Utf8("copy"),
                              Listener::Callback, &fresh),
              kOvvSuccess);
    // Nine items and the closing call make 10.
    EXPECT_EQ(fresh.calls, kItems + 1);

    // The same name again, with the first copy still standing: the count stays 10, so clearing
    // away the old tree adds no calls.
    Listener replacing;
    ASSERT_EQ(OvvCopyFolderEx(PathOf(source), PathOf(m_folder.Path().string()), Utf8("copy"),
                              Listener::Callback, &replacing),
              kOvvSuccess);
    EXPECT_EQ(replacing.calls, kItems + 1);

    // A move by rename creates nothing below the destination.
    Listener moved;
    ASSERT_EQ(OvvMoveFileEx(PathOf(m_folder / "copy"), PathOf(m_folder.Path().string()), Utf8("moved"),
                            Listener::Callback, &moved),
              kOvvSuccess);
    EXPECT_EQ(moved.calls, 1);

    // A single file is the destination itself: only the last call.
    Listener file;
    // The overwrite functions take the name by pointer, so it needs a variable; OvvCopyFolderEx
    // and OvvMoveFileEx take it directly.
    const COvvStringData name = Utf8("zero-copy");
    ASSERT_EQ(OvvCopyFileOverwriteEx(PathOf(source + "/zero"), PathOf(m_folder.Path().string()), &name,
                                     Listener::Callback, &file),
              kOvvSuccess);
    EXPECT_EQ(file.calls, 1);
}

TEST_F(CopyProgressTest, ACancelLeavesNothingAtItsItemAndTheSourceAlone) {
    const std::string source = MakeSourceTree(m_folder, "tree");
    const TreeState original = SnapshotOf(source);
    // The paths start with a slash and are appended to the destination as they are; their order
    // must be the order in which the copy visits the items.
    const std::vector<std::string> items = ItemsBelow(original);
    ASSERT_EQ(items.size(), static_cast<std::size_t>(kItems));
    // Cancels at each call in turn, the closing one included. Each round copies to a name of its
    // own, so no round starts from the remains of another.
    for (int n = 1; n <= kItems + 1; ++n) {
        SCOPED_TRACE(n);
        const std::string copy = "copy" + std::to_string(n);
        Listener listener{0, n, {}};
        const unsigned int result = OvvCopyFolderEx(PathOf(source), PathOf(m_folder.Path().string()),
                                                    Utf8(copy), Listener::Callback, &listener);
        EXPECT_SAME_TREE(original, SnapshotOf(source));
        if (n == kItems + 1) {  // the last call's answer does not count
            EXPECT_EQ(result, kOvvSuccess);
            // The checks below would read items[9], one past the end of the nine items.
            continue;
        }
        EXPECT_EQ(result, kOvvCancelled);
        EXPECT_EQ(listener.calls, n);
        const std::string destination = m_folder / copy;
        // Calls count from 1 and items from 0: a cancel at call 3 leaves items[2] missing, while
        // items[0] and items[1] are already copied.
        EXPECT_FALSE(Exists(destination + items[n - 1]));
        for (int before = 0; before < n - 1; ++before)
            EXPECT_TRUE(Exists(destination + items[before])) << items[before];
    }
}

TEST_F(CopyProgressTest, AReplacedDestinationSurvivesACancelOrAFailureWhole) {
    const std::string source = MakeSourceTree(m_folder, "tree");
    const TreeState original = SnapshotOf(source);
    m_folder.MakeFile("into/copy/old.txt", "old data");
    // The source has a "sub" folder too, so new items mixed into the old tree would show up in the
    // snapshot.
    m_folder.MakeFile("into/copy/sub/kept", std::string(70000, 'k'));
    const std::string destination = m_folder / "into/copy";
    const TreeState old = SnapshotOf(destination);
    const COvvStringData name = Utf8("copy");

    // Stops at kItems, because an answer of false at the closing call is ignored: that round would
    // replace the old destination, which the later checks still need.
    for (int n = 1; n <= kItems; ++n) {
        SCOPED_TRACE(n);
        Listener listener{0, n, {}};
        EXPECT_EQ(OvvCopyFolderOverwriteEx(PathOf(source), PathOf(m_folder / "into"), &name,
                                           Listener::Callback, &listener),
                  kOvvCancelled);
        EXPECT_SAME_TREE(old, SnapshotOf(destination));
        EXPECT_SAME_TREE(original, SnapshotOf(source));
        EXPECT_EQ(EntriesIn(m_folder / "into"), 1u);  // no temporary item left beside it
    }

    // An item that vanishes midway: the copy fails, the old destination stays.
    const std::string vanishing = source + "/sub/inner.txt";
    // cancelAt is 0, so the listener never cancels and only the missing file can end the copy.
    Listener remover{0, 0, [&](int call) {
                         if (call == 7) fs::remove(vanishing);  // listed already, not yet copied
                     }};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OvvCopyFolderOverwriteEx(PathOf(source), PathOf(m_folder / "into"), &name, Listener::Callback,
                                       &remover),
              kOvvRefused);
    // rfind with position 0 matches only at the start, so this asks whether the error output
    // begins with that text.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("errorInfo={", 0), 0u);
    EXPECT_SAME_TREE(old, SnapshotOf(destination));
    EXPECT_EQ(EntriesIn(m_folder / "into"), 1u);
    // The rest of the source is still there; only the file removed by the callback is gone.
    EXPECT_TRUE(Exists(source + "/sub/deep/leaf"));

    // A file the process cannot read (root reads everything).
    if (geteuid() != 0) {
        fs::create_directories(m_folder / "tree2");
        const std::string unreadable = m_folder.MakeFile("tree2/secret", "secret");
        chmod(unreadable.c_str(), 0);
        EXPECT_EQ(OvvCopyFolderOverwriteEx(PathOf(m_folder / "tree2"), PathOf(m_folder / "into"), &name,
                                           nullptr, nullptr),
                  kOvvRefused);
        EXPECT_SAME_TREE(old, SnapshotOf(destination));
        chmod(unreadable.c_str(), 0600);
    }
}

// Removing the replaced item never follows a link out of it.
TEST_F(CopyProgressTest, ReplacingRemovesLinksNotWhatTheyPointAt) {
    const std::string source = MakeSourceTree(m_folder, "tree");
    const std::string outside = m_folder.MakeFile("outside/keep.txt", "keep");
    m_folder.MakeFolder("into/copy/inner");
    // The link sits one level down in the old tree, so the removal meets it while descending, not
    // at the top.
    fs::create_directory_symlink(m_folder / "outside", m_folder / "into/copy/inner/link");
    const TreeState kept = SnapshotOf(m_folder / "outside");
    const COvvStringData name = Utf8("copy");
    ASSERT_EQ(OvvCopyFolderOverwriteEx(PathOf(source), PathOf(m_folder / "into"), &name, nullptr, nullptr),
              kOvvSuccess);
    EXPECT_SAME_TREE(kept, SnapshotOf(m_folder / "outside"));
    // The old content is really gone, so the untouched outside folder is not just the result of a
    // removal that never ran.
    EXPECT_FALSE(Exists(m_folder / "into/copy/inner"));
}

// Every member with progress: a cancel at the first item of a copy; a move by rename creates
// no item, so its only call is the last, whose answer does not count.
TEST_F(CopyProgressTest, EveryProgressMemberHonoursACancel) {
    const std::string folder = m_folder.Path().string();
    const COvvStringData name = Utf8("copy");
    using Call = std::function<unsigned int(const std::string& source, Listener*)>;
    // The lambdas hide the differing ways of passing the name, so one loop can run every row.
    const struct {
        const char* label;
        // Chooses the expected outcome: a move succeeds in spite of the false answer, a copy is
        // cancelled.
        bool move;
        Call call;
    } members[] = {
        {"OvvCopyFileOverwriteEx", false,
         [&](const std::string& s, Listener* l) {
             return OvvCopyFileOverwriteEx(PathOf(s), PathOf(folder), &name, Listener::Callback, l);
         }},
        {"OvvCopyFolderOverwriteEx", false,
         [&](const std::string& s, Listener* l) {
             return OvvCopyFolderOverwriteEx(PathOf(s), PathOf(folder), &name, Listener::Callback, l);
         }},
        {"OvvCopyFolderEx", false,
         [&](const std::string& s, Listener* l) {
             return OvvCopyFolderEx(PathOf(s), PathOf(folder), name, Listener::Callback, l);
         }},
        {"OvvMoveFileOverwriteEx", true,
         [&](const std::string& s, Listener* l) {
             return OvvMoveFileOverwriteEx(PathOf(s), PathOf(folder), &name, Listener::Callback, l);
         }},
        {"OvvMoveFileEx", true,
         [&](const std::string& s, Listener* l) {
             return OvvMoveFileEx(PathOf(s), PathOf(folder), name, Listener::Callback, l);
         }},
    };
    int row = 0;
    for (const auto& member : members) {
        SCOPED_TRACE(member.label);
        // A new source for each row, because a successful move takes its source away.
        const std::string source = MakeSourceTree(m_folder, "tree" + std::to_string(row++));
        const TreeState original = SnapshotOf(source);
        Listener listener{0, 1, {}};
        if (member.move) {
            EXPECT_EQ(member.call(source, &listener), kOvvSuccess);
            EXPECT_EQ(listener.calls, 1);
            EXPECT_SAME_TREE(original, SnapshotOf(folder + "/copy"));
        } else {
            EXPECT_EQ(member.call(source, &listener), kOvvCancelled);
            EXPECT_SAME_TREE(original, SnapshotOf(source));
            EXPECT_FALSE(Exists(folder + "/copy/empty"));  // the first item
        }
        // Every row writes to "copy"; removing it keeps the next row from starting with a
        // destination to replace.
        fs::remove_all(folder + "/copy");
    }
}

TEST_F(CopyProgressTest, AFreshCopyStopsAtAVanishedItem) {
    const std::string source = MakeSourceTree(m_folder, "tree");
    // Call 1 belongs to another item, so "zero" disappears before its turn comes.
    Listener remover{0, 0, [&](int call) {
                         if (call == 1) fs::remove(source + "/zero");
                     }};
    EXPECT_EQ(OvvCopyFolderEx(PathOf(source), PathOf(m_folder.Path().string()), Utf8("copy"),
                              Listener::Callback, &remover),
              kOvvRefused);
    EXPECT_FALSE(Exists(m_folder / "copy/zero"));
    EXPECT_TRUE(Exists(source + "/sub/inner.txt"));
}

// The path handlers: which items they ask the caller about, and a cancel at one of them.
TEST_F(CopyProgressTest, PathHandlersAskAboutItemsButTheirOwnSourceAndDestination) {
    // A null source or a null destination gives no handler.
    EXPECT_FALSE(ovv::OvvCopyPath::InitWithSource(nullptr, "/b", {}));
    EXPECT_FALSE(ovv::OvvMovePath::InitWithSource("/a", nullptr, {}));
    auto copy = ovv::OvvCopyPath::InitWithSource("/a/b", "/a/c", {});
    auto move = ovv::OvvMovePath::InitWithSource("/a/b", "/a/c", {});
    EXPECT_TRUE(copy->WillProcessPath("/a/c/x")) << "no callback: nothing is asked";
    Listener listener;
    copy->SetProgress(Listener::Callback, &listener);
    move->SetProgress(Listener::Callback, &listener);
    // The source is /a/b and the destination /a/c. Neither handler asks about the destination
    // itself, and the move also stays silent about its source and what lies below it. /a/bc/x
    // begins with the text "/a/b" but is not inside that folder, so both ask: a bare prefix
    // comparison would fail here.
    const struct {
        const char* path;
        bool copyAsks, moveAsks;
    } cases[] = {{"/a/c", false, false},
                 {"/a/c/x", true, true},
                 {"/a/b", true, false},
                 {"/a/b/x", true, false},
                 {"/a/bc/x", true, true}};
    for (const auto& c : cases) {
        for (const bool isCopy : {true, false}) {
            const int before = listener.calls;
            // The cast gives both branches the common base type, which the conditional needs.
            EXPECT_TRUE((isCopy ? static_cast<ovv::OvvPathHandler&>(*copy) : *move).WillProcessPath(c.path));
            // Both handlers share one listener, so the check uses the increase and not the total.
            EXPECT_EQ(listener.calls - before, (isCopy ? c.copyAsks : c.moveAsks) ? 1 : 0)
                << c.path << isCopy;
        }
    }
    EXPECT_FALSE(copy->ShouldProceedAfterError(EIO));
    EXPECT_FALSE(move->ShouldProceedAfterError(EIO));

    // Answering false at an item cancels: nothing stands at its path, the source is untouched.
    const std::string source = MakeSourceTree(m_folder, "tree");
    // The handler takes the full destination path, not a folder and a name.
    const std::string destination = m_folder / "copied";
    auto cancelled = ovv::OvvCopyPath::InitWithSource(source.c_str(), destination.c_str(), {});
    Listener stopper{0, 3, {}};
    cancelled->SetProgress(Listener::Callback, &stopper);
    EXPECT_EQ(cancelled->Perform(), kOvvCancelled);
    EXPECT_EQ(stopper.calls, 3);
    // EntriesIn does not descend, so this also relies on the first two items lying directly below
    // the root.
    EXPECT_EQ(EntriesIn(destination), 2u) << "the two items before the cancel";
}

// OvvCopyFileEx: the callback once per 64 KiB of each fork; the destination cut to size. A
// resource fork is one extended attribute here, so it fits in one chunk (ext4 keeps one block).
TEST_F(CopyProgressTest, ForkCopyReportsEachChunk) {
    struct Case {
        std::size_t dataSize;
        std::size_t forkSize;  // 0: no resource fork at all
        int calls;
    };
    // Each fork is rounded up to whole chunks on its own: 65537 bytes take 2 calls, 10 and 3000
    // bytes take 1 + 1, and 131072 and 1 take 2 + 1. Two empty forks give 0, so there is no
    // closing call as in a folder copy.
    const Case cases[] = {{0, 0, 0}, {65536, 0, 1}, {65537, 0, 2}, {10, 3000, 2}, {131072, 1, 3}};
    // Advanced only when the destination is named, so the source and destination of one case share
    // a number.
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row);
        const std::string source =
            m_folder.MakeFile("source" + std::to_string(row), std::string(c.dataSize, 'd'));
        if (c.forkSize) {
            const std::string fork(c.forkSize, 'r');
            ASSERT_EQ(setxattr(source.c_str(), "user.orvel.resourcefork", fork.data(), fork.size(), 0), 0);
            setxattr(source.c_str(), "user.orvel.finderinfo", std::string(32, 'F').data(), 32, 0);
        }
        // A date far in the past, so a copied date cannot be confused with the time of writing.
        SetTimes(source, 1000000000);
        // An old destination longer than the source.
        const std::string destination =
            m_folder.MakeFile("destination" + std::to_string(row++), std::string(c.dataSize + 100000, 'x'));
        Listener listener;
        ASSERT_EQ(OvvCopyFileEx(PathOf(source), PathOf(destination), Listener::Callback, &listener),
                  kOvvSuccess);
        EXPECT_EQ(listener.calls, c.calls);
        EXPECT_EQ(fileText(destination), std::string(c.dataSize, 'd'));
        // The empty key is the snapshot's root, here the file itself.
        const ItemState copied = SnapshotOf(destination).at("");
        if (c.forkSize) {
            EXPECT_EQ(copied.attributes.at("user.orvel.resourcefork").size(), c.forkSize);
            EXPECT_EQ(copied.attributes.at("user.orvel.finderinfo"), std::string(32, 'F'));
            EXPECT_EQ(copied.mtime, 1000000000);
        } else {
            EXPECT_NE(copied.mtime, 1000000000);  // no fork: dates are not copied
        }
    }
}

// A resource fork the destination cannot take is a failed copy, not a success without it.
TEST_F(CopyProgressTest, ForkCopyReportsAResourceForkItCouldNotWrite) {
    ScopedTmpfs volume(m_folder, "no-attributes", "1m", "ramfs");
    if (!volume.Mounted()) GTEST_SKIP() << "mounting a ramfs needs root";
    const std::string source = m_folder.MakeFile("source", "data");
    ASSERT_EQ(setxattr(source.c_str(), "user.orvel.resourcefork", "fork", 4, 0), 0);
    const std::string destination = volume.Path() + "/destination";
    std::ofstream(destination) << "old";
    EXPECT_EQ(OvvCopyFileEx(PathOf(source), PathOf(destination), nullptr, nullptr), kOvvRefused);
    // The data fork is already written when the resource fork fails, and it stays, unlike after a
    // cancel, which removes the destination.
    EXPECT_EQ(fileText(destination), "data");
}

// Copies keep a sparse file's holes, as cp -a does: the members' copies and the fork copy, of a
// file ending in data and of one ending in a hole.
TEST_F(CopyProgressTest, CopiesKeepHoles) {
    const struct {
        const char* name;
        std::vector<long long> dataAt;
        long long size;
    } shapes[] = {
        {"ends-in-data", {0LL, 50LL << 20, (200LL << 20) - 5}, 200LL << 20},
        {"ends-in-a-hole", {0LL, 50LL << 20}, 200LL << 20},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string source = m_folder / shape.name;
        {
            std::ofstream out(source, std::ios::binary);
            for (long long at : shape.dataAt) {
                // Seeking past the end and writing there leaves the range between unwritten, which
                // becomes a hole where the file system supports them.
                out.seekp(at);
                out << "data!";
            }
        }
        // Changes nothing for the first shape; for the second it extends the file from 50 MiB + 5
        // to 200 MiB, which makes the closing hole.
        fs::resize_file(source, static_cast<std::uintmax_t>(shape.size));
        const std::string byCpPath = source + ".by-cp", forkPath = source + ".fork-copy";
        const std::string memberName = std::string(shape.name) + ".member-copy";
        CopyWithCp(source, byCpPath);
        // The fork copy writes into an existing file, so old bytes left where a hole belongs would
        // show up in cmp.
        m_folder.MakeFile(forkPath.substr(forkPath.rfind('/') + 1), std::string(300000, 'x'));
        ASSERT_EQ(OvvCopyFileEx(PathOf(source), PathOf(forkPath), nullptr, nullptr), kOvvSuccess);
        COvvStringData name = Utf8(memberName);
        ASSERT_EQ(
            OvvCopyFileOverwriteEx(PathOf(source), PathOf(m_folder.Path().string()), &name, nullptr, nullptr),
            kOvvSuccess);
        // How much space holes save depends on the file system, so cp's own copy sets the limit
        // instead of a fixed number.
        struct stat byCp {};
        ASSERT_EQ(stat(byCpPath.c_str(), &byCp), 0);
        for (const std::string& copy : {forkPath, m_folder / memberName}) {
            SCOPED_TRACE(copy);
            struct stat copied {};
            ASSERT_EQ(stat(copy.c_str(), &copied), 0);
            EXPECT_EQ(copied.st_size, shape.size);
            // st_blocks counts units of 512 bytes, so the allowance of 8 is 4096 bytes.
            EXPECT_LE(copied.st_blocks, byCp.st_blocks + 8) << "cp -a keeps " << byCp.st_blocks << " blocks";
            // Size and block count say nothing about content; data placed at a wrong offset would
            // pass both.
            EXPECT_EQ(orvel::test::runProgram({"cmp", source, copy}), 0) << "the copy's bytes differ";
        }
    }
}

TEST_F(CopyProgressTest, ForkCopyCancelAndBadPaths) {
    const std::string source = m_folder.MakeFile("source", std::string(200000, 'd'));
    const std::string destination = m_folder.MakeFile("destination", "old");
    // 200000 bytes make four chunks, three full ones and a rest of 3392, so call 2 stops the copy
    // midway.
    Listener listener{0, 2, {}};
    EXPECT_EQ(OvvCopyFileEx(PathOf(source), PathOf(destination), Listener::Callback, &listener),
              kOvvCancelled);
    // The old destination is not brought back: its content is lost on a cancel, unlike that of a
    // replaced folder.
    EXPECT_FALSE(Exists(destination));
    EXPECT_EQ(fileText(source), std::string(200000, 'd'));

    // The existing source serves as destination here, so the text check at the end also shows that
    // a failed examination leaves the destination alone.
    EXPECT_EQ(OvvCopyFileEx(PathOf(m_folder / "missing"), PathOf(source), nullptr, nullptr),
              kOvvCannotExamine);
    // The destination has to exist beforehand; it is not created.
    EXPECT_EQ(OvvCopyFileEx(PathOf(source), PathOf(m_folder / "missing"), nullptr, nullptr),
              kOvvCannotExamine);
    EXPECT_FALSE(Exists(m_folder / "missing"));
    // A folder is no file to write into.
    EXPECT_EQ(OvvCopyFileEx(PathOf(source), PathOf(m_folder.MakeFolder("folder")), nullptr, nullptr),
              kOvvRefused);
    EXPECT_EQ(fileText(source), std::string(200000, 'd'));
}

}  // namespace
