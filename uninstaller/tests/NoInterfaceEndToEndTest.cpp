// The real Sweeptor binary in no-interface mode, as root, on a test root: its own bundle copy with
// the search path, receipts folder and wait of the test, and a recording stopd4 beside it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include "TestPlaces.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <orvel/processes.h>
#include <orvel/unique_fd.h>

#include "FileText.h"
#include "LaunchOptions.h"
#include "ModuleFixture.h"
#include "PrivatePolkit.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"
#include "WaitFor.h"

namespace sweeptor {
namespace {

namespace fs = std::filesystem;
using orvel::test::fileText;
using orvel::test::TempFolder;
using test::WriteModule;
using test::WriteTool;

// The bundle as staged by the build; the tests copy the program and the texts out of it and leave
// it unchanged.
const fs::path kStagedBundle = fs::path(orvel::test::stageFolder()) / "lib/orvel/Sweeptor.app";

// Sets up a small installation for each test: the bundle copy, the modules A, B and C, and the
// files they name. Start() and Run() launch the program in it, and the cases judge it by exit
// status, standard error, receipts and the files that remain.
class NoInterfaceEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from this function only, so a derived SetUp that goes on after calling
        // it has to look at IsSkipped() itself.
        if (geteuid() != 0) GTEST_SKIP() << "the privileged run needs root";
        // Some cases run the program as another account, which must be able to pass through the
        // root to reach the bundle.
        chmod(root.path().c_str(), 0755);
        const fs::path contents = bundle() / "Contents";
        // The short terminate wait keeps the cases with an application that ignores SIGTERM from
        // taking long.
        root.file(contents / "Info.plist",
                  "<plist><dict><key>CFBundleExecutable</key><string>Sweeptor</string>"
                  "<key>CFBundleIdentifier</key><string>com.orvel.Sweeptor</string>"
                  "<key>OvNeedAuthorization</key><true/>"
                  "<key>OvAppTerminateWaitTime</key><integer>2</integer></dict></plist>");
        root.file(contents / "Resources/SearchPaths.plist",
                  "<plist><array><string>" + At("Uninstall") + "</string></array></plist>");
        root.file(contents / "Resources/SearchExtensions.plist",
                  "<plist><array><string>ovuninst</string></array></plist>");
        // The system's places (the run's service among them) lie below the test's own root.
        root.folder("system");
        root.file(contents / "Resources/Constants.strings", "\"ReceiptsDirectory\" = \"" + At("receipts") +
                                                                "\";\n\"RootFolder\" = \"" + At("system") +
                                                                "\";\n");
        root.folder(contents / "MacOS");
        fs::copy_file(kStagedBundle / "Contents/MacOS/Sweeptor", contents / "MacOS/Sweeptor");
        // Stands in for the real stopd4 and records its first three arguments with "|" between
        // them, so an empty argument stays visible in the record.
        WriteTool(contents / "MacOS", "stopd4", "echo \"$1|$2|$3\" >> " + At("stopd4-calls"));
        root.folder("Uninstall");
        root.file("x/a.txt", "a");
        // Named by both A and B: removing A alone must leave it in place.
        root.file("x/shared.txt", "shared");
        root.file("victim.txt", "victim");
        // Removing this path must take the link away and leave victim.txt, which it points at.
        fs::create_symlink(root / "victim.txt", root / "x/alink");
        const orvel::Value::Dictionary daemon{
            {"DaemonLaunchctlIdentifier", orvel::Value("nimbrel.service")},
            {"DaemonLaunchctlPlist", orvel::Value("/lib/systemd/system/nimbrel.service")}};
        // One path for each outcome: a plain file (removed), a file B also names (ignored), a link
        // (removed), a path with ".." (failed), a relative path (failed) and a missing file
        // (ignored).
        const fs::path a = WriteModule(root, "Uninstall/A.ovuninst", "Product A",
                                       {At("x/a.txt"), At("x/shared.txt"), At("x/alink"),
                                        At("x/../victim.txt"), "relative", At("x/missing")});
        // The daemon entry leads to a stopd4 call. The application entry names something that is
        // not running, so it must not hold the run up.
        AddTerminate(a,
                     {orvel::Value(daemon), orvel::Value(orvel::Value::Dictionary{
                                                {"AppIdentifier", orvel::Value("com.orvel.NotRunning")}})});
        WriteModule(root, "Uninstall/sub/B.OVUNINST", "Product B", {At("x/shared.txt")});
        root.file("x/c.txt", "c");
        const fs::path c = WriteModule(root, "Uninstall/C.ovuninst", "Product C", {At("x/c.txt")});
        // A pre-uninstall tool that fails: the log of C is then expected to hold the tool's status
        // and no line for x/c.txt.
        WriteTool(c, "pre-uninstall", "exit 1");
    }

    // Reads the plist back, sets the one key and writes the file again, so the module must have
    // been written before. An earlier TerminateProcesses list is replaced, not extended.
    static void AddTerminate(const fs::path& module, orvel::Value::Array entries) {
        auto read = orvel::readPlistFile(module / "DATA.plist");
        read.value->asDictionary()->insert_or_assign("TerminateProcesses", orvel::Value(std::move(entries)));
        orvel::writePlistFile(module / "DATA.plist", *read.value);
    }

