/*
 * Exercises starting programs with root rights, through pkexec or directly, and what the caller is
 * told of the outcome. Shell scripts in temporary folders stand in for pkexec and for the started
 * tools, and leave files behind that the tests read back to learn what really ran. A route value
 * holds the path of pkexec and a flag for starting the program without it. Tests that need root
 * skip themselves without it, and the one for the real pkexec hands its checks to a second suite,
 * rerun in a private mount namespace.
 */
#include "Borrin/SecurityX.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <orvel/processes.h>

#include "FileText.h"
#include "PrivatePolkit.h"
#include "Privileged.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"
#include "WaitFor.h"

namespace borrin {
namespace {

// Children of this process that ended and were never reaped.
int ZombieChildren() {
    int count = 0;
    const std::string parent = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    while (const dirent* entry = readdir(proc)) {
        const std::string stat = orvel::test::fileText(std::string("/proc/") + entry->d_name + "/stat");
        // The name stands in brackets and may itself hold brackets or spaces, as in "12 (a) b) Z
        // 7", so the fields are counted from the last bracket. Entries of /proc that are no
        // processes yield no bracket and are skipped.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // After the name: state, then the parent's pid.
        const std::string rest = stat.substr(close + 2);
        // In "Z 417 1" the search from index 2 finds the space at 5, and 5 - 2 gives the three
        // digits of the parent's pid.
        if (rest[0] == 'Z' && rest.substr(2, rest.find(' ', 2) - 2) == parent) ++count;
    }
    closedir(proc);
    return count;
}

TEST(SecurityX, BadVectorsAreRefusedAndThePipeStaysUntouched) {
    // A made-up address that is compared but not dereferenced. Starting from null would not reveal
    // a call that sets the pipe to null on failure.
    std::FILE* untouched = reinterpret_cast<std::FILE*>(0x1);
    std::FILE* pipe = untouched;
    const orvel::Value::Array empty;
    // The first element is a program that could run, so the refusal must come from the number
    // after it.
    const orvel::Value::Array withNumber{orvel::Value("/bin/true"), orvel::Value(std::int64_t{3})};
    const orvel::Value::Array withEmptyPath{orvel::Value("")};
    for (const auto* vector :
         {static_cast<const orvel::Value::Array*>(nullptr), &empty, &withNumber, &withEmptyPath}) {
        EXPECT_EQ(XArraySecurity::executeAsAuthorizationArguments(vector, &pipe), errSecurityXFailure);
    }
    EXPECT_EQ(AuthorizationExecute(nullptr, 0, nullptr, &pipe), errSecurityXFailure);
    const char* const withNull[] = {"/bin/true", nullptr};
    // The count covers the null, so it is a missing argument here and not an end marker.
    EXPECT_EQ(AuthorizationExecute(nullptr, 2, withNull, &pipe), errSecurityXFailure);
    EXPECT_EQ(XStringSecurity::launchWithAuthorization("/nonexistent/tool", &pipe), errSecurityXFailure);
    EXPECT_EQ(FSLaunchWithAuthorization(nullptr, &pipe), errSecurityXFailure);
    EXPECT_EQ(pipe, untouched);
}

// A stand-in for pkexec that records its arguments and environment and ends as told.
TEST(SecurityX, PkexecGetsAnAbsolutePathAndTheCleanEnvironmentAndItsEndsRead) {
    orvel::test::TempFolder folder{"borrin-pkexec"};
    // The script writes its arguments one per line, copies its environment with the zero bytes
    // turned into newlines, and exits with the number found in the code file. Reading that file on
    // each run lets one script serve all the cases.
    const auto fake =
        folder.file("pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + (folder / "argv").string() +
                                  "\ntr '\\0' '\\n' < /proc/$$/environ > " + (folder / "env").string() +
                                  "\nexit $(cat " + (folder / "code").string() + ")\n");
    chmod(fake.c_str(), 0755);
    const PrivilegedRoute route{fake, false};
    struct Case {
        const char* code;
        OSStatus status;
    };
    // 126 and 127 are pkexec's own codes for a dismissed and a refused authorization. Any other
    // code, such as 3, is taken as the end of a program that did run, which counts as success.
    for (const Case c : {Case{"0", errAuthorizationSuccess}, Case{"126", errAuthorizationCanceled},
                         Case{"127", errAuthorizationDenied}, Case{"3", errAuthorizationSuccess}}) {
        SCOPED_TRACE(c.code);
        folder.file("code", c.code);
        // The program name starts with a dash and has no folder, the form that could be mistaken
        // for an option. "a b" shows that an argument with a space stays whole.
        const auto child = StartPrivileged({"-tool", "--x", "a b"}, nullptr, route);
        ASSERT_TRUE(child);
        EXPECT_EQ(StatusOfPrivilegedEnd(orvel::waitForExit(*child), route), c.status);
    }
    EXPECT_EQ(orvel::test::fileText(folder / "argv"),
              std::filesystem::current_path().string() + "/-tool\n--x\na b\n")
        << "a relative program is made absolute, so pkexec never takes it for an option";
    std::string expected;
    // The comparison covers order and content, so one extra or missing variable fails it. /proc
    // shows the environment as handed over at the start, so variables the shell sets for itself do
    // not disturb it.
    for (const auto& entry : CleanEnvironment()) expected += entry + "\n";
    EXPECT_EQ(orvel::test::fileText(folder / "env"), expected);
    EXPECT_EQ(StatusOfPrivilegedEnd(126, PrivilegedRoute{fake, true}), errAuthorizationSuccess)
        << "a program started directly owns its own statuses";
}

// A stand-in for pkexec that refuses (exits with the code in `code`) or, told "run", closes the
// descriptors it inherited and runs the program, as pkexec does.
class FakePkexec {
public:
    // The outcome is read from the code file at each start, so that file must be written before a
    // launch. When told "run", the script lists its descriptors in /proc, closes those above 2 and
    // replaces itself with the program, so the caller waiting for this process gets the program's
    // own exit status.
    FakePkexec() {
        const auto fake = folder.file(
            "pkexec",
            "#!/bin/bash\nprintf '%s\\n' \"$@\" > " + (folder / "argv").string() + "\ncode=$(cat " +
                (folder / "code").string() +
                ")\nif [ \"$code\" = run ]; then\n"
                "  for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done\n"
                "  exec \"$@\"\nfi\nexit $code\n");
        chmod(fake.c_str(), 0755);
        route = PrivilegedRoute{fake, false};
    }
    // Members are set up before the constructor's body, which writes the script in here. The
    // object must outlive every launch that uses its route, since the script and its files lie in
    // this folder.
    orvel::test::TempFolder folder{"borrin-fake-pkexec"};
    PrivilegedRoute route;
};

// pkexec's refusals reach the caller before anything runs; once the program runs, its statuses
// are its own, even 126 and 127.
TEST(SecurityX, ARefusalOfPkexecIsAnErrorAndTheProgramsOwnEndIsNot) {
    FakePkexec pkexec;
    // The tool ends with 127, the same code as a refusal, so the number alone cannot tell the two
    // apart; the marker file shows whether the tool ran.
    const auto tool = pkexec.folder.file(
        "tool", "#!/bin/sh\necho ran > " + (pkexec.folder / "marker").string() + "\nexit 127\n");
    chmod(tool.c_str(), 0755);
    struct Case {
        const char* code;
        OSStatus status;
        // For a refusal this is the code pkexec ended with, reported in the launch itself; for
        // "run" it is the tool's own status, found by waiting for the child.
        int exitStatus;
        bool ran;
    };
    // Code 1 counts as denied here because nothing ran, while 127 after "run" is still a success
    // because the tool had started.
    for (const Case c :
         {Case{"126", errAuthorizationCanceled, 126, false}, Case{"127", errAuthorizationDenied, 127, false},
          Case{"1", errAuthorizationDenied, 1, false}, Case{"run", errAuthorizationSuccess, 127, true}}) {
        SCOPED_TRACE(c.code);
        pkexec.folder.file("code", c.code);
        // Clears what an earlier case may have left, so that a marker can come from this launch
        // alone. Removing a file that is not there is no error.
        std::filesystem::remove(pkexec.folder / "marker");
        std::FILE* untouched = reinterpret_cast<std::FILE*>(0x1);
        std::FILE* pipe = untouched;
        const PrivilegedLaunch launch = LaunchPrivileged({tool.string()}, &pipe, pkexec.route);
        EXPECT_EQ(launch.status, c.status);
        if (launch.status == errAuthorizationSuccess) {
            // Must stop the test before the close below, which would otherwise be given the
            // made-up address.
            ASSERT_NE(pipe, untouched);
            std::fclose(pipe);
            // After a successful launch the caller waits for the child itself. After a refusal
            // there is nothing to wait for, and the check after the loop expects that child to be
            // reaped already.
            EXPECT_EQ(orvel::waitForExit(launch.child), c.exitStatus);
        } else {
            EXPECT_EQ(pipe, untouched) << "the pipe stays untouched on failure";
            EXPECT_EQ(launch.pkexecExit, c.exitStatus);
        }
        EXPECT_EQ(orvel::test::fileText(pkexec.folder / "marker"), c.ran ? "ran\n" : "");
    }
    // Reaping may come slightly after the launch returns, so this polls instead of looking once.
    EXPECT_TRUE(waitFor([] { return ZombieChildren() == 0; })) << "pkexec's refusals are reaped";
}

// The program run is the one the kernel finds at the path: a link followed by ".." leads to the
// folder above the link's target, not to the folder holding the link.
TEST(SecurityX, TheProgramIsTheFileTheKernelFindsNotThePathsText) {
    FakePkexec pkexec;
    const auto& folder = pkexec.folder;
    // Both folders hold a tool of the same name that writes its folder's name, so the marker tells
    // which of them ran.
    for (const char* place : {"a", "x"}) {
        const auto tool =
            folder.file(std::string(place) + "/tool", "#!/bin/sh\necho " + std::string(place) + " > " +
                                                          (folder / "marker").string() + "\n");
        chmod(tool.c_str(), 0755);
    }
    folder.folder("x/y");
    // Shortening "a/link/../tool" as text would give a/tool. The kernel follows the link to x/y
    // first and then steps up to x, so it finds x/tool.
    std::filesystem::create_directory_symlink(folder / "x/y", folder / "a/link");
    const std::string given = (folder / "a/link/../tool").string();
    EXPECT_EQ(ProgramPathAsRun(given), (folder / "x/tool").string());
    EXPECT_EQ(ProgramPathAsRun((folder / "none/../tool").string()), std::nullopt) << "no such folder";

    pkexec.folder.file("code", "0");
    const auto viaPkexec = StartPrivileged({given}, nullptr, pkexec.route);
    ASSERT_TRUE(viaPkexec);
    orvel::waitForExit(*viaPkexec);
    EXPECT_EQ(orvel::test::fileText(folder / "argv"), (folder / "x/tool").string() + "\n")
        << "pkexec is handed the file the path leads to";

    // The flag bypasses pkexec, so the tool runs with the rights of the test itself and no root is
    // needed.
    const PrivilegedLaunch direct =
        LaunchPrivileged({given}, nullptr, PrivilegedRoute{pkexec.route.pkexec, true});
    ASSERT_EQ(direct.status, errAuthorizationSuccess);
    orvel::waitForExit(direct.child);
    EXPECT_EQ(orvel::test::fileText(folder / "marker"), "x\n");
}

TEST(SecurityX, AsRootTheProgramRunsWithAPipeAndIsReaped) {
    if (geteuid() != 0) GTEST_SKIP() << "starts programs as root directly; needs root";
    const orvel::Value::Array vector{orvel::Value("/bin/sh"), orvel::Value("-c"),
                                     orvel::Value("read x; echo got $x $(id -u)")};
    std::FILE* pipe = nullptr;
    ASSERT_EQ(XArraySecurity::executeAsAuthorizationArguments(&vector, &pipe), errAuthorizationSuccess);
    ASSERT_NE(pipe, nullptr);
    // The one stream works both ways: this line becomes the program's standard input, and its
    // output is read back below.
    std::fputs("hi\n", pipe);
    // Without the flush the line would stay in the buffer, and the program and this test would
    // each wait for the other. C also requires a flush between writing to a stream and reading
    // from it.
    std::fflush(pipe);
    char line[64] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, pipe));
    EXPECT_STREQ(line, "got hi 0\n");
    std::fclose(pipe);
    EXPECT_TRUE(waitFor([] { return ZombieChildren() == 0; })) << "the reaper takes the ended child";

