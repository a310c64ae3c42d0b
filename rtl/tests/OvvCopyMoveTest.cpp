/*
 * Runs the copy and move functions of OvvCopyMove through one table, so that each scenario can be
 * tried on all overloads with their differing argument orders and path types. Members() describes
 * what a function promises in flags and wraps its call in a lambda; the tests choose their
 * expectations from those flags. Results are compared with what cp -a makes of the same source
 * tree, and failures with snapshots taken before the call. Since a move takes its source away, the
 * reference copy has to be made before the function runs.
 */
#include <OvbKestonRTL/OvvCopyMove.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/PeltaFile.h>

#include "CopyMoveFixture.h"
#include "CopyMoveRequest.h"
#include "FileNames.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace ovvtest;

PeltaFile Record(const std::string& text) {
    PeltaFile record;
    record = text.c_str();
    return record;
}

// The arguments of one call: the source, the folder (or whole destination) and the name.
struct Args {
    std::string source;
    std::string folder;
    // Without a value, folder is the complete path of the destination.
    std::optional<std::string> name;
    std::string Destination() const { return name ? ovv::JoinPath(folder, *name) : folder; }
};

// One row of the table. The rows fill these fields by position and seven of them are bools in a
// row, so a field inserted or moved here silently shifts the meaning of the rows unless they
// change with it.
struct Member {
    const char* label;
    // After a successful call the source must be gone; otherwise it must be unchanged.
    bool move;
    bool takesName;     // folder/name; else the second path is the whole destination
    bool nameOptional;  // folder or folder/name
    bool checks;        // answers 4880 and 4881
    bool replaces;      // an existing destination is replaced, else the call fails
    // When the volume is too small the call answers kOvvNoRoom; members without this flag answer
    // kOvvRefused.
    bool lowSpace;
    // The call reports the path it made, which the lambda hands on through out. Without this flag
    // out stays as it was and must not be checked.
    bool outPath;
    // Lambdas of members that take a name but do not have it optional dereference name unchecked,
    // so they must be called with one.
    std::function<unsigned int(const Args&, std::string* out)> call;
};

std::string TextOf(const COvvFilePath& path) { return ovv::Utf8Of(path); }

// Gives the functions with an optional name what they expect: null for no name, otherwise the
// address of storage filled with it. The storage belongs to the caller and has to live until the
// call is over.
const COvvStringData* NamePointer(const Args& args, COvvStringData* storage) {
    if (!args.name) return nullptr;
    *storage = Utf8(*args.name);
    return storage;
}