    // The receipt's log of module A removed.
    std::string LogOfA() const {
        // One line per path, in the order of the module's UninstallPaths and spelled as it is
        // there: the ".." is not resolved.
        return "Removed\t" + At("x/a.txt") + "\nIgnored\t" + At("x/shared.txt") + "\nRemoved\t" +
               At("x/alink") + "\nFailed\t" + At("x/../victim.txt") + "\nFailed\trelative\nIgnored\t" +
               At("x/missing") + "\n";
    }
    // Gives the test's bundle the staged texts (the other cases see the keys).
    void AddTexts() const {
        for (const char* language : {"English", "German"}) {
            const std::string strings = std::string(language) + ".lproj/Localizable.strings";
            // copy_file makes no parent folders and throws when the target exists, so the folder
            // comes first and a test can call this only once.
            root.folder(bundle() / "Contents/Resources" / (std::string(language) + ".lproj"));
            fs::copy_file(kStagedBundle / "Contents/Resources" / strings,
                          bundle() / "Contents/Resources" / strings);
        }
    }
    // Lets the user run the bundle: the test root keeps it for root alone.
    void OpenToUsers() const {
        // 0755 and no wider: if others could write to "Uninstall", the modules below it would be
        // refused.
        for (const char* folder : {"prefix", "prefix/lib", "prefix/lib/orvel", "Uninstall"})
            chmod(At(folder).c_str(), 0755);
    }

    std::string At(const std::string& relative) const { return (root / relative).string(); }
    // Has the same lib/orvel layout as the staged bundle, so libraries can be linked into
    // prefix/lib, where the program's runpath leads.
    fs::path bundle() const { return root / "prefix/lib/orvel/Sweeptor.app"; }
    std::string executable() const { return (bundle() / "Contents/MacOS/Sweeptor").string(); }

    // Starts the program with exactly `environment` (the staged libraries added), its standard
    // error into `errorFile`.
    pid_t Start(const std::vector<std::string>& argv, std::vector<std::string> environment,
                const std::string& errorFile, const std::string& program = "") const {
        environment.push_back("LD_LIBRARY_PATH=" + (fs::path(orvel::test::stageFolder()) / "lib").string());
        // O_TRUNC lets a file used for several runs hold the text of the last one only. Both
        // descriptors close in the test when Start returns; the child keeps its own as its
        // standard streams.
        const orvel::UniqueFd error(open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        const orvel::UniqueFd null(open("/dev/null", O_RDWR | O_CLOEXEC));
        orvel::SpawnRequest request;
        request.program = program.empty() ? executable() : program;
        // The arguments after the program's name. With `program` set to a wrapper such as unshare,
        // the Sweeptor executable is therefore one of these arguments.
        request.arguments = argv;
        request.environment = environment;
        request.standardInput = null.get();
        request.standardOutput = null.get();
        request.standardError = error.get();
        request.newSession = true;  // no controlling terminal: a question is answered Cancel
        request.endsWithStarter = true;
        // Returns while the child is still running; the caller has to collect it with waitForExit.
        return orvel::spawnProcess(request);
    }

    // Runs the program to its end; its standard error goes to *errors.
    int Run(const std::vector<std::string>& argv, std::vector<std::string> environment,
            std::string* errors = nullptr, const std::string& program = "") const {
        // Every Run writes to this same file, so a program started beside it with Start needs an
        // error file of its own.
        const std::string errorFile = At("stderr");
        const int status = orvel::waitForExit(Start(argv, std::move(environment), errorFile, program));
        if (errors) *errors = fileText(errorFile);
        return status;
    }

    TempFolder root{"sweeptor-e2e"};
};

// Counts each place where `start` occurs, also in the middle of a line: "Removed\t" is found in
// "Progress 1/6\tRemoved\t/x". The search goes on one character after each match, so overlapping
// matches count as well.
std::size_t CountLines(const std::string& text, const std::string& start) {
    std::size_t count = 0;
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) ++count;
    return count;
}