    const char* const failing[] = {"/bin/sh", "-c", "exit 5"};
    // Starts at a value the program does not return, so the 5 below must have been written by the
    // call. The call answers success even though the program failed; the failure shows in this
    // number alone.
    std::int32_t status = -1;
    EXPECT_EQ(AuthorizationExecuteAndWait(nullptr, 3, failing, &status), errAuthorizationSuccess);
    EXPECT_EQ(status, 5);
}

TEST(SecurityX, AnApplicationBundleRunsItsExecutable) {
    if (geteuid() != 0) GTEST_SKIP() << "starts programs as root directly; needs root";
    orvel::test::TempFolder folder{"borrin-launch"};
    folder.file("Tool.app/Contents/Info.plist",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                "<string>tool</string></dict></plist>");
    const auto executable = folder.file("Tool.app/Contents/MacOS/tool",
                                        "#!/bin/sh\necho ran > " + (folder / "marker").string() + "\n");
    chmod(executable.c_str(), 0755);
    // The path given is the bundle's folder; the program to run has to be found through the
    // executable name in its Info.plist.
    EXPECT_EQ(XStringSecurity::launchWithAuthorization((folder / "Tool.app").string(), nullptr),
              errAuthorizationSuccess);
    // The launch does not wait for the program to end, so the marker may appear later.
    EXPECT_TRUE(waitFor([&] { return orvel::test::fileText(folder / "marker") == "ran\n"; }));
}

