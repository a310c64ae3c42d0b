/*
 * Checks finding, starting and watching processes with real children, mostly /bin/sh and
 * /bin/sleep. The tests fill a SpawnRequest, hand it to spawnProcess or runProcess, and learn what
 * the child saw from files or pipes it wrote, since the child's view cannot be read from here.
 * runProcess gives back the exit code, or 128 plus the signal number, while a child that cannot be
 * started is reported by std::system_error. Children that outlive a spawnProcess call must be
 * killed and reaped by the test, unless a ChildExitWatch reaps them.
 */
#include "orvel/processes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <system_error>

#include "FileText.h"
#include "TempFolder.h"
#include "WaitFor.h"

using orvel::test::fileText;

namespace orvel {
namespace {
namespace fs = std::filesystem;

// Two copies of one program under different folders: same name, different paths.
class ProcessMatchTest : public ::testing::Test {
 protected:
  // Real copies, because a process started through a symbolic link runs the link's target and both
  // would then share one path.
  void SetUp() override {
    for (const char* copy : {"a", "b"}) {
      fs::create_directories(folder_.path() / copy);
      fs::copy_file("/bin/sleep", folder_.path() / copy / "sleep");
      // The first five members of a request are, in order, program, arguments, environment,
      // account to run as and working folder. pids_[0] is therefore the copy in "a" and pids_[1]
      // the one in "b".
      pids_.push_back(spawnProcess({folder_.path() / copy / "sleep", {"60"}, {}, {}, {}}));
    }
  }
  // Without this the children would sleep on for a minute, and once ended stay as zombies until
  // reaped.
  void TearDown() override {
    for (pid_t pid : pids_) {
      kill(pid, SIGKILL);
      waitForExit(pid);
    }
  }
  orvel::test::TempFolder folder_{"orvel-system"};
  std::vector<pid_t> pids_;
};

TEST_F(ProcessMatchTest, MatchesByPathNotByName) {
  const auto found = findProcesses(folder_.path() / "a" / "sleep");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pid, pids_[0]);
  EXPECT_EQ(found[0].name, "sleep");
  EXPECT_EQ(found[0].uid, getuid());
  // The same place through a different spelling still matches.
  EXPECT_EQ(findProcesses(folder_.path() / "b" / ".." / "a" / "sleep").size(), 1u);
}

TEST_F(ProcessMatchTest, MatchesByUidAndSurvivesReplacedExecutable) {
  EXPECT_EQ(findProcesses(folder_.path() / "b" / "sleep", getuid()).size(), 1u);
  EXPECT_TRUE(findProcesses(folder_.path() / "b" / "sleep", getuid() + 1).empty());
  // The process runs on without its file. Linux then shows its exe link in /proc with " (deleted)"
  // at the end, yet the process must still be found by the path it was started from.
  fs::remove(folder_.path() / "b" / "sleep");
  const auto found = findProcesses(folder_.path() / "b" / "sleep");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pid, pids_[1]);
  EXPECT_TRUE(findProcesses(folder_.path() / "c" / "sleep").empty());
}

TEST(SpawnTest, ChildGetsExactlyItsArgumentsAndEnvironment) {
  orvel::test::TempFolder folder("orvel-system");
  const auto out = folder.path() / "out";
  // With sh -c, the first argument after the script becomes $0, so "sh" fills that place, the text
  // is $1 and the output path $2. The text holds a semicolon and a blank but arrives as one
  // argument, never parsed as script. HOME prints as "unset" because the child gets only the one
  // variable listed, not the caller's environment.
  const SpawnRequest request{
      "/bin/sh",
      {"-c", "printf '%s|%s|%s' \"$1\" \"$PE_NAME\" \"${HOME-unset}\" > \"$2\"; exit 3", "sh",
       "two words; rm -rf /", out.string()},
      {"PE_NAME=cam \"1\""},
      {},
      folder.path()};
  EXPECT_EQ(runProcess(request), 3);
  EXPECT_EQ(fileText(out), "two words; rm -rf /|cam \"1\"|unset");
}