// The flags follow behaviour, not names: both overloads of OvvCopyFileOverwrite leave an existing
// destination alone, while OvvMoveFileEx replaces one. The first two rows take the destination
// before the source, so their lambdas swap the arguments. Overloads may differ as well: of the
// moves with two paths, just the text form answers the codes for the same item and for inside
// itself.
std::vector<Member> Members() {
    auto fp = [](const std::string& text) { return PathOf(text); };
    return {
        {"OvvCopyFile(dst,src)", false, false, false, false, false, false, false,
         [](const Args& a, std::string*) { return OvvCopyFile(Utf8(a.folder), Utf8(a.source)); }},
        {"OvvCopyFileOverwrite(dst,src)", false, false, false, false, false, false, false,
         [fp](const Args& a, std::string*) { return OvvCopyFileOverwrite(fp(a.folder), fp(a.source)); }},
        {"OvvMoveFile(path,path)", true, false, false, false, false, false, false,
         [fp](const Args& a, std::string*) { return OvvMoveFile(fp(a.source), fp(a.folder)); }},
        {"OvvMoveFile(record,record)", true, false, false, false, false, false, false,
         [](const Args& a, std::string*) { return OvvMoveFile(Record(a.source), Record(a.folder)); }},
        {"OvvMoveFile(text,text)", true, false, false, true, false, false, false,
         [](const Args& a, std::string*) { return OvvMoveFile(Utf8(a.source), Utf8(a.folder)); }},
        {"OvvCopyFile(path,folder,name)", false, true, false, false, false, true, true,
         [fp](const Args& a, std::string* out) {
             COvvFilePath made;
             const unsigned int r = OvvCopyFile(fp(a.source), fp(a.folder), Utf8(*a.name), &made);
             *out = TextOf(made);
             // The result is kept in r because the path has to be copied out of made before it
             // goes out of scope, and it is copied after a failure too.
             return r;
         }},
        {"OvvCopyFile(record,folder,name)", false, true, false, false, false, true, true,
         [](const Args& a, std::string* out) {
             // The record starts with a text of its own, so a function that leaves the out path
             // unwritten shows up as "stale".
             PeltaFile made = Record("stale");
             const unsigned int r = OvvCopyFile(Record(a.source), Record(a.folder), Utf8(*a.name), &made);
             *out = static_cast<const char*>(made);
             return r;
         }},
        {"OvvCopyFileOverwrite(path,folder,name*)", false, true, true, false, false, true, true,
         [fp](const Args& a, std::string* out) {
             COvvStringData name;
             COvvFilePath made;
             const unsigned int r =
                 OvvCopyFileOverwrite(fp(a.source), fp(a.folder), NamePointer(a, &name), &made);
             *out = TextOf(made);
             return r;
         }},
        {"OvvMoveFile(path,folder,name)", true, true, false, true, false, false, true,
         [fp](const Args& a, std::string* out) {
             COvvFilePath made;
             const unsigned int r = OvvMoveFile(fp(a.source), fp(a.folder), Utf8(*a.name), &made);
             *out = TextOf(made);
             return r;
         }},
        {"ovv::OvvCopyFileChecked (unexported)", false, true, false, true, false, false, true,
         [fp](const Args& a, std::string* out) {
             COvvFilePath made;
             const unsigned int r = ovv::OvvCopyFileChecked(fp(a.source), fp(a.folder), Utf8(*a.name), &made);
             *out = TextOf(made);
             return r;
         }},
        {"OvvMoveFile(record,folder,name)", true, true, false, true, false, false, true,
         [](const Args& a, std::string* out) {
             PeltaFile made;
             const unsigned int r = OvvMoveFile(Record(a.source), Record(a.folder), Utf8(*a.name), &made);
             *out = static_cast<const char*>(made);
             return r;
         }},
        {"OvvCopyFileOverwriteEx", false, true, true, false, true, true, false,
         [fp](const Args& a, std::string*) {
             COvvStringData name;
             // The two nulls are the callback and the data pointer passed to it;
             // MovesAcrossFileSystems supplies both to cancel a move.
             return OvvCopyFileOverwriteEx(fp(a.source), fp(a.folder), NamePointer(a, &name), nullptr,
                                           nullptr);
         }},
        {"OvvCopyFolderOverwriteEx", false, true, true, true, true, true, false,
         [fp](const Args& a, std::string*) {
             COvvStringData name;
             return OvvCopyFolderOverwriteEx(fp(a.source), fp(a.folder), NamePointer(a, &name), nullptr,
                                             nullptr);
         }},
        {"OvvCopyFolderEx(path)", false, true, false, true, true, false, false,
         [fp](const Args& a, std::string*) {
             return OvvCopyFolderEx(fp(a.source), fp(a.folder), Utf8(*a.name), nullptr, nullptr);
         }},
        {"OvvCopyFolderEx(record)", false, true, false, true, true, false, false,
         [](const Args& a, std::string*) {
             return OvvCopyFolderEx(Record(a.source), Record(a.folder), Utf8(*a.name), nullptr, nullptr);
         }},
        {"OvvMoveFileOverwrite", true, true, true, true, true, true, true,
         [fp](const Args& a, std::string* out) {
             COvvStringData name;
             COvvFilePath made;
             const unsigned int r =
                 OvvMoveFileOverwrite(fp(a.source), fp(a.folder), NamePointer(a, &name), &made);
             *out = TextOf(made);
             return r;
         }},
        {"OvvMoveFileOverwriteEx", true, true, true, true, true, true, false,
         [fp](const Args& a, std::string*) {
             COvvStringData name;
             return OvvMoveFileOverwriteEx(fp(a.source), fp(a.folder), NamePointer(a, &name), nullptr,
                                           nullptr);
         }},
        {"OvvMoveFileEx(path)", true, true, false, true, true, true, false,
         [fp](const Args& a, std::string*) {
             return OvvMoveFileEx(fp(a.source), fp(a.folder), Utf8(*a.name), nullptr, nullptr);
         }},
        {"OvvMoveFileEx(record)", true, true, false, true, true, true, false,
         [](const Args& a, std::string*) {
             return OvvMoveFileEx(Record(a.source), Record(a.folder), Utf8(*a.name), nullptr, nullptr);
         }},
    };
}

