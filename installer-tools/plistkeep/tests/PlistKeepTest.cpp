/*
 * Runs the staged plistkeep program as a separate process and compares its output, log text and
 * exit status with exact expectations, then looks at the files it left. Most tests hand a list of
 * steps to the fixture, which plays them in order in one temporary folder, so what a step writes
 * is what the next one reads. Tests about ownership need root: they make throwaway accounts and
 * bind private folders over system ones, and skip where that cannot work. The parallel test starts
 * its processes itself, because the fixture's steps run one after another.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "TestPlaces.h"

#include <gtest/gtest.h>

#include <fstream>

#include "FileText.h"
#include "RunProgram.h"
#include "StagedTool.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"
#include "orvel/file_lock.h"
#include "orvel/plist.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"
#include "orvel/users.h"

namespace {

using Outcome = orvel::test::Captured;

// Expected on stderr, with exit 22, when the command is unknown or lacks an argument. The
// comparison is exact, so a change of wording in the tool has to be made here too.
const char kUsage[] =
    "Unknown arguments.\n\nusage:\n  <filename> setValue <name> <value>\n    result: file writing.\n"
    "  <filename> getValue <name>\n    print value(or empty string).\n    result: always zero.\n"
    "  <filename> copyFile <newfilename>\n    result: file writing.\n  <filename> removeFile\n"
    "    result: file deleting.\n";

// One run of the tool: its arguments without the program name, and the expected stdout, stderr and
// exit status in that order.
struct Step {
    std::vector<std::string> arguments;
    Outcome outcome;
};

struct StatOf {
    uid_t uid;
    mode_t mode;
    bool operator==(const StatOf&) const = default;
};
// Uses lstat, so a link is described itself and not its target: a link still in place would show
// its own mode and fail a comparison with 0600. A missing file gives uid -1 and mode 0, which
// equals no expectation used here.
StatOf statOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {uid_t(-1), 0};
    // The mask drops the file type bits but keeps set-id and sticky bits: a regular file's st_mode
    // of 0100600 becomes 0600.
    return {st.st_uid, mode_t(st.st_mode & 07777)};
}

class PlistKeepRun : public ::testing::Test {
protected:
    PlistKeepRun() : folder_("plistkeep", orvel::test::stageFolder() + "/../tests") {}
    // The steps share the settings in `run`, which is a copy, so the additions made here do not
    // reach the caller's object. Order matters, since files stay between steps.
    void steps(const std::vector<Step>& steps, orvel::test::CapturedRun run = {}) {
        run.program = insttools::test::stagedTool("plistkeep");
        // Relative names such as "./v.plist" resolve in the temporary folder unless the caller
        // chose another one.
        if (run.workingFolder.empty()) run.workingFolder = folder_.path();
        // Sends log lines to the captured stderr, which lets a step check the reason of a failure
        // as well as its status.
        run.environment.push_back("ORVEL_LOG=stderr");
        for (const auto& step : steps) {
            run.arguments = step.arguments;
            // EXPECT rather than ASSERT lets the later steps run after a mismatch; the printed
            // arguments tell which step failed.
            EXPECT_EQ(orvel::test::runCaptured(run), step.outcome)
                << ::testing::PrintToString(step.arguments);
        }
    }
    orvel::test::TempFolder folder_;
};

// Files named by a path, which needs no private folder.
TEST_F(PlistKeepRun, KeepsValuesInFilesNamedByPath) {
    // Cut off before any value: it has to read as empty and still be replaceable by a later
    // setValue.
    folder_.file("bad.plist", "<plist><dict><key>k</key>");
    // Neither "x" nor "sub" exists here, so the paths through "x/.." and "sub/.." work only if the
    // tool shortens them as text before opening anything. The second setValue must keep "k" beside
    // "k2". Copying a missing file succeeds but leaves w.plist as it was, which the getValue after
    // it proves. Removing a file that is already gone counts as done.
    steps({
        {{}, {"", kUsage, 22}},
        {{"./v.plist"}, {"", kUsage, 22}},
        {{"./v.plist", "setValue", "k"}, {"", kUsage, 22}},
        {{"./v.plist", "getValue"}, {"", kUsage, 22}},
        {{"./v.plist", "copyFile"}, {"", kUsage, 22}},
        {{"./v.plist", "SetValue", "k", "v"}, {"", kUsage, 22}},
        {{"./v.plist", "unknown", "k", "v"}, {"", kUsage, 22}},
        {{"./v.plist", "getValue", "k"}, {"\n", "", 0}},
        {{"./v.plist", "removeFile"}, {"", "", 0}},
        {{"./v.plist", "setValue", "k", "with space"}, {"", "", 0}},
        {{"./v.plist", "getValue", "k", "extra"}, {"with space\n", "", 0}},
        {{"./v.plist", "getValue", "other"}, {"\n", "", 0}},
        {{(folder_ / "x/../v.plist").string(), "setValue", "k2", "second"}, {"", "", 0}},
        {{"./v.plist", "getValue", "k"}, {"with space\n", "", 0}},
        {{"./v.plist", "copyFile", "sub/../w.plist"}, {"", "", 0}},
        {{"./w.plist", "getValue", "k2"}, {"second\n", "", 0}},
        {{"./missing.plist", "copyFile", "./w.plist"}, {"", "", 0}},
        {{"./w.plist", "getValue", "k"}, {"with space\n", "", 0}},
        {{"./bad.plist", "getValue", "k"}, {"\n", "", 0}},
        {{"./bad.plist", "setValue", "k", "mended"}, {"", "", 0}},
        {{"./bad.plist", "getValue", "k"}, {"mended\n", "", 0}},
        {{"./v.plist", "removeFile"}, {"", "", 0}},
        {{"./v.plist", "getValue", "k"}, {"\n", "", 0}},
        {{"./v.plist", "removeFile"}, {"", "", 0}},
    });
    // Neither reading nor copying a missing file may create it.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "missing.plist"));
    EXPECT_EQ(statOf(folder_ / "w.plist"), (StatOf{::geteuid(), 0600}));
    // Another reader of property lists takes the file.
    std::string xml;
    // plistutil is a parser of its own, so an error shared by the tool's reader and writer would
    // show here.
    ASSERT_EQ(orvel::test::runProgram({"plistutil", "-i", (folder_ / "w.plist").string(), "-f", "xml"}, &xml),
              0);
    EXPECT_NE(xml.find("<key>k</key>\n\t<string>with space</string>"), std::string::npos) << xml;
}

// A value is set over whatever lies at the file's place, or the run says why not and ends with 45:
// an exit of 0 always leaves the value readable.
TEST_F(PlistKeepRun, ASetValueIsWrittenOrReportedAsAFailedWrite) {
    folder_.file("truncated.plist", "<?xml version=\"1.0\"?><plist><dict><key>a</key><str");
    folder_.folder("sub");
    folder_.folder("folder.plist");
    folder_.file("plain", "");
    {
        // Seeking to 100 MiB and writing one byte gives a file of 104857601 bytes without writing
        // that much data. The block closes the stream, so the file has its full size before the
        // tool runs.
        std::ofstream large(folder_ / "large.plist");
        large.seekp(100 << 20);
        large << ' ';
    }
    const auto at = [&](const char* name) { return (folder_ / name).string(); };
    // The first three files (cut off, huge, missing) must end up holding the new value. In the
    // last three the folder is missing, the folder is a plain file, or a folder lies at the file's
    // own place; those end with 45 and a reason naming the path at fault.
    steps({
        {{"./truncated.plist", "setValue", "k", "v"}, {"", "", 0}},
        {{"./truncated.plist", "getValue", "k"}, {"v\n", "", 0}},
        {{"./large.plist", "setValue", "k", "v"}, {"", "", 0}},
        {{"./large.plist", "getValue", "k"}, {"v\n", "", 0}},
        {{"./sub/missing.plist", "setValue", "k", "v"}, {"", "", 0}},
        {{"./sub/missing.plist", "getValue", "k"}, {"v\n", "", 0}},
        {{"./none/x.plist", "setValue", "k", "v"},
         {"", "[?] " + at("none/x.plist") + ": " + at("none") + ": No such file or directory\n", 45}},
        {{"./plain/x.plist", "setValue", "k", "v"},
         {"", "[?] " + at("plain/x.plist") + ": " + at("plain") + ": not a folder\n", 45}},
        {{"./folder.plist", "setValue", "k", "v"},
         {"", "[?] " + at("folder.plist") + ": cannot replace " + at("folder.plist") + ": Is a directory\n",
          45}},
    });
}

// A link planted at a value file's place is neither read through nor written through.
TEST_F(PlistKeepRun, FollowsNoLink) {
    const auto secret = folder_.file("secret", "keep");
    std::filesystem::create_symlink(secret, folder_ / "l.plist");
    // Gives the target of r.plist a real value for "k": if the link were followed, getValue would
    // print "v" and not the empty line expected below.
    steps({{{"./w.plist", "setValue", "k", "v"}, {"", "", 0}}});
    std::filesystem::create_symlink(folder_ / "w.plist", folder_ / "r.plist");
    steps({
        {{"./r.plist", "getValue", "k"}, {"\n", "", 0}},
        {{"./l.plist", "setValue", "k", "v"}, {"", "", 0}},
    });
    EXPECT_EQ(orvel::test::fileText(secret), "keep");
    // The write put a regular file in the link's place, which is why the link's target could stay
    // untouched.
    EXPECT_FALSE(std::filesystem::is_symlink(folder_ / "l.plist"));
}

// Root writes a value for the login user into the user's private runtime folder; the user reads
// and rewrites it; a third account can do neither.
TEST_F(PlistKeepRun, SharesValuesBetweenRootAndTheLoginUserAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "a login user and private folders need root";
    const orvel::test::ThrowawayAccount login("ovpk");
    const orvel::test::ThrowawayAccount third("ovpt");
    const auto& user = login.account();
    const auto runtime = folder_.folder("run");
    // Becomes /run/user/<uid> once `runtime` is bound there, so it gets the owner and the 0700
    // mode of a real private runtime folder.
    const auto own = folder_.folder("run/" + std::to_string(user.uid));
    ASSERT_EQ(::chown(own.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
    // The two accounts must be able to pass through the test folder; what keeps the third one out
    // is the 0700 folder further down.
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
    // The bind puts the test's folders at /run/user for the tool, and the login uid makes root
    // write for that user. Runs as the user or the third account use neither and name the file by
    // its full path.
    const orvel::test::CapturedRun asRoot{.binds = {{runtime, "/run/user"}}, .loginUid = user.uid};
    const auto file = own / "com.orvel.installer.plistkeep.settings.plist";
    steps({{{"settings", "setValue", "a", "from root"}, {"", "", 0}},
           {{"", "setValue", "c", "common"}, {"", "", 0}}},
          asRoot);
    // Root did the writing, yet the file belongs to the login user; otherwise the user's own runs
    // below could not read a 0600 file.
    EXPECT_EQ(statOf(file), (StatOf{user.uid, 0600}));
    EXPECT_EQ(statOf(own / "com.orvel.installer.plistkeep.common.plist"), (StatOf{user.uid, 0600}));

    steps({{{file.string(), "getValue", "a"}, {"from root\n", "", 0}},
           {{file.string(), "setValue", "b", "from the user"}, {"", "", 0}}},
          {.user = user});
    steps({{{"settings", "getValue", "b"}, {"from the user\n", "", 0}}}, asRoot);
    // The third account cannot enter the 0700 folder, so its change already fails when the lock
    // file is to be made. Its getValue gives an empty line and exit 0, the same as for a missing
    // file.
    const std::string refused =
        "[?] " + file.string() + ": cannot lock " + file.string() + ".lock: Permission denied\n";
    steps({{{file.string(), "getValue", "a"}, {"\n", "", 0}},
           {{file.string(), "setValue", "a", "planted"}, {"", refused, 45}}},
          {.user = third.account()});

    // The user plants a link to a file of root's: root neither reads nor writes through it.
    const auto secret =
        folder_.file("secret.plist", "<plist><dict><key>a</key><string>secret</string></dict></plist>");
    std::filesystem::create_symlink(secret, own / "com.orvel.installer.plistkeep.planted.plist");
    steps({{{"planted", "getValue", "a"}, {"\n", "", 0}}, {{"planted", "setValue", "a", "v"}, {"", "", 0}}},
          asRoot);
    EXPECT_NE(orvel::test::fileText(secret).find("secret"), std::string::npos);
    // Seen through lstat, the user's ownership and 0600 mean that the write replaced the link with
    // a file of its own.
    EXPECT_EQ(statOf(own / "com.orvel.installer.plistkeep.planted.plist"), (StatOf{user.uid, 0600}));

    // A file that cannot be removed ends the removal with 45.
    if (orvel::test::runProgram({"chattr", "+i", file.string()}) != 0)
        GTEST_SKIP() << "no immutable files here";
    // The tool knows the file by its place under the bound /run/user, so the message carries that
    // path and not the test's own.
    const std::string seen = "/run/user/" + std::to_string(user.uid) + "/" + file.filename().string();
    steps({{{"settings", "removeFile"}, {"", "<!> failed to remove: " + seen + "\n", 45}}}, asRoot);
    // The flag has to go before the next step, whose removal must succeed.
    orvel::test::runProgram({"chattr", "-i", file.string()});
    steps({{{"settings", "removeFile"}, {"", "", 0}}}, asRoot);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The scripts read the tool's identity from its embedded Info.plist.
TEST_F(PlistKeepRun, CarriesItsInfoPlist) {
    const auto dumped = folder_ / "Info.plist";
    // The section is written to `dumped`. The extra output file matters: without one objcopy would
    // rewrite the staged tool in place.
    ASSERT_EQ(orvel::test::runProgram({"objcopy", "--dump-section", "__info_plist=" + dumped.string(),
                                       insttools::test::stagedTool("plistkeep").string(),
                                       (folder_ / "copy").string()}),
              0);
    const auto info = orvel::readPlistFile(dumped);
    ASSERT_TRUE(info) << info.error;
    EXPECT_EQ(*info.value->find("CFBundleIdentifier")->asString(), "com.orvel.installer.plistkeep");
    EXPECT_EQ(*info.value->find("CFBundleShortVersionString")->asString(), "1.0.2");
    // The text must end the section exactly, with no padding or zero byte behind it.
    EXPECT_TRUE(orvel::test::fileText(dumped).ends_with("</plist>\n"));
}

TEST_F(PlistKeepRun, RootAloneKeepsValuesInItsOwnFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "a private /var/tmp needs root";
    // With a login user the values would go to that user's folder, and the /var/tmp expectations
    // below would not hold.
    if (orvel::parseLoginUid(orvel::test::fileText("/proc/self/loginuid")) || orvel::consoleUser())
        GTEST_SKIP() << "this machine has a login user";
    const auto varTmp = folder_.folder("vartmp");
    steps({{{"alone", "setValue", "a", "1"}, {"", "", 0}}, {{"alone", "getValue", "a"}, {"1\n", "", 0}}},
          {.binds = {{varTmp, "/var/tmp"}}});
    // The test made only the outer folder; the tool itself has to create "orvel" and close it to
    // others.
    EXPECT_EQ(statOf(varTmp / "orvel"), (StatOf{0, 0700}));
    EXPECT_EQ(statOf(varTmp / "orvel/com.orvel.installer.plistkeep.alone.plist"), (StatOf{0, 0600}));
}

// Runs beside each other on one file lose none of each other's values: each change reads and
// writes under the file's lock.
TEST_F(PlistKeepRun, ParallelChangesKeepEveryValue) {
    // Without the lock two runs could read the same contents, and the later write would drop the
    // key the earlier one added. Forty runs with keys k0 to k39 make such a loss likely to show as
    // a smaller dictionary.
    constexpr int kRuns = 40;
    const auto file = folder_ / "shared.plist";
    std::vector<pid_t> running;
    for (int i = 0; i < kRuns; ++i) {
        orvel::SpawnRequest request;
        request.program = insttools::test::stagedTool("plistkeep");
        request.arguments = {file.string(), "setValue", "k" + std::to_string(i), "v" + std::to_string(i)};
        request.environment = orvel::ownEnvironmentWith({"ORVEL_LOG=stderr"});
        request.endsWithStarter = true;
        // Started without waiting, so the runs overlap; their exit statuses are collected after
        // the last one has started.
        running.push_back(orvel::spawnProcess(request));
    }
    for (const pid_t pid : running) EXPECT_EQ(orvel::waitForExit(pid), 0);
    const auto kept = orvel::readPlistFile(file);
    ASSERT_TRUE(kept) << kept.error;
    ASSERT_TRUE(kept.value->asDictionary());
    EXPECT_EQ(kept.value->asDictionary()->size(), size_t(kRuns));
    for (int i = 0; i < kRuns; ++i) {
        const auto* value = kept.value->find("k" + std::to_string(i));
        EXPECT_TRUE(value && value->asString() && *value->asString() == "v" + std::to_string(i)) << i;
    }
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

// A run that cannot take the lock in time (another holds it) changes nothing and says so with 45.
TEST_F(PlistKeepRun, AHeldLockEndsTheChangeWithTheWriteFailure) {
    const auto file =
        folder_.file("held.plist", "<plist><dict><key>k</key><string>old</string></dict></plist>");
    // The test process plays the other run. The descriptor stays open until the test ends, so the
    // lock is held through the three steps.
    const orvel::UniqueFd lock(
        ::open((file.string() + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(orvel::lockFile(lock.get(), false), orvel::FileLock::Taken);
    const std::string held =
        "[?] " + file.string() + ": cannot lock " + file.string() + ".lock: another run holds it\n";
    // Both setValue and removeFile wait up to kLockWait, so this test takes about ten seconds.
    // removeFile logs two lines, the lock's reason and then its own failure. getValue takes no
    // lock and still reads the old value.
    steps({{{file.string(), "setValue", "k", "new"}, {"", held, 45}},
           {{file.string(), "removeFile"}, {"", held + "<!> failed to remove: " + file.string() + "\n", 45}},
           {{file.string(), "getValue", "k"}, {"old\n", "", 0}}});
}

// Root changes and removes no file through a link a user placed in the path (the kernel's
// protected links may be off).
TEST_F(PlistKeepRun, RootWritesAndRemovesThroughNoLinkOfTheUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "an account of its own needs root";
    const orvel::test::ThrowawayAccount owner("ovpl");
    const auto& user = owner.account();
    const auto rootOnly = folder_.folder("rootonly");
    const std::string kept = "<plist><dict><key>k</key><string>root's</string></dict></plist>";
    const auto target = folder_.file("rootonly/v.plist", kept);
    const auto own = folder_.folder("own");
    ASSERT_EQ(::chown(own.c_str(), user.uid, user.gid), 0);
    const auto link = own / "link";
    std::filesystem::create_directory_symlink(rootOnly, link);
    // lchown gives the link itself to the user; chown would follow it and hand over the root-only
    // folder.
    ASSERT_EQ(::lchown(link.c_str(), user.uid, user.gid), 0);
    const std::string file = (link / "v.plist").string();
    const std::string refused =
        "[?] " + file + ": " + link.string() + ": a link another user could have placed is not followed\n";
    // Reading through the link gives empty contents, so the first copy has nothing to write and
    // makes no other.plist. The second copy then starts from a missing file and also ends with 0
    // without touching the target. Had the first one copied root's value, the second would have
    // tried to write through the link and failed with 45.
    steps({{{file, "setValue", "k", "planted"}, {"", refused, 45}},
           {{file, "copyFile", "./other.plist"}, {"", "", 0}},
           {{"./other.plist", "copyFile", file}, {"", "", 0}},
           {{file, "removeFile"}, {"", refused + "<!> failed to remove: " + file + "\n", 45}},
           {{file, "getValue", "k"}, {"\n", "", 0}}});
    EXPECT_EQ(orvel::test::fileText(target), kept);
    // The single entry is v.plist; not even a lock file was made behind the link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rootOnly), {}), 1);
}

}  // namespace
