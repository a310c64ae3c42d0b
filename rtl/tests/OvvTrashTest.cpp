/*
 * Moves files, folders and links to the trash and checks the outcome twice: directly on disk, and
 * through gio as an independent reader. A trashed item lies in the trash's "files" folder, and a
 * matching .trashinfo in "info" records its original path and deletion date. The fixture points
 * the path library at a temporary root before each test and resets it afterwards, so the user's
 * trash lies inside that root. Items on another volume go to a trash on that volume instead.
 */
#include <OvbKestonRTL/OvvResultCodes.h>
#include <OvbKestonRTL/OvvTrash.h>

#include <Pelta/PeltaFile.h>

#include "CopyMoveFixture.h"
#include "TestSupport.h"

#include <orvel/paths.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace ovvtest;

// The data pointer must refer to an int. The count tells a call made for a trashed item from none
// for a refused one.
bool CountCall(void* data) {
    ++*static_cast<int*>(data);
    return false;  // the answer does not count
}

std::set<std::string> EntriesOf(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    // The overload with an error code gives an empty range for a missing folder instead of
    // throwing, so a trash that was never created counts as empty.
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// gio shows bytes outside ASCII of a path as \xNN.
std::string Unescaped(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound makes sure that both hex digits exist; a sequence cut off at the end is copied
        // as it stands.
        if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size()) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            // Three here and one from the loop step over the four characters of "\xC3".
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The suite's places under a fresh root: the user's home and data home lie in the temporary folder.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root has to be set before the user's folders are asked for, or they would lie
        // outside the temporary folder.
        orvel::paths::setRoot(m_folder.Path());
        const auto folders = orvel::paths::userFolders(geteuid());
        // A failed assertion here ends SetUp and keeps the test body from running, so the
        // dereferences below have a value.
        ASSERT_TRUE(folders);
        m_home = folders->home.string();
        m_dataHome = folders->applicationSupport.string();
        m_trash = m_dataHome + "/Trash";
        m_runtime = m_folder.MakeFolder("runtime");
        // The XDG rules want the runtime folder open to its owner alone, mode 0700.
        fs::permissions(m_runtime, fs::perms::owner_all);
        m_work = m_folder.MakeFolder("work");
    }
    // The root is set outside the fixture and would outlive it, leaving later tests with a folder
    // that is gone.
    void TearDown() override { orvel::paths::setRoot({}); }

    // GLib's own trash, through gvfsd-trash on a private session bus that knows only this home.
    std::string Gio(const std::string& script) const {
        // The outer shell takes the work folder as $0 and the rest as "$@", so neither is parsed
        // as script text. env -i drops the caller's environment, leaving gio just the variables
        // listed here. dbus-run-session ends its bus when the script ends.
        const std::vector<std::string> command{"sh",
                                               "-c",
                                               "cd \"$0\" && exec \"$@\"",
                                               m_work,
                                               "env",
                                               "-i",
                                               "PATH=/usr/bin:/bin",
                                               "LC_ALL=C.UTF-8",
                                               "HOME=" + m_home,
                                               "XDG_DATA_HOME=" + m_dataHome,
                                               "XDG_RUNTIME_DIR=" + m_runtime,
                                               "dbus-run-session",
                                               "--",
                                               "sh",
                                               "-c",
                                               script};
        std::string output;
        // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns a string.
        EXPECT_EQ(orvel::test::runProgram(command, &output), 0) << script;
        return output;
    }

    // Original paths of what gio lists in the trash.
    std::set<std::string> ListedOriginals() const {
        std::set<std::string> originals;
        std::istringstream lines(Gio("gio trash --list"));
        for (std::string line; std::getline(lines, line);) {
            // Each listed line holds the trash URI, a tab and the original path; lines without a
            // tab are passed over.
            const std::size_t tab = line.find('\t');
            if (tab != std::string::npos) originals.insert(Unescaped(line.substr(tab + 1)));
        }
        return originals;
    }

    TempFolder m_folder;
    std::string m_home, m_dataHome, m_trash, m_runtime, m_work;
};

