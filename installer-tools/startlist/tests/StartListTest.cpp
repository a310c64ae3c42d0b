/*
 * Runs the staged startlist program as a process and compares its output, log lines and exit
 * status with what each step expects, then looks at the entry files it left. The fixture builds a
 * fresh folder with a program, a bundle and a document, and points XDG_CONFIG_HOME into it so the
 * real login items stay untouched. Steps of one test share that folder, so each depends on what
 * earlier ones added or removed. The tests on links need root and skip themselves otherwise.
 */
#include <sys/stat.h>
#include <unistd.h>
#include "TestPlaces.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "FileText.h"
#include "RunProgram.h"
#include "StagedTool.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"
#include "orvel/plist.h"

namespace {

using Outcome = orvel::test::Captured;

// One run of the program: its arguments without the program name, and the exact outcome expected.
struct Step {
    std::vector<std::string> arguments;
    Outcome outcome;
};

// A folder that does not exist gives an empty list rather than an exception, so a test can also
// use this to show that nothing was written. Sorting makes two listings comparable.
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& child : std::filesystem::directory_iterator(folder, ignored))
        files.push_back(child.path());
    std::sort(files.begin(), files.end());
    return files;
}

class StartListRun : public ::testing::Test {
protected:
    // Provides one item for each kind of opening command: a plain program, a bundle whose
    // Info.plist names its executable, and a document that is no program. The spaces in the last
    // two names exercise quoting.
    StartListRun() : folder_("startlist", orvel::test::stageFolder() + "/../tests") {
        items_ = folder_.folder("items");
        std::filesystem::copy_file("/bin/true", items_ / "Prog");
        std::filesystem::create_directories(items_ / "My App.app/Contents/MacOS");
        std::filesystem::copy_file("/bin/true", items_ / "My App.app/Contents/MacOS/My App");
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot
        // be used in a constructor.
        EXPECT_TRUE(orvel::writePlistFile(
            items_ / "My App.app/Contents/Info.plist",
            orvel::Value(orvel::Value::Dictionary{{"CFBundleExecutable", orvel::Value("My App")}})));
        folder_.file("items/doc file.txt", "text");
        folder_.folder("config");
        folder_.folder("empty");
    }
    void steps(const std::vector<Step>& steps, orvel::test::CapturedRun run = {}) {
        run.program = insttools::test::stagedTool("startlist");
        run.workingFolder = folder_.path();
        // Sends the log to standard error, where the steps expect the notes and errors.
        run.environment.push_back("ORVEL_LOG=stderr");
        // A test's own XDG_CONFIG_HOME wins; the fixture's is added only when none is given, so
        // the variable is never set twice.
        if (std::none_of(run.environment.begin(), run.environment.end(),
                         [](const std::string& setting) { return setting.starts_with("XDG_CONFIG_HOME="); }))
            run.environment.push_back("XDG_CONFIG_HOME=" + (folder_ / "config").string());
        for (const auto& step : steps) {
            run.arguments = step.arguments;
            EXPECT_EQ(orvel::test::runCaptured(run), step.outcome)
                << ::testing::PrintToString(step.arguments);
        }
    }
    std::string item(const std::string& name) const { return (items_ / name).string(); }
    orvel::test::TempFolder folder_;
    std::filesystem::path items_;
};

