// Runs a program to its end, without a shell, for tests that use outside tools as judges.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "orvel/processes.h"
#include "orvel/unique_fd.h"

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

}  // namespace orvel::test