// What AuthorizationExecuteAndWait answers `account` for `tool`, asked in a process of that account.
OSStatus ExecuteAndWaitAs(const orvel::UserAccount& account, const std::string& tool,
                          std::int32_t* exitStatus) {
    int answer[2];
    // The asking happens in another process, whose memory is not shared, so the answer comes back
    // through this pipe. Close-on-exec keeps the started tool from inheriting its ends.
    if (pipe2(answer, O_CLOEXEC) != 0) return errSecurityXFailure;
    const char* const vector[] = {tool.c_str()};
    const int ended = orvel::test::exitStatusAs(account, [&] {
        std::int32_t statuses[2] = {errSecurityXFailure, -1};
        statuses[0] = AuthorizationExecuteAndWait(nullptr, 1, vector, &statuses[1]);
        // The 8 bytes fit in the pipe's buffer, so the child can write and end before anyone
        // reads.
        return write(answer[1], statuses, sizeof statuses) == sizeof statuses ? 0 : 1;
    });
    // With this end left open, a read from an empty pipe would block instead of reporting the end
    // of the data.
    close(answer[1]);
    std::int32_t statuses[2] = {errSecurityXFailure, -1};
    // Counts as heard only if the child ended with 0 and both numbers arrived whole; otherwise the
    // failure status is answered, and never a half-read one.
    const bool heard = ended == 0 && read(answer[0], statuses, sizeof statuses) == sizeof statuses;
    close(answer[0]);
    *exitStatus = statuses[1];
    return heard ? statuses[0] : errSecurityXFailure;
}

