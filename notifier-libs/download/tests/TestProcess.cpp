/*
 * Starts a child program with its standard output on a pipe and makes sure it does not outlive the
 * object. The constructor either leaves a running child and an open read end or throws. After
 * that, readLine() cuts the output into lines, while wait() polls for the exit and notes when the
 * child has been collected. The destructor relies on that note to decide whether there is still a
 * process to end.
 */
#include "TestProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>
#include <thread>

#include "orvel/processes.h"
#include "orvel/unique_fd.h"

namespace kondra::test {

TestProcess::TestProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment,
                         const std::vector<int>& keepFds) {
    if (argv.empty()) throw std::runtime_error("no program");
    const auto program = orvel::programOnPath(argv.front());
    if (!program) throw std::runtime_error("no program " + argv.front());
    orvel::SpawnRequest request;
    request.program = *program;
    request.arguments.assign(argv.begin() + 1, argv.end());
    std::vector<std::string> settings;
    for (const auto& [name, value] : environment) settings.push_back(name + "=" + value);
    request.environment = orvel::ownEnvironmentWith(settings);
    request.inheritedDescriptors = keepFds;
    request.endsWithStarter = true;  // gone with a killed test, not left serving
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    // Closes our copy of the write end when the constructor is left. If it stayed open, reading
    // would never see the end of the output after the child exits.
    const orvel::UniqueFd childOutput(pipe[1]);
    request.standardOutput = pipe[1];
    m_output = pipe[0];
    // A constructor that throws gets no destructor call, so the read end has to be closed by hand
    // here.
    try {
        m_pid = orvel::spawnProcess(request);
    } catch (const std::system_error& error) {
        ::close(m_output);
        throw std::runtime_error(std::string("no process: ") + error.what());
    }
}

TestProcess::~TestProcess() {
    // Once the child has been collected its id may belong to some other process, so it must not be
    // signalled.
    if (!m_reaped) {
        ::kill(m_pid, SIGTERM);
        if (!wait(std::chrono::seconds(10))) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ::close(m_output);
}

std::optional<std::string> TestProcess::readLine(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // One read may bring several lines or part of one. After "a\nb" this returns "a" and keeps
        // "b" until its newline arrives.
        if (const std::size_t newline = m_buffer.find('\n'); newline != std::string::npos) {
            std::string line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{m_output, POLLIN, 0};
        // A timeout and an interrupted poll both go round again, and the deadline check above
        // decides whether to give up.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char bytes[4096];
        const ssize_t n = ::read(m_output, bytes, sizeof bytes);
        if (n <= 0) return std::nullopt;
        m_buffer.append(bytes, static_cast<std::size_t>(n));
    }
}

void TestProcess::kill(int signal) { ::kill(m_pid, signal); }

std::optional<int> TestProcess::wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_reaped = true;
            // A child ended by a signal has no exit status, so the result is empty although it has
            // been collected.
            return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
        }
        if (done < 0 || std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace kondra::test
