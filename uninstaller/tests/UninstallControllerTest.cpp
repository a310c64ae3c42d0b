/*
 * Runs whole uninstalls through UninstallController against modules and files built in a temporary
 * folder, then checks what is gone, what survived and what each receipt's log says. SetUp lays out
 * three modules whose path lists overlap or name objects that must stay. A test builds a
 * controller, adds module rows, starts the run and calls waitUntilEnded before it checks results,
 * since the callbacks fill Heard while the run is under way. Ticked rows are uninstalled in the
 * order added; unticked ones still count, because their paths and module folders are kept.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>
#include <orvel/log.h>

#include "FileText.h"
#include "ModuleFixture.h"
#include "OwnedBy.h"
#include "UninstallController.h"

namespace sweeptor {
namespace {

namespace fs = std::filesystem;
using orvel::test::fileText;
using orvel::test::TempFolder;
using test::OwnedBy;
using test::WriteModule;
using test::WriteTool;

// The log lines of the run, heard from any thread.
class LogLines {
public:
    // The sink captures this, so the object has to outlive whatever may still log. Tests declare
    // it ahead of the controller, which is therefore destroyed first. The former sink is kept and
    // put back by the destructor.
    LogLines() {
        previous_ = orvel::setLogSink([this](orvel::LogLevel, std::string_view text) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(text);
        });
    }
    ~LogLines() { orvel::setLogSink(previous_); }
    bool contains(const std::string& part) {
        std::lock_guard lock(mutex_);
        for (const std::string& line : lines_) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    orvel::LogSink previous_;
};

// Collects what the delegate reports. The callbacks hold it by reference, so it is declared before
// the controller. An empty stopped means didEnd was not called, which differs from both true and
// false.
struct Heard {
    std::vector<std::string> products;
    std::vector<std::string> tried;  // "+path" removed, "-path" failed
    std::optional<bool> stopped;
    std::vector<std::string> shortfalls;  // "product: reason"
};

class UninstallControllerTest : public ::testing::Test {
protected:
    std::string At(const std::string& relative) const { return (root / relative).string(); }

    // Each path of A stands for one rule: a plain folder, a file shared with B, a link, a path
    // with "..", a relative one, a missing one, an entry that is no string, a folder holding a
    // path of B, a package's file, and the folder of the modules themselves.
    void SetUp() override {
        root.file("x/a/app.app/Contents/Info.plist", "app");
        root.file("x/shared/lib.so", "shared");
        root.file("x/bfolder/b.txt", "b");
        root.file("x/c.txt", "c");
        root.file("x/pkgfile", "dpkg's");
        root.file("victim.txt", "victim");
        root.file("logvictim.txt", "log victim");
        fs::create_symlink(root / "victim.txt", root / "x/alink");
        const fs::path a = WriteModule(
            root, "search/A.ovuninst", "Product A",
            {At("x/a/app.app"), At("x/shared/lib.so"), At("x/alink"), At("x/../victim.txt"), "relative/path",
             At("x/missing"), orvel::Value(5), At("x/bfolder"), At("x/pkgfile"), At("search")});
        WriteTool(a, "pre-uninstall", "exit 0");
        WriteTool(a, "post-uninstall", "exit 2");
        // The module arrives with a LOG.txt that links to a file outside. Writing the log through
        // this link would overwrite logvictim.txt, whose text the first test compares afterwards.
        fs::create_symlink(root / "logvictim.txt", a / "LOG.txt");
        // B lists lib.so itself but only b.txt inside bfolder, so A's entries meet both an equal
        // path and a path beneath the entry. The upper-case ending must be accepted as a module as
        // well.
        WriteModule(root, "search/B.OVUNINST", "Product B", {At("x/shared/lib.so"), At("x/bfolder/b.txt")});
        const fs::path c = WriteModule(root, "search/C.ovuninst", "Product C", {At("x/c.txt")});
        WriteTool(c, "pre-uninstall", "exit 1");
        // Leaves a file behind as proof of having run, so a test can tell that this tool was
        // skipped after pre-uninstall failed.
        WriteTool(c, "post-uninstall", "touch " + At("c-post-ran"));
    }

    // The homes and the prefix become protected folders beside the receipts. Nothing exists at the
    // default prefix, so only a test that passes its own prefix exercises that rule.
    std::unique_ptr<UninstallController> Controller(Heard& heard, std::vector<std::string> homes = {},
                                                    const std::string& prefix = "prefix") const {
        UninstallSettings settings{At("receipts"),
                                   ProtectedFolders{At(prefix), At("receipts"), std::move(homes)},
                                   OwnedBy(At("x/pkgfile"), "orvel-suite")};
        auto controller = std::make_unique<UninstallController>(std::move(settings));
        controller->setDelegate(
            {.willUninstallProduct = [&heard](const std::string& name) { heard.products.push_back(name); },
             .didUninstallPath = [&heard](
                                     const std::string& path,
                                     bool removed) { heard.tried.push_back((removed ? "+" : "-") + path); },
             .didEnd = [&heard](bool stopped) { heard.stopped = stopped; },
             .fellShort =
                 [&heard](const std::string& product, Shortfall, const std::string& reason) {
                     heard.shortfalls.push_back(product + ": " + reason);
                 }});
        return controller;
    }

    // Unticked modules are added too, since the controller can spare their paths only if it knows
    // them. A failed ASSERT_TRUE returns from this helper alone; the calling test goes on with the
    // rows added so far.
    void AddRows(UninstallController& controller,
                 std::initializer_list<std::pair<const char*, bool>> rows) const {
        for (const auto& [name, enabled] : rows) {
            auto row = ReadModuleRow(At(std::string("search/") + name), enabled);
            ASSERT_TRUE(row) << name;
            controller.productFiles().push_back(std::move(*row));
        }
    }

    TempFolder root{"sweeptor-run"};
};

TEST_F(UninstallControllerTest, RemovesExactlyTheTickedModulesPathsAndLeavesByteExactReceipts) {
    LogLines log;
    Heard heard;
    auto controller = Controller(heard);
    AddRows(*controller, {{"A.ovuninst", true}, {"B.OVUNINST", false}, {"C.ovuninst", true}});
    // Ten entries of A, the number 5 among them, plus one of C make 11. The two of unticked B are
    // left out. The count is of listed entries, not of paths that will really be removed.
    EXPECT_EQ(controller->countUninstallPaths(), 11u);
    ASSERT_TRUE(controller->runUninstall());
    controller->waitUntilEnded();

    // One line per string entry in the module's own order, tag and path parted by a tab. The
    // number 5 gets no line, and neither does the pre-uninstall tool that returned 0; a tool's
    // line appears only for another result.
    const std::string expectedA = "Removed\t" + At("x/a/app.app") + "\n" +      //
                                  "Ignored\t" + At("x/shared/lib.so") + "\n" +  // B still lists it
                                  "Removed\t" + At("x/alink") + "\n" +          // the link, not its target
                                  "Failed\t" + At("x/../victim.txt") + "\n" +   //
                                  "Failed\trelative/path\n" +                   //
                                  "Ignored\t" + At("x/missing") + "\n" +        //
                                  "Ignored\t" + At("x/bfolder") + "\n" +        // holds a path of B
                                  "Ignored\t" + At("x/pkgfile") + "\n" +        // a package's
                                  "Ignored\t" + At("search") + "\n" +           // holds B's module
                                  "[post-uninstall returned 2]\n";
    EXPECT_EQ(fileText(At("receipts/A.ovuninst/LOG.txt")), expectedA);
    // A failed pre-uninstall ends the work on that product: no path is tried and post-uninstall is
    // not run. The module still moves to the receipts, and the run still counts as not stopped.
    EXPECT_EQ(fileText(At("receipts/C.ovuninst/LOG.txt")), "[pre-uninstall returned 1]\n");
    EXPECT_TRUE(fs::exists(At("receipts/A.ovuninst/DATA.plist")));
    EXPECT_TRUE(fs::exists(At("receipts/A.ovuninst/post-uninstall")));
    EXPECT_FALSE(fs::exists(At("search/A.ovuninst")));
    EXPECT_FALSE(fs::exists(At("search/C.ovuninst")));
    EXPECT_TRUE(fs::exists(At("search/B.OVUNINST/DATA.plist")));
    EXPECT_FALSE(fs::exists(At("receipts/B.OVUNINST")));

    EXPECT_EQ(fileText(At("victim.txt")), "victim");
    EXPECT_EQ(fileText(At("logvictim.txt")), "log victim");
    EXPECT_FALSE(fs::exists(At("x/a/app.app")));
    // is_symlink looks at the link itself, where exists would follow it to victim.txt.
    EXPECT_FALSE(fs::is_symlink(At("x/alink")));
    EXPECT_EQ(fileText(At("x/shared/lib.so")), "shared");
    EXPECT_EQ(fileText(At("x/c.txt")), "c");
    EXPECT_TRUE(fs::exists(At("x/pkgfile")));
    EXPECT_FALSE(fs::exists(At("c-post-ran")));
    // The mask keeps the nine permission bits, so the comparison demands exactly 0700: the
    // receipts are closed to group and others.
    EXPECT_EQ(fs::status(At("receipts")).permissions() & fs::perms::all, fs::perms::owner_all);

    // Only paths whose removal was tried are reported. The entries logged as Ignored, such as the
    // missing one, cause no callback.
    const std::vector<std::string> tried = {"+" + At("x/a/app.app"), "+" + At("x/alink"),
                                            "-" + At("x/../victim.txt"), "-relative/path"};
    EXPECT_EQ(heard.tried, tried);
    EXPECT_EQ(heard.products, (std::vector<std::string>{"Product A", "Product C"}));
    // An empty optional is not equal to false, so this also proves that didEnd was called.
    EXPECT_EQ(heard.stopped, false);
    EXPECT_TRUE(log.contains("unexpected continue"));
    EXPECT_TRUE(log.contains("\"..\" in path"));
    EXPECT_TRUE(log.contains("remove the package with apt"));
}

TEST_F(UninstallControllerTest, ARerunReplacesTheReceiptAndAFailedReceiptKeepsItsLinesOutOfTheNext) {
    Heard heard;
    {
        auto controller = Controller(heard);
        AddRows(*controller, {{"C.ovuninst", true}});
        controller->runUninstall();
        controller->waitUntilEnded();
    }
    // A file that only the old receipt holds shows whether the second run replaces the folder or
    // merely writes into it.
    root.file("receipts/C.ovuninst/old-only", "from the first run");
    const fs::path c = WriteModule(root, "search/C.ovuninst", "Product C", {At("x/c.txt")});
    // D takes its own folder away, so its receipt cannot be made; its line must not reach C's log.
    const fs::path d = WriteModule(root, "search/D.ovuninst", "Product D", {});
    WriteTool(d, "post-uninstall", "rm -rf " + d.string() + "; exit 7");
    LogLines log;
    auto controller = Controller(heard);
    // D has to come before C: the line of its lost receipt is then still at hand when C's log is
    // written, which is where a leak would show.
    AddRows(*controller, {{"D.ovuninst", true}, {"C.ovuninst", true}});
    controller->runUninstall();
    controller->waitUntilEnded();
    EXPECT_FALSE(fs::exists(At("receipts/C.ovuninst/old-only")));
    EXPECT_EQ(fileText(At("receipts/C.ovuninst/LOG.txt")), "Removed\t" + At("x/c.txt") + "\n");
    // With no receipt to hold it, the line goes to the general log. The 7 itself is no shortfall
    // of its own, so D adds just one entry, for the receipt.
    EXPECT_TRUE(log.contains("[post-uninstall returned 7]"));
    EXPECT_TRUE(log.contains("Sorry, Making receipt was not perfect."));
    // The first run's C failed its preparation; this run's D its receipt.
    ASSERT_EQ(heard.shortfalls.size(), 2u);
    EXPECT_EQ(heard.shortfalls[0], "Product C: pre-uninstall returned 1");
    EXPECT_TRUE(heard.shortfalls[1].starts_with("Product D: ")) << heard.shortfalls[1];
}

// A tool that hangs is ended at the time limit and the run goes on.
TEST_F(UninstallControllerTest, AToolPastItsTimeLimitIsEndedAndTheRunGoesOn) {
    Heard heard;
    // exec puts sleep in the place of the shell, so the process ended at the limit is the one that
    // hangs, and no child is left sleeping.
    WriteTool(At("search/C.ovuninst"), "pre-uninstall", "exec sleep 1000");
    UninstallSettings settings{.receiptsFolder = At("receipts"),
                               .toolTimeLimit = std::chrono::milliseconds(200)};
    UninstallController controller(std::move(settings));
    controller.setDelegate(
        {.fellShort = [&heard](const std::string& product, Shortfall what, const std::string&) {
            if (what == Shortfall::PreUninstallFailed) heard.shortfalls.push_back(product);
        }});
    auto row = ReadModuleRow(At("search/C.ovuninst"), true);
    ASSERT_TRUE(row);
    controller.productFiles().push_back(std::move(*row));
    ASSERT_TRUE(controller.runUninstall());
    controller.waitUntilEnded();
    // 137 is 128 + 9, the shell's way to write an end by SIGKILL. From there the case is that of
    // any failed pre-uninstall: the receipt is made and x/c.txt stays.
    EXPECT_EQ(fileText(At("receipts/C.ovuninst/LOG.txt")), "[pre-uninstall returned 137]\n");
    EXPECT_EQ(heard.shortfalls, std::vector<std::string>{"Product C"});
    EXPECT_EQ(fileText(At("x/c.txt")), "c");
}

// Both calls come from within the callback for the first path, when the run is surely active. The
// refused start must not disturb it, and the stop leaves A's module in its place without a
// receipt, although one path is already gone.
TEST_F(UninstallControllerTest, AStopTakesEffectBeforeTheNextPathAndASecondStartIsRefused) {
    Heard heard;
    auto controller = Controller(heard);
    AddRows(*controller, {{"A.ovuninst", true}, {"C.ovuninst", false}});
    std::optional<bool> secondStart;
    controller->setDelegate({.didUninstallPath =
                                 [&](const std::string& path, bool) {
                                     heard.tried.push_back(path);
                                     secondStart = controller->runUninstall();
                                     controller->abortUninstall();
                                 },
                             .didEnd = [&heard](bool stopped) { heard.stopped = stopped; }});
    controller->runUninstall();
    controller->waitUntilEnded();
    EXPECT_EQ(secondStart, false);
    EXPECT_EQ(heard.tried, std::vector<std::string>{At("x/a/app.app")});
    EXPECT_EQ(heard.stopped, true);
    EXPECT_TRUE(fs::exists(At("search/A.ovuninst/DATA.plist")));
    EXPECT_TRUE(fs::is_symlink(At("x/alink")));
    EXPECT_FALSE(fs::exists(At("receipts/A.ovuninst")));
}

TEST_F(UninstallControllerTest, TheConfirmationToolsFailureLandsInTheFirstReceipt) {
    Heard heard;
    auto controller = Controller(heard);
    WriteTool(At("search/C.ovuninst"), "post-runUninstallConfirm", "exit 5");
    // Replaces the failing tool of SetUp; with that one, x/c.txt would not be removed and the log
    // would hold a second tool's line.
    WriteTool(At("search/C.ovuninst"), "pre-uninstall", "exit 0");
    AddRows(*controller, {{"C.ovuninst", true}});
    // Has to be called before runUninstall, so that its result is waiting when the first receipt
    // is written. It then stands above the lines of the paths.
    controller->postRunUninstallConfirmFile(At("search/C.ovuninst/post-runUninstallConfirm"));
    controller->runUninstall();
    controller->waitUntilEnded();
    EXPECT_EQ(fileText(At("receipts/C.ovuninst/LOG.txt")),
              "[post-runUninstallConfirm returned 5]\nRemoved\t" + At("x/c.txt") + "\n");
}

TEST_F(UninstallControllerTest, WithoutTheRightToRemoveThePathIsFailedAndTheRunGoesOn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
    // The other user must be able to enter both folders, so that the removal fails for want of
    // write permission on x and not because the path cannot be reached.
    chmod(root.path().c_str(), 0755);
    chmod(At("x").c_str(), 0755);
    const fs::path e = WriteModule(root, "search/E.ovuninst", "Product E", {At("x/c.txt"), At("x/missing")});
    // Giving up root cannot be undone within a process, so a child does it and the parent keeps
    // the rights it needs for the rest.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it. Codes 90,
        // 91 and 92 tell which step failed.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
        Heard heard;
        auto controller = Controller(heard);
        auto row = ReadModuleRow(e.string(), true);
        if (!row) _exit(91);
        controller->productFiles().push_back(std::move(*row));
        controller->runUninstall();
        controller->waitUntilEnded();
        const bool failed =
            heard.tried == std::vector<std::string>{"-" + At("x/c.txt")} && heard.stopped == false;
        // _exit runs no destructors, so the controller is destroyed by hand. The child's copy of
        // the temporary folder object must not be destroyed, as the parent still uses the files.
        controller.reset();
        _exit(failed ? 0 : 92);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The printed status is the raw one of waitpid: exit code 92 shows as 92 * 256 = 23552.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(fileText(At("x/c.txt")), "c");
}

// Entries naming a protected object in another spelling (through /proc, through root's links) meet
// the rules of the object itself: with the prefix at <root>/usr, <root>/lib links to <root>/usr/lib
// as /lib does to /usr/lib.
TEST_F(UninstallControllerTest, AnObjectIsJudgedByItsIdentityWhateverSpellingNamesIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: only root's links are followed on the way";
    root.file("home/ann/notes.txt", "ann's");
    root.file("usr/lib/orvel/Sweeptor.app/keep", "the suite's");
    fs::create_directory_symlink("usr/lib", root / "lib");
    fs::create_directory_symlink(root / "search/B.OVUNINST", root / "blink");
    fs::create_directory_symlink(root / "x", root / "xlink");
    // A kernel link to the process's root folder. Put before an absolute path it names the same
    // object, yet no comparison of text finds the protected folder in it.
    const std::string proc = "/proc/self/root";
    const struct {
        std::string entry;
        const char* tag;
        std::string survivor;
    } cases[] = {
        {proc + At("home/ann"), "Failed", At("home/ann/notes.txt")},
        {At("home"), "Failed", At("home/ann/notes.txt")},
        {proc + At("usr/lib/orvel"), "Failed", At("usr/lib/orvel/Sweeptor.app/keep")},
        {At("lib/orvel"), "Failed", At("usr/lib/orvel/Sweeptor.app/keep")},
        {At("search/B.OVUNINST/DATA.plist"), "Ignored", At("search/B.OVUNINST/DATA.plist")},
        {At("blink/DATA.plist"), "Ignored", At("search/B.OVUNINST/DATA.plist")},
        {proc + At("search/B.OVUNINST/DATA.plist"), "Failed", At("search/B.OVUNINST/DATA.plist")},
        {At("search/C.ovuninst/DATA.plist"), "Ignored", At("receipts/C.ovuninst/DATA.plist")},
        {At("xlink/shared/lib.so"), "Ignored", At("x/shared/lib.so")},
        {At("xlink/pkgfile"), "Ignored", At("x/pkgfile")},
    };
    orvel::Value::Array entries;
    std::string expected;
    for (const auto& c : cases) {
        entries.emplace_back(c.entry);
        expected += std::string(c.tag) + "\t" + c.entry + "\n";
    }
    WriteModule(root, "search/T.ovuninst", "Product T", entries);
    Heard heard;
    auto controller = Controller(heard, {At("home/ann")}, "usr");
    AddRows(*controller, {{"T.ovuninst", true}, {"B.OVUNINST", false}, {"C.ovuninst", true}});
    ASSERT_TRUE(controller->runUninstall());
    controller->waitUntilEnded();
    EXPECT_EQ(fileText(At("receipts/T.ovuninst/LOG.txt")), expected);
    for (const auto& c : cases) EXPECT_TRUE(fs::exists(c.survivor)) << c.entry;
}

// Two ticked modules of one folder name (under two search folders) each keep their receipt: the
// second does not replace the first one's, made in the same run.
TEST_F(UninstallControllerTest, TwoModulesOfOneNameKeepBothReceipts) {
    root.file("x/one.txt", "1");
    root.file("x/two.txt", "2");
    WriteModule(root, "first/Same.ovuninst", "First", {At("x/one.txt")});
    WriteModule(root, "second/Same.ovuninst", "Second", {At("x/two.txt")});
    // A receipt of an earlier run may be replaced, so First takes this name. Second finds it taken
    // within the same run and gets "Same 2.ovuninst".
    root.file("receipts/Same.ovuninst/LOG.txt", "from an earlier run");
    Heard heard;
    auto controller = Controller(heard);
    for (const char* folder : {"first/Same.ovuninst", "second/Same.ovuninst"}) {
        auto row = ReadModuleRow(At(folder), true);
        ASSERT_TRUE(row);
        controller->productFiles().push_back(std::move(*row));
    }
    ASSERT_TRUE(controller->runUninstall());
    controller->waitUntilEnded();
    EXPECT_EQ(fileText(At("receipts/Same.ovuninst/LOG.txt")), "Removed\t" + At("x/one.txt") + "\n");
    EXPECT_EQ(fileText(At("receipts/Same 2.ovuninst/LOG.txt")), "Removed\t" + At("x/two.txt") + "\n");
    EXPECT_FALSE(fs::exists(At("second/Same.ovuninst")));
}

}  // namespace
}  // namespace sweeptor
