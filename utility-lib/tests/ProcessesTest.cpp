/*
 * Checks finding, quitting, holding and activating processes against real children, which are
 * copies of sleep placed in a temporary application bundle. A test starts a child, looks it up by
 * the bundle's path or the program's own, and then waits for its exit, because an ended child
 * keeps its pid until it is reaped. The case of a reused pid needs control over pid numbers, so
 * one test runs this executable again inside a pid namespace of its own. The last test puts
 * windows on a private desktop to follow which process is in front.
 */
#include "Borrin/Processes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <orvel/processes.h>

#include "EventSending.h"
#include "PrivateDesktop.h"
#include "ProcessList.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "WaitFor.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;
using namespace XStringProcesses;

// An application bundle whose executable is a copy of sleep, with helpers (copies too) beside it
// and among its resources.
struct SleepApplication {
    SleepApplication() {
        executable = folder / "Sleeper.app/Contents/MacOS/sleeper";
        folder.file("Sleeper.app/Contents/Info.plist",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                    "<string>sleeper</string></dict></plist>");
        // Real copies are needed: a symbolic link would run as /bin/sleep, and /proc would then
        // name a program outside the bundle.
        for (const fs::path& copy : {executable, helper(), resource()}) {
            fs::create_directories(copy.parent_path());
            fs::copy_file("/bin/sleep", copy);
            chmod(copy.c_str(), 0755);
        }
    }
    fs::path helper() const { return folder / "Sleeper.app/Contents/MacOS/helper"; }
    fs::path resource() const { return folder / "Sleeper.app/Contents/Resources/aux"; }
    // Starts the main executable unless another program is given. The caller has to end the child
    // and wait for it, since it sleeps for ever.
    pid_t start(const fs::path& program = {}) const {
        orvel::SpawnRequest request;
        request.program = program.empty() ? executable : program;
        request.arguments = {"infinity"};
        request.environment = orvel::ownEnvironment();
        request.endsWithStarter = true;
        return orvel::spawnProcess(request);
    }
    std::string bundle() const { return (folder / "Sleeper.app").string(); }
    orvel::test::TempFolder folder{"borrin-processes"};
    fs::path executable;
};

TEST(Processes, FindsTheFirstProcessOfABundleAndQuitsItsProcessesInTurn) {
    const SleepApplication application;
    EXPECT_FALSE(isRunningProcess(application.bundle()));
    const pid_t one = application.start(), two = application.start();
    // Filled with 7s so that a zero in the high half must have been written by the lookup.
    ProcessSerialNumber process{7, 7};
    ASSERT_TRUE(getProcessSerialNumber(application.bundle(), &process));
    EXPECT_EQ(process.highLongOfPSN, 0u);
    // Pids can wrap around, so the process started first need not have the lower number; hence min
    // and max and not `one` and `two`.
    EXPECT_EQ(static_cast<pid_t>(process.lowLongOfPSN), std::min(one, two)) << "the first in /proc order";
    EXPECT_TRUE(isRunningProcess(application.bundle()));
    EXPECT_EQ(stringWithProcessSerialNumber(&process), application.bundle());
    LSItemInfoRecord info;
    ASSERT_TRUE(ProcessCopyItemInfo(&process, kLSRequestAllFlags, &info));
    EXPECT_TRUE(info.flags & kLSItemInfoIsApplication);

    ASSERT_TRUE(quitProcess(application.bundle()));
    // A death by signal is reported as 128 plus its number, so 143 shows that the child was ended
    // by SIGTERM and did not exit by itself.
    EXPECT_EQ(orvel::waitForExit(std::min(one, two)), 128 + SIGTERM);
    EXPECT_TRUE(isRunningProcess(application.bundle())) << "the second still runs";
    ASSERT_TRUE(quitProcess(application.bundle()));
    EXPECT_EQ(orvel::waitForExit(std::max(one, two)), 128 + SIGTERM);
    EXPECT_FALSE(isRunningProcess(application.bundle()));
    EXPECT_FALSE(quitProcess(application.bundle()));
}