TEST_F(TrashTest, TheFileManagerListsAndRestoresTrashedItems) {
    // The blank and the percent sign both need escaping in the info file.
    const std::string spaced = m_folder.MakeFile("work/a b%.txt", "spaces and a percent");
    const std::string accented = m_folder.MakeFile("work/\xC3\xBCn\xC3\xAF", std::string(70000, 'u'));
    const std::string tree = MakeSourceTree(m_folder, "work/tree");
    // Two items with the same name from different folders collide inside the trash.
    const std::string first = m_folder.MakeFile("work/one/same", "first");
    const std::string second = m_folder.MakeFile("work/two/same", "second");
    const std::vector<std::string> items = {spaced, accented, tree, first, second};
    // The states are taken before the move, as the originals are gone afterwards.
    std::vector<TreeState> before;
    for (const std::string& item : items) before.push_back(SnapshotOf(item));

    int calls = 0;
    // CountCall answers false, yet the move succeeds and the callback runs once.
    EXPECT_EQ(OvvMoveToTrashEx(PathOf(spaced), CountCall, &calls), kOvvSuccess);
    EXPECT_EQ(calls, 1);
    PeltaFile record;
    record = accented.c_str();
    EXPECT_EQ(OvvMoveToTrashEx(record, nullptr, nullptr), kOvvSuccess);
    EXPECT_EQ(OvvMoveToTrash({PathOf(tree), PathOf(first), PathOf(second)}), kOvvSuccess);
    for (const std::string& item : {spaced, accented, tree, first, second})
        EXPECT_FALSE(Exists(item)) << item;
    // The first "same" keeps its name and the second is stored as "same.2".
    EXPECT_EQ(EntriesOf(m_trash + "/files"),
              (std::set<std::string>{"a b%.txt", "\xC3\xBCn\xC3\xAF", "tree", "same", "same.2"}));

    const std::string info = fileText(m_trash + "/info/a b%.txt.trashinfo");
    // Searching backwards from position 0 tests for a prefix, which leaves the varying date out.
    // The name "a b%.txt" is recorded as "a%20b%25.txt".
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + m_work + "/a%20b%25.txt\nDeletionDate=", 0), 0u) << info;

    // The originals come from the info files, so "same.2" is listed under its old path in "two".
    EXPECT_EQ(ListedOriginals(), (std::set<std::string>{spaced, accented, tree, first, second}));
    // gio 2.74 restores a name outside ASCII under its escaped display form (also what it
    // trashed itself), so that one stays in the trash.
    Gio("for uri in $(gio trash --list | cut -f1 | grep -v %C3); do gio trash --restore \"$uri\"; done");
    // Byte-identical, with modes, times and attributes (their folders' times moved on).
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The accented item was left out of the restore and has no original to compare.
        if (items[i] != accented) EXPECT_SAME_TREE(before[i], SnapshotOf(items[i]));
    }
    // A restore takes away both the stored item and its info, so one matching pair remains.
    EXPECT_EQ(EntriesOf(m_trash + "/files"), std::set<std::string>{"\xC3\xBCn\xC3\xAF"});
    EXPECT_EQ(EntriesOf(m_trash + "/info"), std::set<std::string>{"\xC3\xBCn\xC3\xAF.trashinfo"});
}

// The data home follows $XDG_DATA_HOME for every user, root too.
TEST_F(TrashTest, TheTrashFollowsTheDataHomeOfTheEnvironment) {
    const std::string item = m_folder.MakeFile("work/moved by xdg", "xdg");
    setenv("XDG_DATA_HOME", "/elsewhere-data", 1);
    const unsigned int result = OvvMoveToTrashEx(PathOf(item), nullptr, nullptr);
    // Unset before the assertion, which could otherwise leave the test early with the variable
    // still set for later ones.
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(result, kOvvSuccess);
    // The variable holds an absolute path, but the item arrives below the temporary root, which is
    // put in front of it.
    EXPECT_EQ(fileText(m_folder / "elsewhere-data/Trash/files/moved by xdg"), "xdg");
    EXPECT_TRUE(Exists(m_folder / "elsewhere-data/Trash/info/moved by xdg.trashinfo"));
}

TEST_F(TrashTest, NothingMovesWhenAnItemIsMissing) {
    const std::string kept = m_folder.MakeFile("work/kept", "kept");
    // The existing item comes first, so its staying in place shows that the whole list is checked
    // before the first move.
    EXPECT_EQ(OvvMoveToTrash({PathOf(kept), PathOf(m_work + "/missing")}), kOvvRefused);
    EXPECT_EQ(fileText(kept), "kept");
    EXPECT_TRUE(EntriesOf(m_trash + "/files").empty());

    int calls = 0;
    EXPECT_EQ(OvvMoveToTrashEx(PathOf(m_work + "/missing"), CountCall, &calls), kOvvRefused);
    EXPECT_EQ(OvvMoveToTrashEx(COvvFilePath(), CountCall, &calls), kOvvRefused);
    PeltaFile missing;
    missing = (m_work + "/missing").c_str();
    EXPECT_EQ(OvvMoveToTrashEx(missing, CountCall, &calls), kOvvRefused);
    // The three refused calls share one counter, which none of them may raise.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(OvvMoveToTrash({}), kOvvSuccess);
    // No info entry without an item may be left behind either.
    EXPECT_TRUE(ListedOriginals().empty());
}