TEST_F(NoInterfaceEndToEnd, RemovesTheChosenModuleAndLeavesByteExactReceipts) {
    std::string errors;
    // The mode comes from the environment here and from an argument in the run of C below; both
    // ways must work.
    ASSERT_EQ(Run({At("Uninstall/A.ovuninst")}, {"Mode_NoUI=YES"}, &errors), 0) << errors;
    EXPECT_EQ(fileText(At("receipts/A.ovuninst/LOG.txt")), LogOfA());
    // Module A reaches this file twice, through the link x/alink and through "x/../victim.txt",
    // and neither may change it.
    EXPECT_EQ(fileText(At("victim.txt")), "victim");
    EXPECT_EQ(fileText(At("x/shared.txt")), "shared");
    // The first argument is empty, followed by the identifier and the plist path from the module's
    // TerminateProcesses entry.
    EXPECT_EQ(fileText(At("stopd4-calls")), "|nimbrel.service|/lib/systemd/system/nimbrel.service\n");
    // One progress line per tried path, on standard error.
    EXPECT_EQ(CountLines(errors, "Removed\t") + CountLines(errors, "Failed\t"), 4u) << errors;
    EXPECT_FALSE(fs::exists(At("Uninstall/A.ovuninst")));

    // The failing pre-uninstall does not make the run itself fail: the status is still 0, and the
    // receipt tells of the tool.
    ASSERT_EQ(Run({"--Mode_NoUI=YES", At("Uninstall/C.ovuninst")}, {}, &errors), 0) << errors;
    EXPECT_EQ(fileText(At("receipts/C.ovuninst/LOG.txt")), "[pre-uninstall returned 1]\n");

    // A rerun of a module installed again replaces its receipt.
    root.file("x/a.txt", "again");
    // One path now instead of six, so any line left over from the first receipt would show in the
    // comparison.
    WriteModule(root, "Uninstall/A.ovuninst", "Product A", {At("x/a.txt")});
    ASSERT_EQ(Run({At("Uninstall/A.ovuninst")}, {"Mode_NoUI=YES"}, &errors), 0) << errors;
    EXPECT_EQ(fileText(At("receipts/A.ovuninst/LOG.txt")), "Removed\t" + At("x/a.txt") + "\n");
}

TEST_F(NoInterfaceEndToEnd, WithoutAModuleOrWithAnUntrustedOneNothingIsRemoved) {
    std::string errors;
    // Without a module there is nothing to do, which counts as success.
    EXPECT_EQ(Run({}, {"Mode_NoUI=YES"}, &errors), 0) << errors;
    // The module itself stays as it was; a folder above it that others can write to is enough for
    // the refusal.
    chmod(At("Uninstall").c_str(), 0777);
    EXPECT_EQ(Run({At("Uninstall/A.ovuninst")}, {"Mode_NoUI=YES"}, &errors), 1) << errors;
    EXPECT_NE(errors.find("module refused"), std::string::npos) << errors;
    // The folder is still open to others in this run too, so this start fails as well, now with
    // the value in lower case.
    EXPECT_EQ(Run({At("Uninstall/A.ovuninst")}, {"Mode_NoUI=yes"}, &errors), 1) << errors;
    EXPECT_TRUE(fs::exists(At("x/a.txt")));
    // Receipts and the stopd4 record come into being only when a run acts, so their absence shows
    // that it ended before its first step.
    EXPECT_FALSE(fs::exists(At("receipts")));
    EXPECT_FALSE(fs::exists(At("stopd4-calls")));
}