// A helper inside the bundle is a process of its own: it is not the application, is never asked
// to quit for it, and is found as itself.
TEST(Processes, TheApplicationIsTheProcessOfItsMainExecutableOnly) {
    const SleepApplication application;
    const pid_t helper = application.start(application.helper());
    const pid_t resource = application.start(application.resource());
    EXPECT_FALSE(isRunningProcess(application.bundle()));
    ProcessSerialNumber process{7, 7};
    EXPECT_FALSE(getProcessSerialNumber(application.bundle(), &process));
    EXPECT_FALSE(quitProcess(application.bundle()));
    EXPECT_TRUE(isRunningProcess(application.helper().string()));
    ASSERT_TRUE(getProcessSerialNumber(application.resource().string(), &process));
    EXPECT_EQ(static_cast<pid_t>(process.lowLongOfPSN), resource);

    // The main executable joins the two helpers already running, so the quit has to pick the right
    // one of three.
    const pid_t main = application.start();
    EXPECT_TRUE(isRunningProcess(application.bundle()));
    ASSERT_TRUE(quitProcess(application.bundle()));
    EXPECT_EQ(orvel::waitForExit(main), 128 + SIGTERM);
    for (const pid_t untouched : {helper, resource}) {
        // With WNOHANG, waitpid returns 0 for a child that is still running; one ended by a signal
        // would give its pid.
        EXPECT_EQ(waitpid(untouched, nullptr, WNOHANG), 0) << "a helper is never signalled for it";
        kill(untouched, SIGKILL);
        orvel::waitForExit(untouched);
    }
}

TEST(Processes, AFileOfNoProcessIsNotFound) {
    const SleepApplication application;
    // The application does run during this test, so a path inside its bundle fails because it
    // names no process, not because nothing is there.
    const pid_t child = application.start();
    for (const std::string& path : {(application.folder / "Sleeper.app/Contents").string(),
                                    (application.folder / "missing").string(), std::string("~/nothing")}) {
        SCOPED_TRACE(path);
        // Starts at 1 so that the zeros below show a failed lookup clearing the record.
        ProcessSerialNumber process{1, 1};
        EXPECT_FALSE(getProcessSerialNumber(path, &process));
        EXPECT_EQ(process.lowLongOfPSN, 0u);
        EXPECT_EQ(process.highLongOfPSN, 0u);
        EXPECT_FALSE(isRunningProcess(path));
        EXPECT_FALSE(quitProcess(path));
    }
    kill(child, SIGKILL);
    orvel::waitForExit(child);
}

// A pid that passed to another program is never held, so it is never signalled.
TEST(Processes, AProcessIsHeldOnlyWhileItIsStillTheApplications) {
    const SleepApplication application;
    const pid_t child = application.start();
    const auto location = orvel::referenceTo(application.bundle());
    ASSERT_TRUE(location);
    EXPECT_TRUE(HoldProcess(child, &*location));
    EXPECT_FALSE(HoldProcess(getpid(), &*location)) << "a stranger at the pid";
    kill(child, SIGKILL);
    // Reaping comes before the last check, since an unreaped child would still have its entry in
    // /proc.
    orvel::waitForExit(child);
    EXPECT_FALSE(HoldProcess(child, &*location)) << "an ended process";
}

// Runs only inside the pid namespace the next case makes, where a pid can be handed out again at
// will: the held process ends and a new run of the same application takes its pid.
TEST(ProcessesInPidNamespace, ARecycledPidIsNeverSignalled) {
    if (!std::getenv("BORRIN_OWN_PID_NAMESPACE"))
        GTEST_SKIP() << "run by Processes.ARecycledPidIsNeverSignalled";
    const SleepApplication application;
    const pid_t first = application.start();
    // Held without a location, so the handle is tied to this one process and not to the
    // application. That matters below, where the newcomer runs the very same executable.
    const auto held = HoldProcess(first);
    ASSERT_TRUE(held);
    kill(first, SIGKILL);
    orvel::waitForExit(first);
    // The kernel hands out the number after the last one, so writing `first - 1` makes the next
    // process get `first`. That pid is free only because the child was reaped above.
    std::ofstream("/proc/sys/kernel/ns_last_pid") << first - 1;
    const pid_t stranger = application.start();
    // If the pid was not reused, the refusals below would pass without testing anything, so the
    // test stops here.
    ASSERT_EQ(stranger, first);

    EXPECT_FALSE(SignalHeldProcess(*held, SIGTERM));
    const AppleEvent quit{kCoreEventClass, kAEQuitApplication, {}};
    EXPECT_EQ(SendToHeldProcess(*held, quit, nullptr), procNotFound)
        << "no listener, and the signal is refused";
    EXPECT_EQ(waitpid(stranger, nullptr, WNOHANG), 0) << "the stranger still runs";
    kill(stranger, SIGKILL);
    orvel::waitForExit(stranger);
}