// A link goes to the trash itself; what it points at stays.
TEST_F(TrashTest, ALinkIsTrashedNotItsTarget) {
    const std::string target = m_folder.MakeFile("work/target.txt", "target");
    fs::create_symlink(target, m_work + "/link");
    ASSERT_EQ(OvvMoveToTrashEx(PathOf(m_work + "/link"), nullptr, nullptr), kOvvSuccess);
    EXPECT_EQ(fileText(target), "target");
    // is_symlink looks at the entry itself, so a copied target would fail here.
    EXPECT_TRUE(fs::is_symlink(m_trash + "/files/link"));
    const std::string info = fileText(m_trash + "/info/link.trashinfo");
    // The label "DeletionDate=" is 13 characters long; what follows is the date and its line end.
    const std::string date = info.substr(info.find("DeletionDate=") + 13);
    EXPECT_EQ(date.size(), 20u) << info;  // YYYY-MM-DDThh:mm:ss and the line end
    EXPECT_EQ(date[10], 'T');
}

// Items on another file system go to its top folder's trash, relative paths in their info.
TEST_F(TrashTest, OtherVolumesUseTheirOwnTrash) {
    ScopedTmpfs volume(m_folder, "volume", "4m");
    if (!volume.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string uid = std::to_string(geteuid());
    fs::create_directories(volume.Path() + "/photos");
    // The temporary stream closes at the end of the statement, so the data is written before the
    // move.
    std::ofstream(volume.Path() + "/photos/a.jpg") << "a";
    ASSERT_EQ(OvvMoveToTrashEx(PathOf(volume.Path() + "/photos/a.jpg"), nullptr, nullptr), kOvvSuccess);
    const std::string own = volume.Path() + "/.Trash-" + uid;
    EXPECT_EQ(fileText(own + "/files/a.jpg"), "a");
    // The path is relative to the top of the volume and has no leading slash, so it holds wherever
    // the volume is mounted.
    EXPECT_EQ(fileText(own + "/info/a.jpg.trashinfo").rfind("[Trash Info]\nPath=photos/a.jpg\n", 0), 0u);
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);

    // A shared .Trash counts only when it is sticky and no link.
    fs::create_directory(volume.Path() + "/.Trash");
    // The new .Trash has no sticky bit yet, so this item still goes to the user's own folder.
    std::ofstream(volume.Path() + "/b.jpg") << "b";
    ASSERT_EQ(OvvMoveToTrashEx(PathOf(volume.Path() + "/b.jpg"), nullptr, nullptr), kOvvSuccess);
    EXPECT_TRUE(Exists(own + "/files/b.jpg"));
    // 01777 is the sticky bit plus full access for everyone; chmod sets it regardless of the
    // umask.
    chmod((volume.Path() + "/.Trash").c_str(), 01777);
    std::ofstream(volume.Path() + "/c.jpg") << "c";
    ASSERT_EQ(OvvMoveToTrashEx(PathOf(volume.Path() + "/c.jpg"), nullptr, nullptr), kOvvSuccess);
    // Inside the shared trash each user has a subfolder named after the user id.
    EXPECT_TRUE(Exists(volume.Path() + "/.Trash/" + uid + "/files/c.jpg"));
    EXPECT_TRUE(Exists(volume.Path() + "/.Trash/" + uid + "/info/c.jpg.trashinfo"));

    fs::rename(volume.Path() + "/.Trash", volume.Path() + "/elsewhere");
    // The link leads to the same sticky folder that was accepted before, so being a link is the
    // one thing that rules it out.
    fs::create_directory_symlink(volume.Path() + "/elsewhere", volume.Path() + "/.Trash");
    std::ofstream(volume.Path() + "/d.jpg") << "d";
    ASSERT_EQ(OvvMoveToTrashEx(PathOf(volume.Path() + "/d.jpg"), nullptr, nullptr), kOvvSuccess);
    EXPECT_TRUE(Exists(own + "/files/d.jpg"));
}

}  // namespace
