// A process number that names no running process: what the files of a killed process carry.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace orvel::test {

// A fixed number such as 4242 may belong to a live process on a busy machine; the number of a
// child that has just ended and been reaped does not (until the kernel hands it out again).
inline pid_t endedProcess() {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

}  // namespace orvel::test