TEST_F(StartListRun, AddsAndRemovesTheUsersOwnLoginItems) {
    const std::string prog = item("Prog");
    const std::string app = item("My App.app");
    const std::string doc = item("doc file.txt");
    const std::string missing = item("missing");
    // The order matters: removing comes before anything is added, and the last step needs the
    // entry of an earlier one. Paths are compared in standardized form: "sub" is never made, yet
    // "/sub/../Prog" is found to be Prog. Adding Prog twice in one run logs a note but exits 0, as
    // one addition succeeded.
    steps({
        {{},
         {"startlist 1.0.0.3000\n\n[Basic Examples]\nstartlist -addItem '/path/to/item'\n"
          "startlist -removeItem '/path/to/item'\n",
          "", 0}},
        {{prog}, {"", "Error: Unknown option [" + prog + "].\n", 1}},
        {{"--system-version"}, {"", "Error: Invalid system version [].\n", 1}},
        {{"--system-version", "10x5", "-addItem", prog}, {"", "Error: Invalid system version [10x5].\n", 1}},
        {{"-addItem", missing}, {"", "Note: Item [" + missing + "] does not exist.\n", 1}},
        {{"-removeItem", prog}, {"", "Note: Item [" + prog + "] does not exist.\n", 1}},
        {{"-addItem", prog, prog}, {"", "Note: Item [" + prog + "] exists already.\n", 0}},
        {{"-addItem", items_.string() + "//./doc file.txt", app + "/"}, {"", "", 0}},
        {{"-addItem", items_.string() + "/sub/../Prog"},
         {"", "Note: Item [" + prog + "] exists already.\n", 1}},
    });
    const auto entries = entriesOf(folder_ / "config/autostart");
    // Prog, the document and the bundle; the repeated additions of Prog made no further file.
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& entry : entries) {
        std::string complaints;
        EXPECT_EQ(orvel::test::runProgram({"desktop-file-validate", entry.string()}, &complaints), 0)
            << entry;
        EXPECT_EQ(complaints, "") << entry;
        EXPECT_TRUE(entry.filename().string().starts_with("orvel-")) << entry;
    }
    // A session starter would open each item: the program, the bundle's executable, xdg-open.
    std::string started;
    // The entries are read by a real autostart program, not just by startlist's own parser. The
    // empty XDG_CONFIG_DIRS keeps the machine's entries out, and --dry-run prints the commands
    // without starting them.
    ASSERT_EQ(orvel::test::runProgram({"/usr/bin/env", "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                                       "XDG_CONFIG_DIRS=" + (folder_ / "empty").string(), "dex", "-a", "-e",
                                       "GNOME", "--dry-run"},
                                      &started),
              0);
    for (const std::string& command : {prog, item("My App.app/Contents/MacOS/My App"), "xdg-open " + doc})
        EXPECT_NE(started.find("Executing command: " + command + "\n"), std::string::npos) << started;

    // The first step exits 0 because its removal succeeds, although a stray word comes before it
    // and a failed addition after it. The bundle was added with a trailing slash and is removed
    // without one.
    steps({
        {{"stray", "-removeItem", items_.string() + "/./Prog", "-addItem", missing},
         {"", "Error: Unknown option [stray].\nNote: Item [" + missing + "] does not exist.\n", 0}},
        {{"-removeItem", prog}, {"", "Note: Item [" + prog + "] does not exist.\n", 1}},
        {{"-removeItem", app, doc}, {"", "", 0}},
    });
    EXPECT_TRUE(entriesOf(folder_ / "config/autostart").empty());
}

// The road of older systems writes into /etc/xdg/autostart, as root: atomically and through no link.
TEST_F(StartListRun, SystemRoadFollowsNoLink) {
    if (::geteuid() != 0) GTEST_SKIP() << "a private /etc/xdg needs root";
    const auto xdg = folder_.folder("xdg");
    const auto autostart = folder_.folder("xdg/autostart");
    const std::string prog = item("Prog");
    // A planted entry that is a link counts for nothing, and is replaced rather than written through.
    const auto secret = folder_.file("secret.desktop", "[Desktop Entry]\nX-Orvel-Login-Item=" + prog + "\n");
    // The run sees the test's folder as /etc/xdg, so the machine's real one is not written.
    const orvel::test::CapturedRun older{.binds = {{xdg, "/etc/xdg"}}};
    // Each step on the road of an older system, as the program's option names it.
    auto onOlder = [](std::vector<Step> steps) {
        // The option must come first to be recognized. 0x1075 is below 0x107F, so the system's
        // folder is chosen.
        for (auto& step : steps) step.arguments.insert(step.arguments.begin(), {"--system-version", "1075"});
        return steps;
    };
    steps(onOlder({{{"-addItem", prog}, {"", "", 0}}}), older);
    auto entries = entriesOf(autostart);
    ASSERT_EQ(entries.size(), 1u);
    const auto entry = entries[0];
    // Kept to compare with the rewritten entry. The link then takes the very name startlist will
    // write to, since the same item gives the same file name.
    const std::string text = orvel::test::fileText(entry);
    std::filesystem::remove(entry);
    std::filesystem::create_symlink(secret, entry);
    // The link's target does name Prog, so following it would make the removal succeed and the
    // addition report a duplicate. As links are skipped, the removal finds nothing and the
    // addition writes.
    steps(onOlder({{{"-removeItem", prog}, {"", "Note: Item [" + prog + "] does not exist.\n", 1}},
                   {{"-addItem", prog}, {"", "", 0}}}),
          older);
    // The link gave way to a regular file with the earlier text, and its target kept its own.
    EXPECT_FALSE(std::filesystem::is_symlink(entry));
    EXPECT_EQ(orvel::test::fileText(entry), text);
    EXPECT_EQ(orvel::test::fileText(secret), "[Desktop Entry]\nX-Orvel-Login-Item=" + prog + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(entry.c_str(), &st), 0);
    // Readable by all users, as entries in a system-wide folder must be for their sessions.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_TRUE(entriesOf(folder_ / "config").empty());  // the user's own folder stays untouched

    // The autostart folder itself as a link: nothing is written there.
    std::filesystem::remove_all(autostart);
    const auto elsewhere = folder_.folder("elsewhere");
    std::filesystem::create_directory_symlink(elsewhere, autostart);
    // mkdirat finds the name taken, and the open that follows refuses the link, so the addition
    // fails before anything is written.
    steps(onOlder({{{"-addItem", prog}, {"", "Error: Failed to add item [" + prog + "].\n", 1}}}), older);
    EXPECT_TRUE(entriesOf(elsewhere).empty());
}

