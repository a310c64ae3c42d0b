/*
 * Starts real programs, largely through /bin/sh, and checks their status, captured streams,
 * delegate callbacks and log lines. A test sets arguments, input and capture flags first, then
 * calls run and reads the results once the run is over. Synchronous runs return at the end of the
 * tool; asynchronous ones get a run loop on a test clock and are polled until running() is false.
 * HeldGrandchild supplies a process that outlives the tool and keeps its streams open. Tests that
 * run a tool with authorization skip themselves unless the effective user is root.
 */
#include "Borrin/CommandTool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <string>
#include <vector>

#include <orvel/clock.h>
#include <orvel/notification_center.h>
#include <orvel/run_loop.h>

#include "FileText.h"
#include "Privileged.h"
#include "StandardError.h"
#include "TempFolder.h"
#include "WaitFor.h"

namespace borrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string TextOf(const Bytes* bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

TEST(CommandTool, RunsOfTheEdgeCases) {
    orvel::test::TempFolder folder{"borrin-tool"};
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> arguments;
        std::string input;  // none when empty
        bool readOutput, readError;
        // Tells whether the tool could be started and waited for, not whether it liked its work:
        // "exit 3" is a success with status 3, while a missing program fails and leaves the status
        // 0. Even a tool ended by SIGTERM counts as a success here, with status 128 + 15 = 143.
        bool succeeded;
        int status;
        const char* output;
        const char* error;
    };
    // One MiB is more than a pipe normally buffers, so part of it is still unwritten when the
    // shell closes its input. The failed write must neither end the test process by SIGPIPE nor
    // fail the run.
    const std::string bigInput(1 << 20, 'x');
    const Case cases[] = {
        {"silent failing tool", "/bin/sh", {"-c", "exit 3"}, "", true, true, true, 3, "", ""},
        {"missing tool", (folder / "none").string(), {}, "", true, true, false, 0, "", ""},
        {"input fed through", "/bin/cat", {}, "abc\n", true, true, true, 0, "abc\n", ""},
        {"both streams apart",
         "/bin/sh",
         {"-c", "echo out; echo err >&2"},
         "",
         true,
         true,
         true,
         0,
         "out\n",
         "err\n"},
        {"uncaptured streams",
         "/bin/sh",
         {"-c", "echo out; echo err >&2"},
         "",
         false,
         false,
         true,
         0,
         "<none>",
         "<none>"},
        {"tool closing its input early",
         "/bin/sh",
         {"-c", "exec 0<&-; echo done"},
         bigInput,
         true,
         false,
         true,
         0,
         "done\n",
         "<none>"},
        {"status of a signal",
         "/bin/sh",
         {"-c", "kill -TERM $$"},
         "",
         true,
         true,
         true,
         128 + SIGTERM,
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandTool tool(c.path);
        tool.setArguments(&c.arguments);
        if (!c.input.empty()) {
            const Bytes input = BytesOf(c.input);
            tool.setInputData(&input);
        }
        tool.setReadStandardOutput(c.readOutput);
        tool.setReadStandardError(c.readError);
        bool ran = false;
        const std::string logged = StandardErrorOf([&] { ran = tool.run(false); });
        EXPECT_EQ(ran, c.succeeded);
        EXPECT_EQ(tool.succeeded(), c.succeeded);
        EXPECT_EQ(tool.terminationStatus(), c.status);
        EXPECT_EQ(TextOf(tool.standardOutputData()), c.output);
        EXPECT_EQ(TextOf(tool.standardErrorData()), c.error);
        // Ties the log to the result both ways: a failed run must log the exception, and a
        // successful one must not, even when the tool itself exits with 3.
        EXPECT_EQ(logged.find("unexpected exception:") != std::string::npos, !c.succeeded) << logged;
    }
}

// A background child of the tool that keeps the tool's output open until the test lets it go. The
// test holds the FIFO open, so the child's open never waits and the release is never lost.
class HeldGrandchild {
public:
    HeldGrandchild() {
        mkfifo(fifo_.c_str(), 0600);
        // Opening the FIFO for writing alone would block here until a reader came; on Linux O_RDWR
        // returns at once. O_CLOEXEC keeps the tool and its child from inheriting the descriptor.
        hold_ = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~HeldGrandchild() {
        // Must come before the close, since it writes through hold_. The folder with the FIFO and
        // the pid file is a member, so it is still there while this runs.
        release();
        close(hold_);
    }
    // A shell line starting the child (its pid noted in a file).
    std::string line() const {
        // The child inherits the tool's output and error streams, and by blocking in read it keeps
        // them open after the tool has gone. The line ends in "; " so that a test can append its
        // own commands.
        return "sh -c 'read x < " + fifo_.string() + "' & echo $! > " + pidFile_.string() + "; ";
    }
    // Lets the child end and waits until it has.
    void release() {
        // Tests call this themselves and the destructor calls it again, so the second call has to
        // do nothing.
        if (released_) return;
        released_ = true;
        // A whole line is needed, as the child's read returns at the newline.
        [[maybe_unused]] const ssize_t written = write(hold_, "x\n", 2);
        // atoi gives 0 for text without a number. Such a pid must not reach kill, where 0 means
        // the caller's own process group and the wait would not end by itself.
        const pid_t pid = std::atoi(orvel::test::fileText(pidFile_).c_str());
        // Signal 0 sends nothing and only asks whether the process exists, so the wait ends once
        // the child has exited and been reaped.
        if (pid > 0) waitFor([pid] { return ::kill(pid, 0) != 0; });
    }

private:
    // Declared first because both paths below are built from it, and members are initialized in
    // the order of declaration.
    orvel::test::TempFolder folder_{"borrin-held"};
    std::filesystem::path fifo_ = folder_ / "release";
    std::filesystem::path pidFile_ = folder_ / "pid";
    int hold_ = -1;
    bool released_ = false;
};

// The run ends when the tool does, though a child of it still holds the streams; what the tool
// wrote is all there.
TEST(CommandTool, ABackgroundChildHoldingTheStreamsDoesNotHoldTheRun) {
    HeldGrandchild grandchild;
    orvel::TestClock clock;
    orvel::RunLoop loop(clock);
    CommandTool tool("/bin/sh");
    // The child is started before the echoes, so it already holds both streams when the tool
    // writes to them and exits with 6.
    const std::vector<std::string> arguments{"-c", grandchild.line() + "echo done; echo err >&2; exit 6"};
    tool.setArguments(&arguments);
    tool.setReadStandardOutput(true);
    tool.setReadStandardError(true);
    ASSERT_TRUE(tool.run(true, &loop));
    // Expected rather than asserted: should the run hang on the child, the test still goes on to
    // release it and the second wait can end. This wait has to come before the release, or it
    // would prove nothing.
    EXPECT_TRUE(::waitFor([&] { return !tool.running(); })) << "the run waited for the background child";
    grandchild.release();
    ASSERT_TRUE(::waitFor([&] { return !tool.running(); }));
    EXPECT_EQ(tool.terminationStatus(), 6);
    EXPECT_EQ(TextOf(tool.standardOutputData()), "done\n");
    EXPECT_EQ(TextOf(tool.standardErrorData()), "err\n");
}

// Output past the limit is read (the tool never stalls) and dropped, counted and logged; the read
// callback still sees every byte.
TEST(CommandTool, CapturedOutputIsBoundedAndWhatIsDroppedIsSaid) {
    // The tool writes 8 MiB against a limit of 1 MiB, so 7 MiB, or 7340032 bytes, have to show up
    // as dropped.
    constexpr std::size_t kLimit = 1 << 20, kWritten = 8 << 20;
    CommandTool tool("/bin/sh");
    // tr turns the zero bytes into the letter o, so the captured data can be told from a buffer
    // that was only zero-filled.
    const std::vector<std::string> arguments{
        "-c", "head -c " + std::to_string(kWritten) + " /dev/zero | tr '\\0' o; echo e >&2"};
    tool.setArguments(&arguments);
    tool.setReadStandardOutput(true);
    tool.setReadStandardError(true);
    tool.setCaptureLimit(kLimit);
    std::size_t seen = 0;
    CommandToolDelegate delegate;
    delegate.readStandardOutputData = [&](CommandTool&, const Bytes& chunk) {
        // Counts what the callback is handed, which must add up to all 8 MiB although the tool
        // object keeps just the first one. Returning true asks for the next chunk.
        seen += chunk.size();
        return true;
    };
    tool.setDelegate(&delegate);
    bool ran = false;
    const std::string logged = StandardErrorOf([&] { ran = tool.run(false); });
    ASSERT_TRUE(ran);
    EXPECT_EQ(tool.terminationStatus(), 0);
    ASSERT_EQ(tool.standardOutputData()->size(), kLimit);
    // The size alone would not show a buffer that grew beyond the limit while it was being filled,
    // hence the check of the capacity.
    EXPECT_LE(tool.standardOutputData()->capacity(), kLimit) << "never grown past the limit";
    EXPECT_EQ(tool.standardOutputData()->front(), 'o');
    EXPECT_EQ(tool.droppedStandardOutputBytes(), kWritten - kLimit);
    // The limit and the drop counter work per stream: the two bytes of standard error are kept
    // whole while standard output overflows.
    EXPECT_EQ(TextOf(tool.standardErrorData()), "e\n");
    EXPECT_EQ(tool.droppedStandardErrorBytes(), 0u);
    EXPECT_EQ(seen, kWritten);
    EXPECT_NE(logged.find("dropped " + std::to_string(kWritten - kLimit) + " of standard output"),
              std::string::npos)
        << logged;
    EXPECT_EQ(CommandTool("/bin/true").captureLimit(), kCommandToolDefaultCaptureLimit);
}

TEST(CommandTool, SettingsKeptAcrossRuns) {
    CommandTool tool("/bin/echo");
    const std::vector<std::string> arguments{"one"};
    tool.setArguments(&arguments);
    // Null leaves the earlier arguments in place; the output "one" further down depends on it.
    tool.setArguments(nullptr);
    tool.setReadStandardOutput(true);
    // Holds the address of the data, not a copy, so the next check can tell whether the second
    // call replaced the object.
    const Bytes* data = tool.standardOutputData();
    tool.setReadStandardOutput(true);
    EXPECT_EQ(tool.standardOutputData(), data) << "a second YES keeps the one data object";
    ASSERT_TRUE(tool.run(false));
    ASSERT_TRUE(tool.run(false));
    EXPECT_EQ(TextOf(tool.standardOutputData()), "one\n") << "each run empties the data first";
    EXPECT_EQ(CommandTool::commandToolWithPath(nullptr), nullptr);
    // Here "one" merely serves as some path that is not null; nothing is run with it.
    ASSERT_NE(CommandTool::commandToolWithPath(&arguments[0]), nullptr);
    // Unlike null arguments, a null path does clear the setting.
    tool.setExecutePath(nullptr);
    EXPECT_FALSE(tool.executePath());
}

TEST(CommandTool, DelegateStopsTheReadingOrFailsAlone) {
    struct Case {
        const char* name;
        std::function<bool(int call)> verdict;  // throws for -1
        bool stopsEarly;
    };
    // The first row refuses at once, the second throws on each call. A refusal ends the capturing,
    // whereas an exception costs only that callback and the data is still collected in full.
    const Case cases[] = {
        {"NO on the first chunk", [](int) { return false; }, true},
        {"a throwing callback", [](int) -> bool { throw std::runtime_error("callback"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandTool tool("/bin/sh");
        // Four million bytes don't fit in a pipe, so head reaches its normal end only if someone
        // keeps reading after the delegate has refused.
        const std::vector<std::string> arguments{"-c", "head -c 4000000 /dev/zero"};
        tool.setArguments(&arguments);
        tool.setReadStandardOutput(true);
        int calls = 0;
        CommandToolDelegate delegate;
        // calls is raised before the verdict runs, so a call that throws is counted too.
        delegate.readStandardOutputData = [&](CommandTool&, const Bytes&) { return c.verdict(calls++); };
        tool.setDelegate(&delegate);
        EXPECT_TRUE(tool.run(false)) << "the tool is still waited for";
        EXPECT_EQ(tool.terminationStatus(), 0) << "its output drained, never closed under it";
        EXPECT_EQ(tool.terminationSignal(), 0);
        if (c.stopsEarly) {
            // One call and no more: after the refusal the rest is read and thrown away without
            // asking the delegate, which leaves the captured data short.
            EXPECT_EQ(calls, 1);
            EXPECT_LT(tool.standardOutputData()->size(), 4000000u);
        } else {
            EXPECT_EQ(tool.standardOutputData()->size(), 4000000u);
            EXPECT_EQ(tool.terminationStatus(), 0);
        }
    }
}

// A tool echoing its input to both streams needs the input fed while both are read.
TEST(CommandTool, LargeStreamsEachWayNeverStallAndStayInOrder) {
    // Far more than the pipes can hold. Writing all the input before reading would leave tee
    // blocked on its full output and the writer blocked on tee's full input.
    constexpr std::size_t kSize = 64u << 20;
    Bytes input(kSize);
    std::uint32_t state = 12345;
    // A fixed seed gives the same bytes in each run, and the unsigned product wraps by definition.
    // The top eight bits are taken because the low bits of such a generator repeat after short
    // periods. Varied bytes make a lost or swapped chunk visible.
    for (auto& byte : input) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    CommandTool tool("/bin/sh");
    const std::vector<std::string> arguments{"-c", "tee /dev/stderr"};
    tool.setArguments(&arguments);
    tool.setInputData(&input);
    tool.setReadStandardOutput(true);
    tool.setReadStandardError(true);
    ASSERT_TRUE(tool.run(false));
    EXPECT_EQ(tool.terminationStatus(), 0);
    EXPECT_TRUE(*tool.standardOutputData() == input);
    EXPECT_TRUE(*tool.standardErrorData() == input);
}

TEST(CommandTool, AsynchronousRunNotifiesAtTheNextTickAfterItsEnd) {
    orvel::TestClock clock;
    orvel::RunLoop loop(clock);
    CommandTool tool("/bin/true");
    int notified = 0;
    // Listens for this tool object only. The callback counts into a local variable, so the
    // observer is removed at the end of the test, before that variable goes.
    const auto observer = orvel::NotificationCenter::defaultCenter().addObserver(
        CommandToolDidRunNotification, &tool, [&](const orvel::Notification& notification) {
            ++notified;
            EXPECT_FALSE(notification.userInfo.has_value());
        });
    ASSERT_TRUE(tool.run(true, &loop));
    EXPECT_FALSE(tool.run(true, &loop)) << "a second run while running";
    // The process ends in real time, but the notification waits for the loop's test clock, which
    // has not moved yet.
    ASSERT_TRUE(::waitFor([&] { return !tool.running(); }));
    EXPECT_TRUE(tool.succeeded());
    // The tick is due at 200 ms: after 199 ms nothing has been posted, and one more millisecond
    // brings the single notification.
    orvel::advanceAndRun(clock, loop, std::chrono::milliseconds(199));
    EXPECT_EQ(notified, 0);
    orvel::advanceAndRun(clock, loop, std::chrono::milliseconds(1));
    EXPECT_EQ(notified, 1);
    orvel::advanceAndRun(clock, loop, std::chrono::seconds(1));
    EXPECT_EQ(notified, 1) << "the timer stops after the notification";
    EXPECT_TRUE(tool.run(false));
    orvel::advanceAndRun(clock, loop, std::chrono::seconds(1));
    EXPECT_EQ(notified, 1) << "a synchronous run posts nothing";
    orvel::NotificationCenter::defaultCenter().removeObserver(observer);
}

TEST(CommandTool, KillEndsTheRunningTool) {
    orvel::TestClock clock;
    orvel::RunLoop loop(clock);
    CommandTool tool("/bin/sleep");
    // Sleeps without end, so the run can only be over because of the kill.
    const std::vector<std::string> arguments{"infinity"};
    tool.setArguments(&arguments);
    ASSERT_TRUE(tool.run(true, &loop));
    // The kill is repeated at each poll, so it doesn't matter if an early one comes before the
    // tool can take it.
    ASSERT_TRUE(::waitFor([&] {
        tool.kill();
        return !tool.running();
    }));
    EXPECT_EQ(tool.terminationStatus(), 128 + SIGTERM);
}

// As root the tool starts directly, with the clean environment, and the run waits for its end.
TEST(CommandToolAuthorization, RunsAsRootWithTheCleanEnvironmentAndWaits) {
    if (geteuid() != 0) GTEST_SKIP() << "runs the tool as root directly; needs root";
    CommandTool tool("/bin/sh");
    // /proc/$$/environ holds the environment the shell was started with, its entries separated by
    // zero bytes, which tr turns into lines. The read then keeps the shell waiting until its input
    // closes, and only after that does it exit with 4.
    const std::vector<std::string> arguments{"-c", "tr '\\0' '\\n' < /proc/$$/environ; read line; exit 4"};
    tool.setArguments(&arguments);
    tool.setUseAuthorization(true);
    std::string environment;
    CommandToolDelegate delegate;
    delegate.communicationWithPipe = [&](CommandTool&, std::FILE* pipe) {
        char line[256];
        // Stops after as many lines as there are entries. The shell is then waiting in read with
        // its output open, so one fgets more would wait for a line that doesn't come. The count is
        // tested first for that reason. An entry has to fit the buffer with its newline, or it
        // would be counted as several lines.
        for (std::size_t i = 0; i < CleanEnvironment().size() && std::fgets(line, sizeof line, pipe); ++i) {
            environment += line;
        }
        return true;
    };
    tool.setDelegate(&delegate);
    EXPECT_TRUE(tool.run(false));
    EXPECT_EQ(tool.terminationStatus(), 4) << "the run waits for the tool and takes its status";
    std::string expected;
    for (const auto& entry : CleanEnvironment()) expected += entry + "\n";
    EXPECT_EQ(environment, expected);

    // The tool keeps a pointer to the delegate, so the new callback counts for the next run
    // without another setDelegate.
    delegate.communicationWithPipe = [](CommandTool&, std::FILE*) { return false; };
    EXPECT_FALSE(tool.run(false)) << "the delegate's NO";
    tool.setDelegate(nullptr);
    EXPECT_TRUE(tool.run(false)) << "no delegate: the pipe closes at once, the start counts";
    EXPECT_EQ(tool.terminationStatus(), 4);
}

// Without a delegate the tool's output is read to its end: it never dies of a closed pipe, and a
// tool ended by a signal fails the run.
TEST(CommandToolAuthorization, TheToolsOutputIsDrainedAndASignalIsNoSuccess) {
    if (geteuid() != 0) GTEST_SKIP() << "runs the tool as root directly; needs root";
    struct Case {
        const char* name;
        const char* line;
        bool withDelegate;
        bool succeeded;
        int status;
        int signal;
    };
    // seq prints about 1.3 MB, more than a pipe holds, so the run must go on reading after the
    // delegate has taken its one line. The killed tool gives status 128 + 9 = 137 and fails the
    // run, unlike a signal in a run without authorization. In the last row cat ends only at the
    // end of its input, so the run has to close the writing side once the callback is done.
    const Case cases[] = {
        {"a tool writing much, no delegate", "seq 1 200000; exit 5", false, true, 5, 0},
        {"a tool writing after the delegate's part", "echo first; seq 1 200000; exit 5", true, true, 5, 0},
        {"a tool killed", "echo first; kill -KILL $$", true, false, 128 + SIGKILL, SIGKILL},
        {"a tool reading its input to the end", "echo first; cat > /dev/null; exit 2", true, true, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandTool tool("/bin/sh");
        const std::vector<std::string> arguments{"-c", c.line};
        tool.setArguments(&arguments);
        tool.setUseAuthorization(true);
        CommandToolDelegate delegate;
        std::string first;
        // Takes a single line and returns, leaving the rest of the output to the run.
        delegate.communicationWithPipe = [&](CommandTool&, std::FILE* pipe) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, pipe)) first = line;
            return true;
        };
        tool.setDelegate(c.withDelegate ? &delegate : nullptr);
        EXPECT_EQ(tool.run(false), c.succeeded);
        EXPECT_EQ(tool.terminationStatus(), c.status);
        EXPECT_EQ(tool.terminationSignal(), c.signal);
        if (c.withDelegate) {
            EXPECT_EQ(first, "first\n");
        }
    }
}

// The run, and a delegate reading to the end, end with the tool though a child of it holds the pipe.
TEST(CommandToolAuthorization, ABackgroundChildHoldingThePipeDoesNotHoldTheRun) {
    if (geteuid() != 0) GTEST_SKIP() << "runs the tool as root directly; needs root";
    // With no delegate the run itself reads the pipe, with one the callback does; the child must
    // hold up neither.
    for (const bool withDelegate : {false, true}) {
        SCOPED_TRACE(withDelegate ? "a delegate reading to the end" : "no delegate");
        HeldGrandchild grandchild;
        orvel::TestClock clock;
        orvel::RunLoop loop(clock);
        CommandTool tool("/bin/sh");
        const std::vector<std::string> arguments{"-c", grandchild.line() + "echo done; exit 3"};
        tool.setArguments(&arguments);
        tool.setUseAuthorization(true);
        std::string heard;
        CommandToolDelegate delegate;
        // Reads until fgets reports the end. The child still has the pipe open, so a plain end of
        // file would not arrive until the release; the tool's exit has to end the loop.
        delegate.communicationWithPipe = [&](CommandTool&, std::FILE* pipe) {
            char line[64];
            while (std::fgets(line, sizeof line, pipe)) heard += line;
            return true;
        };
        tool.setDelegate(withDelegate ? &delegate : nullptr);
        // Runs asynchronously so that the test stays in control and can release the child even if
        // the run hangs on it.
        ASSERT_TRUE(tool.run(true, &loop));
        EXPECT_TRUE(::waitFor([&] { return !tool.running(); })) << "the run waited for the background child";
        grandchild.release();
        ASSERT_TRUE(::waitFor([&] { return !tool.running(); }));
        EXPECT_TRUE(tool.succeeded());
        EXPECT_EQ(tool.terminationStatus(), 3);
        if (withDelegate) {
            // Ending the read at the tool's exit must not lose what the tool wrote just before it.
            EXPECT_EQ(heard, "done\n");
        }
    }
}

TEST(CommandToolAuthorization, TheCallersReferenceStaysTheCallers) {
    const AuthorizationRef reference = AuthorizationCreateDefault();
    {
        // The tool lives in a block of its own, so that its destructor has run by the time the
        // reference is freed below.
        CommandTool tool("/bin/true");
        const AuthorizationRef own = tool.authorizationRef();
        EXPECT_NE(own, nullptr);
        tool.setAuthorizationRef(reference);
        EXPECT_EQ(tool.authorizationRef(), reference);
        // Null brings back the reference the tool had at first, so that one must be kept while the
        // caller's is in use.
        tool.setAuthorizationRef(nullptr);
        EXPECT_EQ(tool.authorizationRef(), own);
        // Set once more so that the tool is destroyed while holding the caller's reference, the
        // case in which it could free what it does not own.
        tool.setAuthorizationRef(reference);
    }
    EXPECT_EQ(AuthorizationFree(reference, kAuthorizationFlagDestroyRights), errAuthorizationSuccess)
        << "still the caller's to free (a double free shows in the sanitizer build)";
}

}  // namespace
}  // namespace borrin
