// Runs a program to its end, without a shell, for tests that use outside tools as judges.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace orvel::test {

// Starts argv[0] (a path, not searched for) with standard input and error on /dev/null and
// standard output on `outputFd` (-1: /dev/null); the child's pid, or -1.
inline pid_t startProgram(std::vector<std::string> argv, int outputFd = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(outputFd >= 0 ? outputFd : null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

// The program's exit status (-1 when it did not exit); its standard output goes to *output
// when asked for.
inline int runProgram(std::vector<std::string> argv, std::string* output = nullptr) {
    int out[2] = {-1, -1};
    if (output && ::pipe2(out, O_CLOEXEC) != 0) return -1;
    const pid_t pid = startProgram(std::move(argv), out[1]);
    if (output) {
        ::close(out[1]);
        char chunk[4096];
        for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) output->append(chunk, size_t(n));
        ::close(out[0]);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orvel::test