TEST(SpawnTest, SendsTheChildsOutputAndErrorsWhereAsked) {
  orvel::test::TempFolder folder("orvel-system");
  const auto outPath = folder.path() / "out";
  const auto errPath = folder.path() / "err";
  const UniqueFd out(open(outPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  const UniqueFd err(open(errPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(out && err);
  SpawnRequest request{"/bin/sh", {"-c", "echo said; echo wrong >&2"}, {}, {}, {}};
  request.standardOutput = out.get();
  request.standardError = err.get();
  EXPECT_EQ(runProcess(request), 0);
  EXPECT_EQ(fileText(outPath), "said\n");
  EXPECT_EQ(fileText(errPath), "wrong\n");

  // Beyond what this process may open (a number just closed would be taken again by the spawn).
  request.standardOutput = static_cast<int>(sysconf(_SC_OPEN_MAX));
  try {
    spawnProcess(request);
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EBADF);
  }
}

// A standard descriptor named as a source is the caller's own, not the child's after an earlier one
// was replaced: error output sent to descriptor 1 reaches the caller's output, not the child's file.
TEST(SpawnTest, AStandardDescriptorAsASourceIsTheCallersOwn) {
  orvel::test::TempFolder folder("orvel-system");
  const auto callerPath = folder.path() / "caller";
  const auto childPath = folder.path() / "child";
  const UniqueFd callerOut(open(callerPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  const UniqueFd childOut(open(childPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(callerOut && childOut);
  // Text still buffered for the real output would otherwise be written to the caller file once
  // descriptor 1 is replaced.
  std::fflush(stdout);
  // Takes the lowest free number from 3 up, so the saved copy cannot land on a standard
  // descriptor, and marks it close-on-exec to keep it out of the child.
  const UniqueFd savedOut(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  ASSERT_TRUE(savedOut);
  ASSERT_EQ(dup2(callerOut.get(), STDOUT_FILENO), STDOUT_FILENO);
  SpawnRequest request{"/bin/sh", {"-c", "echo said; echo wrong >&2"}, {}, {}, {}};
  request.standardOutput = childOut.get();
  request.standardError = STDOUT_FILENO;
  // The status is only stored here. Descriptor 1 is restored before the expectations, so their
  // messages go to the real output and not into the file being checked.
  const int status = runProcess(request);
  ASSERT_EQ(dup2(savedOut.get(), STDOUT_FILENO), STDOUT_FILENO);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fileText(childPath), "said\n");
  EXPECT_EQ(fileText(callerPath), "wrong\n");
}

// The child reads its input from the given descriptor and keeps exactly the descriptors it is
// given beyond the three standard ones: an open one that is not named is closed in the child.
TEST(SpawnTest, GivesTheChildItsInputAndOnlyTheDescriptorsNamed) {
  orvel::test::TempFolder folder("orvel-system");
  const auto outPath = folder.path() / "out";
  const UniqueFd out(open(outPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  int input[2], kept[2], other[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe(kept), 0);  // not close-on-exec: only the request decides what the child keeps
  ASSERT_EQ(pipe(other), 0);
  const UniqueFd inputRead(input[0]), keptRead(kept[0]), keptWrite(kept[1]), otherRead(other[0]),
      otherWrite(other[1]);
  // Six bytes fit in the pipe's buffer, so the write returns although no reader runs yet.
  ASSERT_EQ(write(input[1], "typed\n", 6), 6);
  close(input[1]);
  const std::string keptFd = std::to_string(keptWrite.get()), otherFd = std::to_string(otherWrite.get());
  // Each step of the script reports on one descriptor through standard output. The write to the
  // unnamed one runs in a subshell, so its failed redirection ends only that subshell, its message
  // goes to /dev/null, and the part after || says that the descriptor was closed.
  SpawnRequest request{"/bin/sh",
                       {"-c", "read line; echo \"$line\"; echo kept >&" + keptFd +
                                  " && echo wrote-kept;"
                                  " (echo other >&" +
                                  otherFd + ") 2>/dev/null || echo other-closed"},
                       {},
                       {},
                       {}};
  request.standardInput = inputRead.get();
  request.standardOutput = out.get();
  request.inheritedDescriptors = {keptWrite.get()};
  EXPECT_EQ(runProcess(request), 0);
  EXPECT_EQ(fileText(outPath), "typed\nwrote-kept\nother-closed\n");
  // Exactly the five bytes of "kept" and its newline are asked for. This process still holds the
  // write end, so a further read would wait and not report the end.
  char said[5] = {};
  EXPECT_EQ(read(keptRead.get(), said, sizeof said), 5);
  EXPECT_EQ(std::string(said, 5), "kept\n");
}

// A child given a few values of its own sees them, not this process's values of the same names.
TEST(OwnEnvironmentWithTest, ReplacesAndRemovesNamesAndKeepsTheRest) {
  setenv("PE_REPLACED", "own", 1);
  setenv("PE_REMOVED", "own", 1);
  setenv("PE_KEPT", "own", 1);
  const auto environment = ownEnvironmentWith({"PE_REPLACED=given", "PE_NEW=new"}, {"PE_REMOVED"});
  // Counts whole entries, because a replaced name must appear once and its old value not at all;
  // with both in the list, which one a program sees would depend on how it searches.
  const auto count = [&](const std::string& entry) {
    return std::count(environment.begin(), environment.end(), entry);
  };
  EXPECT_EQ(count("PE_REPLACED=given"), 1);
  EXPECT_EQ(count("PE_REPLACED=own"), 0);
  EXPECT_EQ(count("PE_NEW=new"), 1);
  EXPECT_EQ(count("PE_REMOVED=own"), 0);
  EXPECT_EQ(count("PE_KEPT=own"), 1);
  // What the child itself reads.
  orvel::test::TempFolder folder("orvel-system");
  const auto out = folder.path() / "out";
  // The path follows the script directly here and so becomes $0. The ${PE_REMOVED-unset} form
  // tells a missing variable from one that is set but empty.
  EXPECT_EQ(
      runProcess({"/bin/sh",
                  {"-c", "printf '%s|%s|%s' \"$PE_REPLACED\" \"${PE_REMOVED-unset}\" \"$PE_KEPT\" > \"$0\"",
                   out.string()},
                  environment,
                  {},
                  {}}),
      0);
  EXPECT_EQ(fileText(out), "given|unset|own");
  for (const char* name : {"PE_REPLACED", "PE_REMOVED", "PE_KEPT"}) unsetenv(name);
}

TEST(ProgramOnPathTest, FindsExecutablesAlongPathAsAShellWould) {
  orvel::test::TempFolder folder("orvel-system");
  const auto first = folder.folder("first"), second = folder.folder("second");
  folder.file("first/tool", "#!/bin/sh\n");  // not executable: passed over
  folder.file("second/tool", "#!/bin/sh\n");
  fs::permissions(second / "tool", fs::perms(0755));
  folder.folder("first/folder-tool");
  // Copied into a string below, since the pointer from getenv need not stay valid after setenv
  // changes PATH.
  const char* saved = getenv("PATH");
  const std::string savedPath = saved ? saved : "";
  setenv("PATH", (first.string() + ":" + second.string()).c_str(), 1);
  // "tool" is found in the second folder because the file in the first has no execute bit.
  // "folder-tool" is passed over although a folder usually has such bits: only a file counts.
  const struct {
    const char* name;
    std::optional<fs::path> found;
  } cases[] = {
      {"tool", second / "tool"},
      {"folder-tool", std::nullopt},
      {"missing", std::nullopt},
      {"second/tool", fs::path("second/tool")},  // a name with '/' is a path, never looked up
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(programOnPath(c.name), c.found) << c.name;
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(programOnPath("sh").value_or("").filename(), "sh");
}

// A missing program or working folder throws in the caller, so it cannot be mistaken for a program
// that ran and failed. The shell that ends itself by SIGTERM, number 15, gives 128 + 15 = 143.
TEST(SpawnTest, ReportsFailuresAndSignals) {
  try {
    spawnProcess({"/no/such/program", {}, {}, {}, {}});
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
  }
  EXPECT_THROW(spawnProcess({"/bin/true", {}, {}, {}, "/no/such/folder"}), std::system_error);
  EXPECT_EQ(runProcess({"/bin/sh", {"-c", "kill -TERM $$"}, {}, {}, {}}), 128 + SIGTERM);
}

TEST(SpawnTest, StartsANewSessionOnlyWhenAsked) {
  orvel::test::TempFolder folder("orvel-system");
  const auto out = folder.path() / "ids";
  for (bool newSession : {false, true}) {
    // The stat line starts with pid, name, state, parent, process group and session. As "set" puts
    // the output path in $1 ahead of them, the session is $7, and $$ is the shell's own pid.
    SpawnRequest request{"/bin/sh",
                         {"-c", "set -- \"$0\" $(cat /proc/$$/stat); echo $$ $7 > \"$1\"", out.string()},
                         {},
                         {},
                         {}};
    request.newSession = newSession;
    ASSERT_EQ(runProcess(request), 0);
    std::istringstream ids(fileText(out));
    pid_t pid = 0, session = 0;
    ids >> pid >> session;
    // A process that leads a new session has its own pid as session number; otherwise it shares
    // the session of this test.
    EXPECT_EQ(session == pid, newSession) << fileText(out);
    EXPECT_EQ(session == getsid(0), !newSession) << fileText(out);
  }
}

// A helper that a test process starts goes with that process, however it ends.
TEST(SpawnTest, AChildThatEndsWithItsStarterGoesWhenTheStarterIsKilled) {
  // Carries the grandchild's pid from the forked starter to the test, which is not its parent and
  // has no other way to learn it.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t starter = fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    // Sent as -1 when the spawn throws, so the test's read still completes and the check for a
    // positive pid fails, instead of both sides waiting.
    pid_t child = -1;
    try {
      SpawnRequest request{"/bin/sleep", {"60"}, {}, {}, {}};
      request.endsWithStarter = true;
      child = spawnProcess(request);
    } catch (...) {
    }
    (void)!write(pipeFds[1], &child, sizeof child);
    pause();  // until the test kills it
    _exit(0);
  }
  // With its own write end closed, the read below sees the end if the starter dies before writing,
  // and does not wait for ever.
  close(pipeFds[1]);
  pid_t child = -1;
  ASSERT_EQ(read(pipeFds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  close(pipeFds[0]);
  ASSERT_GT(child, 0);
  // Its exec has closed the report pipe, but the new program's arguments show a moment later.
  EXPECT_TRUE(waitFor([&] {
    return fileText("/proc/" + std::to_string(child) + "/cmdline").find("sleep") != std::string::npos;
  }));
  kill(starter, SIGKILL);
  waitForExit(starter);
  // Gone, or a zombie of whichever process adopted it.
  EXPECT_TRUE(waitFor([&] {
    const std::string stat = fileText("/proc/" + std::to_string(child) + "/stat");
    // The program name stands in brackets and may itself hold blanks or brackets, so the search is
    // for the last one. In "123 (sleep) Z 1" the state letter is two places after it.
    const auto state = stat.rfind(')');
    return stat.empty() || (state != std::string::npos && stat.substr(state + 2, 1) == "Z");
  }));
}

TEST(ChildExitWatchTest, HearsTheEndOnTheLoopAndReapsTheChild) {
  RunLoop loop;
  std::optional<int> status;
  const pid_t child = spawnProcess({"/bin/sh", {"-c", "exit 7"}, {}, {}, {}});
  ChildExitWatch watch(loop, child, [&](int ended) { status = ended; });
  // The handler runs from the loop, so the status arrives only while it is run. The time limit
  // turns a lost event into a failure rather than a hang.
  ASSERT_TRUE(loop.runUntil([&] { return status.has_value(); }, std::chrono::seconds(30)));
  EXPECT_EQ(*status, 7);
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);  // already reaped
  EXPECT_EQ(errno, ECHILD);
  // The child has been reaped and its pid no longer names a child, so a new watch must refuse it
  // at construction.
  EXPECT_THROW(ChildExitWatch(loop, child, [](int) {}), std::system_error);
}

TEST(ChildExitWatchTest, AWatchGoneFirstLeavesTheChildToItsOwner) {
  RunLoop loop;
  bool heard = false;
  const pid_t child = spawnProcess({"/bin/sleep", {"60"}, {}, {}, {}});
  {
    // Ended at the closing brace while the child still runs: it neither reports the end nor
    // collects the status, which waitForExit can then fetch as 128 + 9 = 137.
    ChildExitWatch watch(loop, child, [&](int) { heard = true; });
  }
  kill(child, SIGKILL);
  EXPECT_EQ(waitForExit(child), 128 + SIGKILL);
  // Gives a leftover registration on the loop a chance to call the handler before checking that
  // none did.
  loop.runOnce(std::chrono::milliseconds(50));
  EXPECT_FALSE(heard);
}

TEST(SpawnTest, RunsAsAnotherUserWithTheirGroups) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const auto nobody = userAccountByName("nobody");
  ASSERT_TRUE(nobody);
  orvel::test::TempFolder folder("orvel-system");
  // The folder was made by root, and the shell running as nobody has to create its output file
  // there.
  chmod(folder.path().c_str(), 0777);
  const auto out = folder.path() / "id";
  EXPECT_EQ(
      runProcess(
          {"/bin/sh", {"-c", "echo $(id -u) $(id -g) $(id -G) > \"$0\"", out.string()}, {}, nobody, {}}),
      0);
  std::string expected = std::to_string(nobody->uid) + " " + std::to_string(nobody->gid);
  // id -G lists the primary and supplementary groups, so groups kept from root would show as extra
  // numbers, and the order has to agree too.
  for (gid_t group : groupsOfUser(*nobody)) expected += " " + std::to_string(group);
  EXPECT_EQ(fileText(out), expected + "\n");
}

}  // namespace
}  // namespace orvel