// What the terminal shows: the Part's texts with their counts, one line each (no logger's header),
// a module that names nothing is an error, and a receipt not made ends the run with a failure.
TEST_F(NoInterfaceEndToEnd, TheTerminalToldWhatHappenedAndTheStatusAgrees) {
    AddTexts();
    std::string errors;
    ASSERT_EQ(Run({At("Uninstall/A.ovuninst")}, {"Mode_NoUI=YES"}, &errors), 0) << errors;
    // The line breaks in the searched text are part of the check: nothing may stand before or
    // after the message on its line.
    EXPECT_NE(errors.find("\nUninstalling Product A\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("\nProgress 1/6\tRemoved\t" + At("x/a.txt") + "\n"), std::string::npos) << errors;
    // The total counts all six paths, but the number moves on only for those that are tried: a.txt
    // is 1, alink 2, the ".." path 3 and "relative" 4. The ignored shared.txt takes no number.
    EXPECT_NE(errors.find("\nProgress 4/6\tFailed\trelative\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("__________"), std::string::npos) << errors;
    // Exactly one line for the path: it must not reach standard error a second time in another
    // form.
    EXPECT_EQ(CountLines(errors, "Removed\t" + At("x/a.txt")), 1u) << errors;

    // A path that leads nowhere gets a message of its own, different from the "module refused" of
    // an untrusted one.
    EXPECT_EQ(Run({At("Uninstall/Mistyped.ovuninst")}, {"Mode_NoUI=YES"}, &errors), 1) << errors;
    EXPECT_NE(errors.find("Mistyped.ovuninst: no such module"), std::string::npos) << errors;

    // The module takes its own folder away: its receipt cannot be made.
    root.file("x/d.txt", "d");
    const fs::path d = WriteModule(root, "Uninstall/D.ovuninst", "Product D", {At("x/d.txt")});
    WriteTool(d, "post-uninstall", "rm -rf " + d.string());
    EXPECT_EQ(Run({At("Uninstall/D.ovuninst")}, {"Mode_NoUI=YES"}, &errors), 1) << errors;
    EXPECT_NE(errors.find("Product D: its receipt could not be made"), std::string::npos) << errors;
}

TEST_F(NoInterfaceEndToEnd, AUserRelaunchesThroughPkexecWhoseRefusalEndsTheRun) {
    const fs::path record = root.folder("record");
    chmod(record.c_str(), 0777);
    // Writes down its arguments, one per line, and its environment, then ends with 126, as pkexec
    // does when the request is dismissed.
    WriteTool(root.path(), "fake-pkexec",
              "for a in \"$@\"; do echo \"$a\"; done > " + (record / "argv").string() + "\nenv > " +
                  (record / "env").string() + "\nexit 126");
    chmod(At("fake-pkexec").c_str(), 0755);
    OpenToUsers();
    // unshare -m gives this shell a mount namespace of its own, so the bind mount over
    // /usr/bin/pkexec is seen by this run alone and goes away with it. Mounting needs root, which
    // is why setpriv changes to user 65534 only afterwards. With `exec` the program's status
    // becomes the shell's.
    const std::string inner =
        "mount --bind " + At("fake-pkexec") +
        " /usr/bin/pkexec && exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"";
    std::string errors;
    // The "sh" after the script becomes its $0, so "$@" begins with the Sweeptor executable.
    const int status = Run({"-m", "sh", "-c", inner, "sh", executable(), At("Uninstall/A.ovuninst")},
                           {"Mode_NoUI=YES", "SWEEPTOR_CALLER=1", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                           &errors, "/usr/bin/unshare");
    EXPECT_EQ(status, 126) << errors;
    // The mode arrived as a variable but leaves as an argument, because the environment does not
    // get past pkexec.
    EXPECT_EQ(fileText(record / "argv"),
              executable() + "\n" + At("Uninstall/A.ovuninst") + "\n--Mode_NoUI=YES\n");
    const std::string environment = fileText(record / "env");
    // Both variables were set for the first instance; neither the caller marker nor the mode may
    // be left in what pkexec is given.
    EXPECT_EQ(environment.find("SWEEPTOR_CALLER"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("Mode_NoUI"), std::string::npos) << environment;
    EXPECT_TRUE(fs::exists(At("x/a.txt")));
    EXPECT_TRUE(fs::exists(At("Uninstall/A.ovuninst/DATA.plist")));
}

// Without polkit pkexec cannot ask anyone: the user is told so in words, not with pkexec's own
// line alone.
TEST_F(NoInterfaceEndToEnd, WithoutPolkitTheUserIsToldWhyNoRightsCouldBeHad) {
    // Prints what pkexec says when it cannot reach polkit, and ends with pkexec's 127.
    WriteTool(
        root.path(), "fake-pkexec",
        "echo 'Error getting authority: Error initializing authority: Could not connect: No such file or "
        "directory' >&2\nexit 127");
    chmod(At("fake-pkexec").c_str(), 0755);
    AddTexts();
    OpenToUsers();
    const std::string inner =
        "mount --bind " + At("fake-pkexec") +
        " /usr/bin/pkexec && exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"";
    std::string errors;
    const int status =
        Run({"-m", "sh", "-c", inner, "sh", executable(), At("Uninstall/A.ovuninst")},
            {"Mode_NoUI=YES", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, &errors, "/usr/bin/unshare");
    EXPECT_EQ(status, 127) << errors;
    // The text is matched up to the start of pkexec's own message, so the explanation has to come
    // first and the original words after it.
    EXPECT_NE(
        errors.find("Administrator rights could not be had. Sweeptor needs administrator rights, but the "
                    "system's authorization service (polkit) is not available: Error getting authority"),
        std::string::npos)
        << errors;
    EXPECT_TRUE(fs::exists(At("x/a.txt")));
}

// pkexec's real words for each way it runs nothing (polkit 122), and what the user reads then: only
// "Error getting authority" was put in our words, every other refusal ended in silence.
struct PkexecRefusalCase {
    // Label shown when a check of this case fails.
    const char* name;
    const char* words;
    int pkexecExit;
    int status;
    // A part of the message the user must read.
    const char* told;
};
// The status alone does not settle the message: 127 stands for a missing agent, a refused account
// and unknown words alike, so the words decide. When pkexec is silent, 126 is still read as
// dismissed, while 127 gets the general message. Unknown words are quoted with the status.
const PkexecRefusalCase kPkexecRefusals[] = {
    {"no agent", "Error executing command as another user: No authentication agent found.", 127, 127,
     "no authentication agent is running to ask for a password"},
    {"no agent, no terminal",
     "Error creating textual authentication agent: Error opening current controlling terminal for the "
     "process "
     "(`/dev/tty'): No such device or address",
     127, 127, "no authentication agent is running to ask for a password"},
    {"dismissed", "Error executing command as another user: Request dismissed", 126, 126,
     "The request for administrator rights was dismissed. Nothing was removed."},
    {"not authorized",
     "Error executing command as another user: Not authorized\n\nThis incident has been reported.", 127, 127,
     "This account may not get the administrator rights Sweeptor needs."},
    {"silent 127", "", 127, 127, "Sweeptor could not get administrator rights (pkexec ended with 127)."},
    {"silent 126", "", 126, 126, "The request for administrator rights was dismissed."},
    {"other words", "pkexec: something new went wrong", 127, 127,
     "(pkexec ended with 127: pkexec: something new went wrong)"},
};

TEST_F(NoInterfaceEndToEnd, EveryRefusalOfPkexecIsToldInOurWords) {
    AddTexts();
    OpenToUsers();
    const std::string inner =
        "mount --bind " + At("fake-pkexec") +
        " /usr/bin/pkexec && exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"";
    for (const auto& c : kPkexecRefusals) {
        // The words travel through a file and not inside the script, where the shell would
        // interpret the backquote and the apostrophe of "`/dev/tty'".
        root.file("pkexec-words", *c.words ? std::string(c.words) + "\n" : "");
        WriteTool(root.path(), "fake-pkexec",
                  "cat " + At("pkexec-words") + " >&2\nexit " + std::to_string(c.pkexecExit));
        chmod(At("fake-pkexec").c_str(), 0755);
        std::string errors;
        const int status =
            Run({"-m", "sh", "-c", inner, "sh", executable(), At("Uninstall/A.ovuninst")},
                {"Mode_NoUI=YES", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, &errors, "/usr/bin/unshare");
        EXPECT_EQ(status, c.status) << c.name << "\n" << errors;
        EXPECT_NE(errors.find("Sweeptor: Administrator rights could not be had. "), std::string::npos)
            << c.name << "\n"
            << errors;
        EXPECT_NE(errors.find(c.told), std::string::npos) << c.name << "\n" << errors;
        EXPECT_TRUE(fs::exists(At("x/a.txt"))) << c.name;
    }
}

// The window's relaunch hands the user's display over as arguments, and only a display of the
// right form: pkexec clears the environment, and nothing else of it crosses.
TEST_F(NoInterfaceEndToEnd, TheWindowsRelaunchHandsOnlyTheCheckedDisplayOver) {
    const fs::path record = root.folder("record");
    chmod(record.c_str(), 0777);
    WriteTool(root.path(), "fake-pkexec",
              "for a in \"$@\"; do echo \"$a\"; done > " + (record / "argv").string() + "\nenv > " +
                  (record / "env").string() + "\nexit 126");
    chmod(At("fake-pkexec").c_str(), 0755);
    OpenToUsers();
    const std::string inner =
        "mount --bind " + At("fake-pkexec") +
        " /usr/bin/pkexec && exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"";
    // A good display and authority file are both handed over. A relative authority path is dropped
    // while the display stays. A display with a shell command in it is dropped and takes the
    // authority file with it, although "/x" is absolute.
    const struct {
        const char* display;
        const char* xauthority;
        std::string handedOver;
    } cases[] = {
        {":77", "/run/user/65534/xauth",
         std::string(kDisplayArgument) + ":77\n" + kXAuthorityArgument + "/run/user/65534/xauth\n"},
        {":77", "relative", std::string(kDisplayArgument) + ":77\n"},
        {":0; touch /tmp/x", "/x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        std::string errors;
        // Mode_NoUI is not set, so this is the start with a window. The loader only complains
        // about a preload library that does not exist and goes on, so LD_PRELOAD can be set for
        // the whole chain.
        const int status =
            Run({"-m", "sh", "-c", inner, "sh", executable(), At("Uninstall/A.ovuninst")},
                {std::string("DISPLAY=") + c.display, std::string("XAUTHORITY=") + c.xauthority,
                 "LD_PRELOAD=/nonexistent.so", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                &errors, "/usr/bin/unshare");
        EXPECT_EQ(status, 126) << errors;
        // The display arguments follow the module; in the last case the module is the final
        // argument.
        EXPECT_EQ(fileText(record / "argv"),
                  executable() + "\n" + At("Uninstall/A.ovuninst") + "\n" + c.handedOver);
        const std::string environment = fileText(record / "env");
        for (const char* name : {"DISPLAY", "XAUTHORITY", "LD_PRELOAD"})
            EXPECT_EQ(environment.find(name), std::string::npos) << environment;
    }
    EXPECT_TRUE(fs::exists(At("x/a.txt")));
}

// Runs only in the mount namespace SweeptorWithPolkit's case makes, where polkit is the test's own.
class RealPkexecRelaunch : public NoInterfaceEndToEnd {
protected:
    void SetUp() override {
        // This comes before anything is built: in an ordinary run of all tests these cases stop
        // here, and PassesWithPrivatePolkit starts them again where they can run.
        if (!orvel::test::inPrivateMountNamespace())
            GTEST_SKIP()
                << "run by SweeptorWithPolkit.TheRealPkexecRelaunchRemovesAModuleForTheGrantedAccount";
        NoInterfaceEndToEnd::SetUp();
        OpenToUsers();
        // pkexec drops LD_LIBRARY_PATH: the root instance finds the staged libraries through its
        // runpath, which names the bundle's prefix.
        for (const auto& entry : fs::directory_iterator(fs::path(orvel::test::stageFolder()) / "lib"))
            if (entry.path().filename().string().find(".so") != std::string::npos)
                fs::create_symlink(entry.path(), root / "prefix/lib" / entry.path().filename());
    }
};

TEST_F(RealPkexecRelaunch, RemovesTheModuleForTheGrantedAccountOnly) {
    using Verdict = orvel::test::PrivatePolkit::Verdict;
    // Declared before either polkit, so it is destroyed after them and the account exists for as
    // long as their rules name it.
    const orvel::test::ThrowawayAccount user("ovsw");
    const std::vector<std::string> asUser{"--reuid=" + std::to_string(user.account().uid),
                                          "--regid=" + std::to_string(user.account().gid), "--clear-groups",
                                          executable(), At("Uninstall/A.ovuninst")};
    std::string errors;
    {
        // The inner block ends this polkit before the granting one is set up, so the two never
        // stand side by side.
        const orvel::test::PrivatePolkit polkit("com.orvel.sweeptor", executable(), user.account().name,
                                                Verdict::deny);
        EXPECT_EQ(Run(asUser, {"Mode_NoUI=YES"}, &errors, "/usr/bin/setpriv"), 127) << errors;
        // Keys instead of sentences, because this case does not copy the texts into the bundle.
        EXPECT_NE(errors.find("Sweeptor: NO_AUTHORITY_TITLE. NOT_AUTHORIZED_MESSAGE"), std::string::npos)
            << errors;
        EXPECT_TRUE(fs::exists(At("x/a.txt")));
        EXPECT_FALSE(fs::exists(At("receipts")));
    }
    const orvel::test::PrivatePolkit polkit("com.orvel.sweeptor", executable(), user.account().name,
                                            Verdict::grant);
    // The same command as before; only polkit's answer differs. The receipt must equal the one
    // from a run started by root directly.
    EXPECT_EQ(Run(asUser, {"Mode_NoUI=YES"}, &errors, "/usr/bin/setpriv"), 0) << errors;
    EXPECT_EQ(fileText(At("receipts/A.ovuninst/LOG.txt")), LogOfA()) << errors;
    EXPECT_FALSE(fs::exists(At("x/a.txt")));
    EXPECT_EQ(fileText(At("victim.txt")), "victim");
}

// polkit runs but no authentication agent does (a start from a menu outside a desktop session that
// runs one, or over ssh): pkexec's refusal is told in our words, and nothing is done.
TEST_F(RealPkexecRelaunch, WithoutAnAgentTheUserIsToldWhy) {
    const orvel::test::ThrowawayAccount user("ovsa");
    AddTexts();
    // polkit wants to ask here, and no agent is registered. Start() gives the program a new
    // session without a terminal, so pkexec cannot fall back to asking in text either.
    const orvel::test::PrivatePolkit polkit("com.orvel.sweeptor", executable(), user.account().name,
                                            orvel::test::PrivatePolkit::Verdict::ask);
    std::string errors;
    EXPECT_EQ(
        Run({"--reuid=" + std::to_string(user.account().uid), "--regid=" + std::to_string(user.account().gid),
             "--clear-groups", executable(), At("Uninstall/A.ovuninst")},
            {"Mode_NoUI=YES"}, &errors, "/usr/bin/setpriv"),
        127)
        << errors;
    EXPECT_NE(
        errors.find("Sweeptor: Administrator rights could not be had. Sweeptor needs administrator rights, "
                    "but no authentication agent is running to ask for a password."),
        std::string::npos)
        << errors;
    EXPECT_TRUE(fs::exists(At("x/a.txt")));
    EXPECT_FALSE(fs::exists(At("receipts")));
}

// Runs one case of RealPkexecRelaunch again in a mount namespace of its own.
void PassesWithPrivatePolkit(const std::string& name) {
    const std::string unavailable = orvel::test::whyPrivatePolkitCannotRun();
    // Returns from this helper only, which is enough because the cases that call it do nothing
    // afterwards.
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    std::string output;
    EXPECT_EQ(orvel::test::rerunInPrivateMountNamespace("RealPkexecRelaunch." + name, &output), 0) << output;
    // Status 0 is not enough: it also results when the case skipped itself or the name matched
    // nothing, and then the summary says "0 tests".
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

TEST(SweeptorWithPolkit, TheRealPkexecRelaunchRemovesAModuleForTheGrantedAccount) {
    PassesWithPrivatePolkit("RemovesTheModuleForTheGrantedAccountOnly");
}

TEST(SweeptorWithPolkit, TheRealPkexecWithoutAnAgentEndsInOurWords) {
    PassesWithPrivatePolkit("WithoutAnAgentTheUserIsToldWhy");
}

TEST_F(NoInterfaceEndToEnd, ASecondStartHandsItsModuleToTheRunUnderWayWhichRefusesIt) {
    const fs::path slow = WriteModule(root, "Uninstall/Slow.ovuninst", "Slow", {});
    // Tells that it has begun and then blocks until "slow-go" appears, so the first run is
    // certainly under way during the second start, however fast the machine is.
    WriteTool(slow, "pre-uninstall",
              "touch " + At("slow-started") + "; while [ ! -e " + At("slow-go") + " ]; do sleep 0.05; done");
    // Has its own error file, because the Run below writes to "stderr" while this one is still
    // going.
    const pid_t first = Start({At("Uninstall/Slow.ovuninst")}, {"Mode_NoUI=YES"}, At("first-stderr"));
    ASSERT_TRUE(waitFor([&] { return fs::exists(At("slow-started")); }, std::chrono::seconds(30)));
    std::string errors;
    EXPECT_EQ(Run({At("Uninstall/A.ovuninst")}, {"Mode_NoUI=YES"}, &errors), 1) << errors;
    // The second start ends with 1 and tells the user through this title, seen as its key because
    // no texts were copied.
    EXPECT_NE(errors.find("UNINSTALLING_TITLE"), std::string::npos) << errors;
    root.file("slow-go");
    EXPECT_EQ(orvel::waitForExit(first), 0);
    const std::string firstErrors = fileText(At("first-stderr"));
    // The path of A in the first run's output shows that the request did reach it; x/a.txt below
    // shows that it was not carried out.
    EXPECT_NE(firstErrors.find(At("Uninstall/A.ovuninst")), std::string::npos) << firstErrors;
    EXPECT_TRUE(fs::exists(At("x/a.txt")));
    EXPECT_TRUE(fs::exists(At("receipts/Slow.ovuninst/LOG.txt")));
}

// A running application bundle of the product (in the prefix) that ignores SIGTERM, and Sweeptor
// asking about it on a terminal.
class StubbornApplication : public NoInterfaceEndToEnd {
protected:
    void SetUp() override {
        NoInterfaceEndToEnd::SetUp();
        // The base skips without root and has then built nothing to go on with.
        if (IsSkipped()) return;
        // An identifier of this test alone: tests running side by side each have their own.
        const std::string suffix = root.path().filename().string();
        identifier = "com.orvel.Stubborn." + suffix;
        // Lies in the prefix beside Sweeptor's own bundle, which makes it count as an application
        // of the product.
        const fs::path app = MakeBundle(root / "prefix/lib/orvel/Stubborn.app");
        // `trap ''` makes the shell ignore SIGTERM, so the request to quit has no effect and only
        // SIGKILL ends it.
        stubborn = Start({"-c", "trap '' TERM; while :; do sleep 0.1; done"}, {}, At("stubborn-stderr"),
                         (app / "MacOS/Stubborn").string());
        root.file("x/s.txt", "s");
        const fs::path module = WriteModule(root, "Uninstall/S.ovuninst", "Product S", {At("x/s.txt")});
        // The module spells the identifier's fixed part in capitals while the bundle has it mixed,
        // so the application is found only if case is ignored.
        AddTerminate(module, {orvel::Value(orvel::Value::Dictionary{
                                 {"AppIdentifier", orvel::Value("COM.ORVEL.STUBBORN." + suffix)}})});
    }
    // A bundle of the stubborn application's identifier whose program is a copy of bash; its
    // Contents folder.
    fs::path MakeBundle(const fs::path& bundle) const {
        const fs::path app = bundle / "Contents";
        root.file(app / "Info.plist",
                  "<plist><dict><key>CFBundleExecutable</key><string>Stubborn</string>"
                  "<key>CFBundleIdentifier</key><string>" +
                      identifier + "</string></dict></plist>");
        root.folder(app / "MacOS");
        // A copy and not a link: the running process would otherwise show /bin/bash as its
        // program, outside the bundle.
        fs::copy_file("/bin/bash", app / "MacOS/Stubborn");
        return app;
    }
    void TearDown() override {
        // -1 means never started or already collected. The test matters, because kill(-1, ...)
        // would signal every process root may reach.
        if (stubborn > 0) {
            kill(stubborn, SIGKILL);
            orvel::waitForExit(stubborn);
        }
        // The pane's closing `sleep 600` would otherwise keep the tmux server alive after the
        // test.
        if (!session.empty()) Tmux({"kill-server"});
    }

    // A socket inside the test's root separates this server from any other on the machine, so
    // kill-server ends no one else's session.
    int Tmux(std::vector<std::string> arguments, std::string* output = nullptr) const {
        arguments.insert(arguments.begin(), {"tmux", "-S", At("tmux.sock")});
        return orvel::test::runProgram(arguments, output);
    }
    std::string Screen() const {
        std::string text;
        Tmux({"capture-pane", "-p", "-t", session}, &text);
        return text;
    }
    // Starts Sweeptor on the module S in a terminal of its own; its status lands in "status".
    void StartInTerminal() {
        session = "sweeptor";
        // `env -i` leaves the program just the two variables given. Its standard error is thrown
        // away, so the screen shows what it writes to the terminal itself. The final sleep keeps
        // the pane open, so that Screen() still works once the run has ended.
        const std::string command = "env -i Mode_NoUI=YES LD_LIBRARY_PATH=" +
                                    (fs::path(orvel::test::stageFolder()) / "lib").string() + " " +
                                    executable() + " " + At("Uninstall/S.ovuninst") +
                                    " 2>/dev/null; echo $? > " + At("status") + "; sleep 600";
        // 200 columns, so that the long paths do not wrap and break the text searched for on the
        // screen.
        ASSERT_EQ(Tmux({"new-session", "-d", "-s", session, "-x", "200", "-y", "50", command}), 0);
        // Returns once the first question is up, so that the keys a case sends next are an answer
        // to it.
        ASSERT_TRUE(waitFor([&] { return Screen().find("will not quit") != std::string::npos; },
                            std::chrono::seconds(30)))
            << Screen();
    }
    std::string Status() const {
        std::string text;
        // The shell creates the file before `echo` fills it, so an existing but empty file is not
        // yet the answer. After 30 seconds without one the result is empty and the caller's
        // comparison fails.
        waitFor([&] { return fs::exists(At("status")) && !(text = fileText(At("status"))).empty(); },
                std::chrono::seconds(30));
        return text;
    }

    // Must go back to -1 as soon as a test has collected the process itself, or TearDown would
    // signal a number that may belong to another process by then.
    pid_t stubborn = -1;
    std::string identifier;
    std::string session;
};

TEST_F(StubbornApplication, CancelAtTheQuestionRemovesNothing) {
    StartInTerminal();
    // "c" chooses Cancel: the run must end with 1 before it has touched the file, the module or
    // the receipts.
    Tmux({"send-keys", "-t", session, "c", "Enter"});
    EXPECT_EQ(Status(), "1\n");
    EXPECT_TRUE(fs::exists(At("x/s.txt")));
    EXPECT_TRUE(fs::exists(At("Uninstall/S.ovuninst/DATA.plist")));
    EXPECT_FALSE(fs::exists(At("receipts")));
}

TEST_F(StubbornApplication, OkWaitsUntilTheApplicationHasQuit) {
    StartInTerminal();
    Tmux({"send-keys", "-t", session, "o", "Enter"});
    // Still waiting: asked again, nothing removed yet.
    EXPECT_TRUE(waitFor(
        [&] {
            // The first question stays on the screen, so only a second occurrence after it shows
            // that the program has asked again.
            return Screen().find("will not quit", Screen().find("will not quit") + 1) != std::string::npos;
        },
        std::chrono::seconds(30)))
        << Screen() << fileText(At("stubborn-stderr"));
    EXPECT_TRUE(fs::exists(At("x/s.txt")));
    // Now the application really goes. The second question is still open and needs its own OK
    // below before the run goes on.
    kill(stubborn, SIGKILL);
    orvel::waitForExit(stubborn);
    stubborn = -1;
    Tmux({"send-keys", "-t", session, "o", "Enter"});
    EXPECT_EQ(Status(), "0\n");
    EXPECT_FALSE(fs::exists(At("x/s.txt")));
    EXPECT_EQ(fileText(At("receipts/S.ovuninst/LOG.txt")), "Removed\t" + At("x/s.txt") + "\n");
}

// Look-alikes of the product's application (its identifier, SIGTERM ignored) that are not the
// product's: a user's copy run by that user, and root running a copy outside the product's places.
// Neither holds the root run up.
TEST_F(StubbornApplication, LookAlikesOfOthersAreNoReasonToWait) {
    // The fixture's own application belongs to the product and would hold the run up, so it has to
    // go before the look-alikes are tried.
    kill(stubborn, SIGKILL);
    orvel::waitForExit(stubborn);
    stubborn = -1;
    const orvel::test::ThrowawayAccount user("ovla");
    const fs::path ready = root.folder("ready");
    // One look-alike runs as the throwaway user and has to create its sign here.
    chmod(ready.c_str(), 0777);
    const fs::path users = MakeBundle(root / "look/Stubborn.app");
    // The iterator yields what lies below "look" but not that folder itself, which stays root's
    // and is opened for passing through on the next line.
    for (const auto& entry : fs::recursive_directory_iterator(root / "look"))
        lchown(entry.path().c_str(), user.account().uid, user.account().gid);
    chmod(At("look").c_str(), 0755);
    const fs::path roots = MakeBundle(root / "elsewhere/Stubborn.app");
    // $0 is the word after the script, "user" or "root". The file is touched after the trap is
    // set, so once it exists that look-alike already ignores SIGTERM.
    const std::string script = "trap '' TERM; touch " + ready.string() + "/$0; while :; do sleep 0.1; done";
    const std::string uid = std::to_string(user.account().uid), gid = std::to_string(user.account().gid);
    // setpriv replaces itself with the program it starts, so the first number is that of the
    // look-alike too and can be killed directly below.
    const pid_t lookAlikes[] = {
        Start({"--reuid=" + uid, "--regid=" + gid, "--clear-groups", (users / "MacOS/Stubborn").string(),
               "-c", script, "user"},
              {}, At("user-stderr"), "/usr/bin/setpriv"),
        Start({"-c", script, "root"}, {}, At("root-stderr"), (roots / "MacOS/Stubborn").string()),
    };
    EXPECT_TRUE(waitFor([&] { return fs::exists(ready / "user") && fs::exists(ready / "root"); },
                        std::chrono::seconds(30)));
    std::string errors;
    // This run has no terminal, where a question counts as Cancel and would end it with 1. Status
    // 0 therefore shows that no question came up.
    EXPECT_EQ(Run({At("Uninstall/S.ovuninst")}, {"Mode_NoUI=YES"}, &errors), 0) << errors;
    EXPECT_FALSE(fs::exists(At("x/s.txt")));
    for (const pid_t lookAlike : lookAlikes) {
        // SIGTERM would be ignored here too. Both must be gone before the throwaway account is
        // destroyed at the end of the test.
        kill(lookAlike, SIGKILL);
        orvel::waitForExit(lookAlike);
    }
}

}  // namespace
}  // namespace sweeptor