// What AuthorizationExecute answers `account` for `tool`, asked in a process of that account.
OSStatus ExecuteAs(const orvel::UserAccount& account, const std::string& tool) {
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) return errSecurityXFailure;
    const char* const vector[] = {tool.c_str()};
    const int ended = orvel::test::exitStatusAs(account, [&] {
        // This returns without waiting for the tool, so the process that asked may be gone while
        // the tool still runs. Callers that look for the tool's traces must poll for them.
        const OSStatus status = AuthorizationExecute(nullptr, 1, vector, nullptr);
        return write(answer[1], &status, sizeof status) == sizeof status ? 0 : 1;
    });
    close(answer[1]);
    OSStatus status = errSecurityXFailure;
    const bool heard = ended == 0 && read(answer[0], &status, sizeof status) == sizeof status;
    close(answer[0]);
    return heard ? status : errSecurityXFailure;
}

// Runs only in the mount namespace the next case makes, where polkit is the test's own.
TEST(SecurityXWithPolkit, TheRealPkexecRunsTheToolAsRootForTheGrantedAccountOnly) {
    // Keeps an ordinary run of all the tests from using the polkit of the machine itself.
    if (!orvel::test::inPrivateMountNamespace())
        GTEST_SKIP() << "run by SecurityX.TheRealPkexecRunsTheToolAsRootForTheGrantedAccountOnly";
    using Verdict = orvel::test::PrivatePolkit::Verdict;
    struct Case {
        Verdict verdict;
        OSStatus status;
        std::int32_t exitStatus;
        const char* marker;
    };
    // When granted, the tool writes its user id, 0 for root, and ends with 3. When denied, 127 is
    // pkexec's own code and the marker stays absent, which reads as empty text.
    for (const Case c : {Case{Verdict::grant, errAuthorizationSuccess, 3, "0\n"},
                         Case{Verdict::deny, errAuthorizationDenied, 127, ""}}) {
        SCOPED_TRACE(c.status);
        orvel::test::TempFolder folder{"borrin-polkit"};
        // Another account has to reach the tool, so others need the right to pass through the
        // folder.
        chmod(folder.path().c_str(), 0755);
        const auto tool =
            folder.file("tool", "#!/bin/sh\nid -u > " + (folder / "marker").string() + "\nexit 3\n");
        chmod(tool.c_str(), 0755);
        // The account comes first because the polkit set-up needs its name; destruction runs in
        // reverse, so the account outlives that set-up.
        const orvel::test::ThrowawayAccount user("ovpx");
        const orvel::test::PrivatePolkit polkit("com.orvel.borrin.test", tool, user.account().name,
                                                c.verdict);
        EXPECT_EQ(ExecuteAs(user.account(), tool), c.status) << "AuthorizationExecute hears the refusal";
        if (c.status == errAuthorizationSuccess) {
            // The first tool must have finished before its marker is removed, or a late write
            // could pass for the second run's result.
            EXPECT_TRUE(waitFor([&] { return orvel::test::fileText(folder / "marker") == c.marker; }));
        }
        std::filesystem::remove(folder / "marker");
        std::int32_t exitStatus = -1;
        EXPECT_EQ(ExecuteAndWaitAs(user.account(), tool, &exitStatus), c.status);
        EXPECT_EQ(exitStatus, c.exitStatus);
        // No polling here, because the waiting call returns after the tool has ended.
        EXPECT_EQ(orvel::test::fileText(folder / "marker"), c.marker)
            << "the tool runs as root, or not at all";
    }
}

TEST(SecurityX, TheRealPkexecRunsTheToolAsRootForTheGrantedAccountOnly) {
    const std::string unavailable = orvel::test::whyPrivatePolkitCannotRun();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    std::string output;
    EXPECT_EQ(orvel::test::rerunInPrivateMountNamespace("SecurityXWithPolkit.*", &output), 0) << output;
    // A zero exit is not enough: a skipped test also gives 0, but then the summary counts no
    // passed test. This text proves that the inner test ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

TEST(SecurityX, TheSharedObjectKeepsOneReference) {
    auto& shared = SecurityAuthorization::sharedObject();
    EXPECT_EQ(&shared, &SecurityAuthorization::sharedObject());
    const AuthorizationRef first = shared.authorizationRef();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shared.authorizationRef(), first);
    const AuthorizationRef given = AuthorizationCreateDefault();
    // The object is shared by the whole process, so the reference set here stays in place after
    // this test.
    shared.setAuthorizationRef(given);
    EXPECT_EQ(shared.authorizationRef(), given);
}

}  // namespace
}  // namespace borrin