class CopyMoveMembersTest : public ::testing::Test {
protected:
    // A fresh source tree, with cp -a's copy of it for reference.
    std::string FreshSource(const std::string& name) {
        const std::string source = MakeSourceTree(m_folder, name);
        CopyWithCp(source, m_folder / (name + "-reference"));
        return source;
    }
    // Arguments that put the item at `destination` (a path in m_folder).
    static Args ArgsFor(const Member& member, const std::string& source, const std::string& destination) {
        // Turns one destination path into the arguments the member expects. For a path ending in
        // into/copy, a member that takes a name gets the folder into and the name copy; the others
        // get the path whole.
        if (!member.takesName) return {source, destination, std::nullopt};
        const fs::path path(destination);
        return {source, path.parent_path().string(), path.filename().string()};
    }

    TempFolder m_folder;
};

TEST_F(CopyMoveMembersTest, CopiesAndMovesLikeCpA) {
    int row = 0;
    for (const Member& member : Members()) {
        SCOPED_TRACE(member.label);
        // Each row works on its own tree, so a source that one member has moved away or a
        // destination it has filled does not affect the next.
        const std::string name = "fresh" + std::to_string(row++);
        const std::string source = FreshSource(name);
        const TreeState before = SnapshotOf(source);
        // The parent folder is made first because the functions do not create it; a missing one is
        // refused, as BadArgumentsAreRefusedWithNothingMadeOrLost shows.
        m_folder.MakeFolder(name + "-into");
        const std::string destination = m_folder / (name + "-into/copy");
        std::string out;
        ASSERT_EQ(member.call(ArgsFor(member, source, destination), &out), kOvvSuccess);
        // The comparison is with the reference and not the source, which no longer exists after a
        // move.
        ExpectLikeCpA(m_folder / (name + "-reference"), destination);
        if (member.move) {
            EXPECT_FALSE(Exists(source));
        } else {
            EXPECT_SAME_TREE(before, SnapshotOf(source));
        }
        if (member.outPath) {
            EXPECT_EQ(out, destination);
        }
    }
}

TEST_F(CopyMoveMembersTest, ANullNameMeansTheFolderIsTheDestination) {
    int row = 0;
    for (const Member& member : Members()) {
        if (!member.nameOptional) continue;
        SCOPED_TRACE(member.label);
        const std::string name = "whole" + std::to_string(row++);
        const std::string source = FreshSource(name);
        const std::string destination = m_folder / (name + "-copy");
        std::string out;
        // A path that does not exist yet is passed as the folder, so the result has to appear at
        // that path itself and not inside it.
        ASSERT_EQ(member.call(Args{source, destination, std::nullopt}, &out), kOvvSuccess);
        ExpectLikeCpA(m_folder / (name + "-reference"), destination);
    }
}

TEST_F(CopyMoveMembersTest, AnExistingDestinationIsReplacedWholeOrRefusedUntouched) {
    int row = 0;
    for (const Member& member : Members()) {
        SCOPED_TRACE(member.label);
        const std::string name = "existing" + std::to_string(row++);
        const std::string source = FreshSource(name);
        const TreeState sourceBefore = SnapshotOf(source);
        // The old destination is a folder with a file the source lacks. If the function merged the
        // trees instead of replacing the folder, old.txt would remain and the comparison with the
        // reference would fail.
        m_folder.MakeFile(name + "-into/copy/old.txt", "old");
        const std::string destination = m_folder / (name + "-into/copy");
        const TreeState old = SnapshotOf(destination);
        std::string out;
        const unsigned int result = member.call(ArgsFor(member, source, destination), &out);
        if (member.replaces) {
            ASSERT_EQ(result, kOvvSuccess);
            ExpectLikeCpA(m_folder / (name + "-reference"), destination);
            // Nothing is left beside it: neither the old item nor a temporary one.
            EXPECT_EQ(
                std::distance(fs::directory_iterator(m_folder / (name + "-into")), fs::directory_iterator()),
                1);
        } else {
            EXPECT_EQ(result, kOvvRefused);
            EXPECT_SAME_TREE(old, SnapshotOf(destination));
            // This matters most for the moves: a refused one must not have taken anything from the
            // source.
            EXPECT_SAME_TREE(sourceBefore, SnapshotOf(source));
        }
    }
}