TEST(Processes, ARecycledPidIsNeverSignalled) {
    if (geteuid() != 0) GTEST_SKIP() << "a pid namespace of its own needs root";
    setenv("BORRIN_OWN_PID_NAMESPACE", "1", 1);
    std::string output;
    // `--fork` is needed because only children of unshare enter the new pid namespace, and
    // `--mount-proc` gives them a /proc with the new numbers. The variable set above is inherited
    // and lifts the skip.
    const int status =
        orvel::test::runProgram({"unshare", "--pid", "--fork", "--mount-proc",
                                 orvel::ownExecutable().string(), "--gtest_filter=ProcessesInPidNamespace.*"},
                                &output);
    unsetenv("BORRIN_OWN_PID_NAMESPACE");
    EXPECT_EQ(status, 0) << output;
    // A skipped test or a filter that matches nothing also exits with 0, so the output has to
    // report one test that passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

TEST(Processes, TheWalkAndTheCallingProcess) {
    int seen = 0;
    // The callback returns true to go on, and the walk returns true when it was not stopped. A
    // callback that returns false makes the walk itself return false, as checked next.
    EXPECT_TRUE(EnumerateAllProcess(
        [](const ProcessSerialNumber*, void* count) { return ++*static_cast<int*>(count) > 0; }, &seen));
    EXPECT_GT(seen, 0);
    EXPECT_FALSE(EnumerateAllProcess([](const ProcessSerialNumber*, void*) { return false; }, nullptr));
    EXPECT_FALSE(EnumerateAllProcess(nullptr, nullptr));
    EXPECT_EQ(CFURLCopyCurrentProcess(), orvel::ownExecutable().string());
    EXPECT_EQ(CFStringCopyCurrentProcessName(), orvel::ownExecutable().filename().string());
    const auto all = FSCopyAllProcess();
    ASSERT_TRUE(all);
    FSRef own;
    ASSERT_TRUE(FSGetCurrentProcess(&own));
    EXPECT_TRUE(FSIsRunningProcess(&own));
}

TEST(Processes, WithoutADisplayThereIsNoFrontProcess) {
    const char* display = std::getenv("DISPLAY");
    // Copied before unsetenv, after which the pointer from getenv may no longer be valid. The
    // variable is set again only if it existed, because an empty DISPLAY is not the same as none.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    FSRef front;
    EXPECT_FALSE(FSGetFrontProcess(&front));
    EXPECT_FALSE(CFStringCopyFrontProcessName());
    EXPECT_FALSE(ProcessActivate());
    if (display) setenv("DISPLAY", saved.c_str(), 1);
}

using orvel::test::PrivateDesktop;

TEST(ProcessesOnScreen, TheFrontProcessFollowsActivation) {
    const SleepApplication application;
    const pid_t child = application.start();
    const PrivateDesktop desktop;
    const std::string own = PrivateDesktop::mapWindowOf("borrinown", getpid());
    // Sleep opens no window, so the test maps one that carries the child's pid; this is how the
    // front window leads back to the application.
    const std::string sleeper = PrivateDesktop::mapWindowOf("borrinsleeper", child);
    ASSERT_FALSE(own.empty() || sleeper.empty());
    // Both managed before any activation, so that a window manager focusing a new window cannot
    // come between.
    ASSERT_TRUE(waitFor([&] { return PrivateDesktop::manages({own, sleeper}); }));

    // Activation is a request the window manager may pass over while it is busy: asked again until seen.
    EXPECT_TRUE(waitFor([&] {
        return activateProcess(application.bundle()) &&
               PrivateDesktop::activeWindow() == PrivateDesktop::hex(sleeper);
    }));
    EXPECT_TRUE(isFrontProcess(application.bundle()));
    // The name is that of the bundle, "Sleeper", and not that of the executable, "sleeper".
    EXPECT_EQ(CFStringCopyFrontProcessName(), "Sleeper");

    EXPECT_TRUE(waitFor(
        [&] { return ProcessActivate() && PrivateDesktop::activeWindow() == PrivateDesktop::hex(own); }));
    EXPECT_FALSE(isFrontProcess(application.bundle()));
    FSRef front, current;
    ASSERT_TRUE(FSGetFrontProcess(&front));
    ASSERT_TRUE(FSGetCurrentProcess(&current));
    EXPECT_EQ(front, current);

    kill(child, SIGKILL);
    orvel::waitForExit(child);
}

}  // namespace
}  // namespace borrin
