// Runs a program to its end, without a shell: for tests that use outside tools as judges, and for
// golden cases that catch a program's output and error output whole.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "orvel/processes.h"
#include "orvel/unique_fd.h"
#include "orvel/users.h"

namespace orvel::test {

// What becomes of a program's error output.
enum class ErrorOutput { Discarded, WithOutput };

// Starts argv[0] (a path, or a name looked up along PATH) with its standard output on `outputFd`
// (-1: /dev/null) and its error output on /dev/null or with its standard output; it ends with the
// test at the latest. The child's pid, or -1.
inline pid_t startProgram(std::vector<std::string> argv, int outputFd = -1,
                          ErrorOutput errors = ErrorOutput::Discarded) {
    if (argv.empty()) return -1;
    const auto program = programOnPath(argv.front());
    if (!program) return -1;
    const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    SpawnRequest request;
    request.program = *program;
    request.arguments.assign(argv.begin() + 1, argv.end());
    request.environment = ownEnvironment();
    request.standardOutput = outputFd >= 0 ? outputFd : null.get();
    request.standardError = errors == ErrorOutput::WithOutput ? request.standardOutput : null.get();
    request.endsWithStarter = true;
    try {
        return spawnProcess(request);
    } catch (const std::system_error&) {
        return -1;
    }
}

// The program's exit status (-1 when it could not start or did not exit); its standard output
// (and its error output, when asked for) goes to *output when asked for.
inline int runProgram(std::vector<std::string> argv, std::string* output = nullptr,
                      ErrorOutput errors = ErrorOutput::Discarded) {
    int out[2] = {-1, -1};
    if (output && ::pipe2(out, O_CLOEXEC) != 0) return -1;
    const pid_t pid = startProgram(std::move(argv), out[1], errors);
    if (output) {
        ::close(out[1]);
        char chunk[4096];
        for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) output->append(chunk, size_t(n));
        ::close(out[0]);
    }
    if (pid < 0) return -1;
    const int status = waitForExit(pid);
    return status < 128 ? status : -1;
}

// The program's output and error output together, whatever its status.
inline std::string outputOf(std::vector<std::string> argv) {
    std::string out;
    runProgram(std::move(argv), &out, ErrorOutput::WithOutput);
    return out;
}

// Whether private namespaces of these kinds (unshare's flags, such as "-n" and "-m") may be made
// here: tests that need one skip where they may not.
inline bool mayUnshare(std::vector<std::string> kinds) {
    kinds.insert(kinds.begin(), "unshare");
    for (const char* rest : {"--propagation", "private", "true"}) kinds.push_back(rest);
    return runProgram(std::move(kinds)) == 0;
}

// A program run to its end with its output and error output each caught whole: for golden cases
// (command line, environment, working folder and file-system view to output, errors and status).
struct CapturedRun {
    std::filesystem::path program = {};  // as it is started (relative to workingFolder, or absolute)
    std::vector<std::string> arguments = {};
    std::vector<std::string> environment = {};  // settings over this process's (ORVEL_LOG removed)
    std::filesystem::path workingFolder = {};
    // Folders bound over system places in a mount namespace of the run's own (root only): the
    // program sees a private /tmp without the test touching the machine's.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> binds = {};
    std::optional<UserAccount> user = {};
    // The audit login uid the run gets (root only), as a login would have set it.
    std::optional<uid_t> loginUid = {};
};

struct Captured {
    std::string out;
    std::string err;
    int status = -1;
    bool operator==(const Captured&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Captured& c) {
    return os << "{status " << c.status << ", out \"" << c.out << "\", err \"" << c.err << "\"}";
}

inline Captured runCaptured(const CapturedRun& run) {
    auto readBack = [](int fd) {
        std::string text;
        ::lseek(fd, 0, SEEK_SET);
        char chunk[4096];
        for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(got));
        return text;
    };
    const UniqueFd out(::memfd_create("out", MFD_CLOEXEC));
    const UniqueFd err(::memfd_create("err", MFD_CLOEXEC));
    SpawnRequest request;
    request.program = run.program;
    request.arguments = run.arguments;
    if (!run.binds.empty() || run.loginUid) {
        // sh mounts the binds and sets the login uid, then becomes the program (whose argv[0]
        // stays the path it is started by).
        std::string script;
        if (run.loginUid)
            script += "echo " + std::to_string(*run.loginUid) + " >/proc/self/loginuid || exit 98; ";
        for (size_t i = 0; i < run.binds.size(); ++i)
            script += "mount --bind \"$" + std::to_string(2 * i + 1) + "\" \"$" + std::to_string(2 * i + 2) +
                      "\" || exit 99; ";
        script += "shift " + std::to_string(2 * run.binds.size()) + "; exec \"$@\"";
        request.program = "/bin/sh";
        request.arguments = {"-c", script, "sh"};
        if (!run.binds.empty()) {
            request.program = "/usr/bin/unshare";
            request.arguments.insert(request.arguments.begin(),
                                     {"-m", "--propagation", "private", "/bin/sh"});
        }
        for (const auto& [from, to] : run.binds) {
            request.arguments.push_back(from.string());
            request.arguments.push_back(to.string());
        }
        request.arguments.push_back(run.program.string());
        request.arguments.insert(request.arguments.end(), run.arguments.begin(), run.arguments.end());
    }
    request.environment = ownEnvironmentWith(run.environment, {"ORVEL_LOG"});
    request.workingFolder = run.workingFolder;
    request.standardOutput = out.get();
    request.standardError = err.get();
    request.user = run.user;
    request.endsWithStarter = true;
    Captured captured;
    try {
        captured.status = runProcess(request);
    } catch (const std::exception& e) {
        captured.err = e.what();
        return captured;
    }
    captured.out = readBack(out.get());
    captured.err = readBack(err.get());
    return captured;
}

}  // namespace orvel::test