// An old destination that cannot be removed whole (a file system mounted inside it): the new
// item takes its place, the call fails, and nothing is left under a hidden name.
TEST_F(CopyMoveMembersTest, AnOldDestinationThatCannotBeRemovedFailsTheReplacingMembers) {
    int row = 0;
    for (const Member& member : Members()) {
        if (!member.replaces) continue;
        SCOPED_TRACE(member.label);
        const std::string name = "stuck" + std::to_string(row++);
        const std::string source = FreshSource(name);
        const std::string destination = m_folder.MakeFolder(name + "-into/copy");
        // A folder with a file system mounted inside cannot be removed, so the function can put
        // the new item in place but cannot get rid of the old one.
        ScopedTmpfs busy(m_folder, name + "-into/copy/mounted", "1m");
        if (!busy.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
        std::string out;
        // The failure does not mean that nothing happened: the next check expects the complete new
        // item at the destination.
        EXPECT_EQ(member.call(ArgsFor(member, source, destination), &out), kOvvRefused);
        ExpectLikeCpA(m_folder / (name + "-reference"), destination);
        for (const auto& entry : fs::directory_iterator(m_folder / (name + "-into"))) {
            EXPECT_NE(entry.path().filename().string()[0], '.') << "hidden leftover " << entry.path();
            // The mount travels with the old item when that is renamed, so the path that
            // ScopedTmpfs unmounts may no longer lead to it. Detaching it here lets the temporary
            // folder be removed.
            umount2((entry.path() / "mounted").c_str(), MNT_DETACH);  // wherever the old item went
        }
    }
}

TEST_F(CopyMoveMembersTest, SameItemAndInsideItselfAreDecidedOnTheItems) {
    const std::string source = MakeSourceTree(m_folder, "tree");
    const TreeState before = SnapshotOf(source);
    // Through this link a destination lies inside the source although its path text does not begin
    // with the source's path, so comparing texts would miss it.
    fs::create_symlink(source + "/sub", m_folder / "link-into-tree");
    struct Case {
        const char* label;
        std::string destination;  // for folder/name members: parent and name of it
        // True when the destination lies within the source, false when it is the source itself
        // under another spelling.
        bool inside;
    };
    const Case cases[] = {
        {"trailing slash", source + "/", false},
        {"dot component", m_folder / "./tree", false},
        {"text inside", source + "/sub/copy", true},
        {"a link into the source", m_folder / "link-into-tree/copy", true},
    };
    for (const Member& member : Members()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(member.label) + ": " + c.label);
            Args args = ArgsFor(member, source, c.destination);
            // A path that ends in a slash has an empty file name, so ArgsFor would pass an empty
            // name. Members that take a name get the same item spelled as the folder with "/."
            // added and the name tree.
            if (member.takesName && c.destination.back() == '/') {
                args = {source, m_folder.Path().string() + "/.", std::string("tree")};
            }
            // Members without checks answer kOvvRefused, with one exception: if they replace the
            // destination and it is the source itself, they answer kOvvInsideItself. Members with
            // checks tell the two cases apart.
            unsigned int expected = kOvvRefused;
            if (member.checks) {
                expected = c.inside ? kOvvInsideItself : kOvvSameItem;
            } else if (member.replaces && !c.inside) {
                expected = kOvvInsideItself;  // the item to replace holds the source
            }
            std::string out;
            EXPECT_EQ(member.call(args, &out), expected);
            EXPECT_SAME_TREE(before, SnapshotOf(source));
            // The link leads to sub as well, so this one path covers both destinations inside the
            // source.
            EXPECT_FALSE(Exists(source + "/sub/copy"));
        }
    }
}