// A path that is no UTF-8 text cannot be written in an entry the Desktop Entry format allows (its
// values are UTF-8): it is refused, and nothing is written.
TEST_F(StartListRun, RefusesAPathThatIsNoText) {
    // The byte 0xff occurs nowhere in UTF-8. The file really exists, so the refusal comes from the
    // check of the text and not from the one for a missing item.
    const std::string odd = folder_.file("items/odd\xff name").string();
    // The second run exits 0: the refused path does not keep Prog after it from being added.
    steps({{{"-addItem", odd}, {"", "Error: Failed to add item [" + odd + "].\n", 1}},
           {{"-addItem", odd, item("Prog")}, {"", "Error: Failed to add item [" + odd + "].\n", 0}}});
    const auto entries = entriesOf(folder_ / "config/autostart");
    ASSERT_EQ(entries.size(), 1u);
    std::string complaints;
    EXPECT_EQ(orvel::test::runProgram({"desktop-file-validate", entries[0].string()}, &complaints), 0);
    EXPECT_EQ(complaints, "");
}

// Root working in a user's autostart folder (the user's XDG_CONFIG_HOME) neither lists, removes
// nor writes through a link the user placed there or above it.
TEST_F(StartListRun, RootFollowsNoLinkOfTheUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "an account of its own needs root";
    const orvel::test::ThrowawayAccount owner("ovsl");
    const auto& user = owner.account();
    const std::string prog = item("Prog");
    // Root's own folder with an entry for the item, which the user's links point at.
    const auto rootConfig = folder_.folder("rootconfig");
    const auto rootAutostart = folder_.folder("rootconfig/autostart");
    // Prepares root's entry with an XDG_CONFIG_HOME of its own in place of the fixture's.
    steps({{{"-addItem", prog}, {"", "", 0}}}, {.environment = {"XDG_CONFIG_HOME=" + rootConfig.string()}});
    const auto planted = entriesOf(rootAutostart);
    ASSERT_EQ(planted.size(), 1u);
    const std::string text = orvel::test::fileText(planted[0]);

    const auto home = folder_.folder("home");
    // The user owns home and could therefore place such links there.
    ASSERT_EQ(::chown(home.c_str(), user.uid, user.gid), 0);
    // The first case has the autostart folder itself as the link, the second the folder above it;
    // heldFolder opens these in separate steps, so each needs its own case.
    const struct {
        std::string config;  // the user's XDG_CONFIG_HOME, below home
        std::filesystem::path link;
        std::filesystem::path target;
    } cases[] = {
        {"config", home / "config/autostart", rootAutostart},
        {"linked", home / "linked", rootConfig},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        std::filesystem::create_directories(c.link.parent_path());
        // lchown changes a link itself; chown would follow it and hand root's folder to the user.
        ASSERT_EQ(::lchown(c.link.parent_path().c_str(), user.uid, user.gid), 0);
        std::filesystem::create_directory_symlink(c.target, c.link);
        ASSERT_EQ(::lchown(c.link.c_str(), user.uid, user.gid), 0);
        const orvel::test::CapturedRun asRoot{
            .environment = {"XDG_CONFIG_HOME=" + (home / c.config).string()}};
        // The document is added rather than Prog, which already has an entry behind the link:
        // following the link would then leave a new file, not just a note about a duplicate.
        steps({{{"-removeItem", prog}, {"", "Error: Failed to remove item [" + prog + "].\n", 1}},
               {{"-addItem", item("doc file.txt")},
                {"", "Error: Failed to add item [" + item("doc file.txt") + "].\n", 1}}},
              asRoot);
        // Neither the set of files nor the text of root's entry may change.
        EXPECT_EQ(entriesOf(rootAutostart), planted);
        EXPECT_EQ(orvel::test::fileText(planted[0]), text);
    }
}

}  // namespace