TEST_F(CopyMoveMembersTest, BadArgumentsAreRefusedWithNothingMadeOrLost) {
    const std::string source = MakeSourceTree(m_folder, "tree");
    const TreeState before = SnapshotOf(source);
    // The folder a exists so that the name "a/b" would find a parent to land in; its refusal then
    // comes from the name and not from a missing folder.
    m_folder.MakeFolder("into/a");
    for (const Member& member : Members()) {
        SCOPED_TRACE(member.label);
        std::string out;
        const std::string into = m_folder / "into";
        // First a source that does not exist, then a good source with a destination whose parent
        // folder is missing.
        EXPECT_EQ(member.call(ArgsFor(member, m_folder / "missing", into + "/copy"), &out), kOvvRefused);
        EXPECT_EQ(member.call(ArgsFor(member, source, m_folder / "no-folder/copy"), &out), kOvvRefused);
        if (member.takesName) {
            EXPECT_EQ(member.call(Args{source, into, std::string("a/b")}, &out), kOvvRefused);
            EXPECT_EQ(member.call(Args{source, into, std::string("..")}, &out), kOvvRefused);
            // An empty name is an error here, unlike a null name, which some members take to mean
            // that the folder is the destination.
            EXPECT_EQ(member.call(Args{source, into, std::string("")}, &out), kOvvRefused);
        }
        EXPECT_SAME_TREE(before, SnapshotOf(source));
        EXPECT_FALSE(Exists(into + "/copy"));
        EXPECT_FALSE(Exists(into + "/a/b"));
    }
}

// OvvCopyFileOverwriteEx and OvvCopyFolderEx copy only a source they may read or write.
TEST_F(CopyMoveMembersTest, SomeMembersNeedAnAccessibleSource) {
    const std::string closed = m_folder.MakeFile("closed", "data");
    chmod(closed.c_str(), 0);
    const COvvStringData name = Utf8("copy");
    const COvvFilePath folder = PathOf(m_folder.Path().string());
    EXPECT_EQ(OvvCopyFileOverwriteEx(PathOf(closed), folder, &name, nullptr, nullptr), kOvvRefused);
    EXPECT_EQ(OvvCopyFolderEx(PathOf(closed), folder, name, nullptr, nullptr), kOvvRefused);
    EXPECT_FALSE(Exists(m_folder / "copy"));
    // With the mode restored the same call succeeds, so the mode was the reason for the refusal
    // above. The destination was still absent until then.
    chmod(closed.c_str(), 0600);
    EXPECT_EQ(OvvCopyFileOverwriteEx(PathOf(closed), folder, &name, nullptr, nullptr), kOvvSuccess);
    EXPECT_EQ(fileText(m_folder / "copy"), "data");
}

TEST_F(CopyMoveMembersTest, RecordOutPathIsEmptiedAfterAFailure) {
    // A failed call must not leave the earlier path in the record, where a caller could take it
    // for the item just made.
    PeltaFile made = Record("/stale");
    EXPECT_EQ(OvvCopyFile(Record(m_folder / "missing"), Record(m_folder.Path().string()), Utf8("x"), &made),
              kOvvRefused);
    EXPECT_STREQ(static_cast<const char*>(made), "");
}

TEST_F(CopyMoveMembersTest, WithoutANameTheExMembersDoNothing) {
    const std::string source = m_folder.MakeFile("file", "data");
    const std::string destination = m_folder / "copy";
    // These overloads lack the name argument and answer kOvvSuccess without touching the files, so
    // success from them does not mean that anything was copied or moved.
    EXPECT_EQ(OvvMoveFileEx(PathOf(source), PathOf(destination), nullptr, nullptr), kOvvSuccess);
    EXPECT_EQ(OvvMoveFileEx(Record(source), Record(destination), nullptr, nullptr), kOvvSuccess);
    EXPECT_EQ(OvvCopyFolderEx(PathOf(source), PathOf(destination), nullptr, nullptr), kOvvSuccess);
    EXPECT_EQ(OvvCopyFolderEx(Record(source), Record(destination), nullptr, nullptr), kOvvSuccess);
    EXPECT_TRUE(Exists(source));
    EXPECT_FALSE(Exists(destination));
}

// Across file systems: a move copies and takes the source away only after the whole copy.
TEST_F(CopyMoveMembersTest, MovesAcrossFileSystems) {
    // A rename cannot cross from one file system to another, so moving to this tmpfs forces the
    // functions to copy the tree and then remove the source.
    ScopedTmpfs volume(m_folder, "volume", "64m");
    if (!volume.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    int row = 0;
    for (const Member& member : Members()) {
        if (!member.move) continue;
        SCOPED_TRACE(member.label);
        const std::string name = "across" + std::to_string(row++);
        const std::string source = FreshSource(name);
        const std::string destination = volume.Path() + "/" + name;
        std::string out;
        ASSERT_EQ(member.call(ArgsFor(member, source, destination), &out), kOvvSuccess);
        ExpectLikeCpA(m_folder / (name + "-reference"), destination);
        EXPECT_FALSE(Exists(source));
    }

    // Replacing across file systems, and a cancel that leaves both sides as they were.
    const std::string source = FreshSource("replace");
    const TreeState original = SnapshotOf(source);
    const std::string destination = volume.Path() + "/replace";
    fs::create_directories(destination + "/old");
    const TreeState old = SnapshotOf(destination);
    struct Canceller {
        // Counts its calls through the data pointer and returns true to go on or false to cancel.
        // Starting from 0, the first call makes the count 1 and continues; the second makes it 2
        // and cancels, after the work has begun.
        static bool Second(void* data) { return ++*static_cast<int*>(data) != 2; }
    };
    int calls = 0;
    EXPECT_EQ(
        OvvMoveFileEx(PathOf(source), PathOf(volume.Path()), Utf8("replace"), Canceller::Second, &calls),
        kOvvCancelled);
    EXPECT_SAME_TREE(original, SnapshotOf(source));
    EXPECT_SAME_TREE(old, SnapshotOf(destination));
    // The volume holds one moved tree for each of the row moves above plus the old replace folder;
    // one entry more would be a partial copy left behind by the cancel.
    EXPECT_EQ(std::distance(fs::directory_iterator(volume.Path()), fs::directory_iterator()), row + 1);

    // The same move without a callback now runs to the end and replaces the old folder, which
    // shows that the cancelled attempt left nothing in its way.
    ASSERT_EQ(OvvMoveFileEx(PathOf(source), PathOf(volume.Path()), Utf8("replace"), nullptr, nullptr),
              kOvvSuccess);
    ExpectLikeCpA(m_folder / "replace-reference", destination);
    EXPECT_FALSE(Exists(source));
}

// A copy that fails on a nearly full volume: 4101 from the members with the low-space rule,
// 4610 from the others; an old destination stays whole.
TEST_F(CopyMoveMembersTest, AFullVolumeGivesNoRoomWhereTheRuleApplies) {
    ScopedTmpfs volume(m_folder, "volume", "1m");
    if (!volume.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    // The file is 2 MiB and the volume holds 1 MiB, so the copy starts but cannot be completed.
    const std::string big = m_folder.MakeFile("big", std::string(2 << 20, 'b'));
    int row = 0;
    for (const Member& member : Members()) {
        SCOPED_TRACE(member.label);
        const std::string destination = volume.Path() + "/big" + std::to_string(row++);
        std::string out;
        EXPECT_EQ(member.call(ArgsFor(member, big, destination), &out),
                  member.lowSpace ? kOvvNoRoom : kOvvRefused);
        // The part already written must be removed again, or it would pass for a finished copy and
        // use up the room for the following rows.
        EXPECT_FALSE(Exists(destination));
        // For the moves this shows that a copy that failed did not cost the source.
        EXPECT_EQ(fs::file_size(big), 2u << 20);
        if (!member.replaces) continue;
        // The old destination survives a replacement that does not fit.
        const std::string old = volume.Path() + "/old";
        // The unnamed stream closes at the end of the statement, so the text is in the file before
        // the call below.
        std::ofstream(old) << "old data";
        EXPECT_EQ(member.call(ArgsFor(member, big, old), &out), member.lowSpace ? kOvvNoRoom : kOvvRefused);
        EXPECT_EQ(fileText(old), "old data");
        // Just the file old may be on the volume, which also rules out a temporary file left by
        // this row or an earlier one. It is removed next so that the following row starts with an
        // empty volume.
        EXPECT_EQ(std::distance(fs::directory_iterator(volume.Path()), fs::directory_iterator()), 1);
        fs::remove(old);
    }
}

}  // namespace
