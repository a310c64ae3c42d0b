// Runs the staged ptpip-camera-sim on a free loopback port, for the tests and
// benchmarks of every area that talk to a camera.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "TestPlaces.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "WaitFor.h"
#include "orvel/processes.h"

inline std::string simulatorPath() { return orvel::test::stageFolder() + "/bin/ptpip-camera-sim"; }
inline bool haveSimulator() { return std::filesystem::exists(simulatorPath()); }

inline std::vector<std::string> readLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class SimProcess {
public:
    // `args` come after "--listen 127.0.0.1:0"; `launcher` (a command that
    // runs the rest of its arguments: a path, or a name looked up along PATH)
    // goes before the program.
    explicit SimProcess(const std::vector<std::string>& args, const std::vector<std::string>& launcher = {}) {
        std::vector<std::string> all = launcher;
        all.insert(all.end(), {simulatorPath(), "--listen", "127.0.0.1:0"});
        all.insert(all.end(), args.begin(), args.end());
        const auto program = orvel::programOnPath(all.front());
        if (!program) return;  // no port: the test sees it
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        orvel::SpawnRequest request;
        request.program = *program;
        request.arguments.assign(all.begin() + 1, all.end());
        request.environment = orvel::ownEnvironment();
        request.standardOutput = out[1];
        request.endsWithStarter = true;  // gone with a killed test, not left serving
        try {
            pid_ = orvel::spawnProcess(request);
        } catch (const std::system_error&) {
            pid_ = -1;  // no port: the test sees it
        }
        ::close(out[1]);
        output_ = out[0];  // kept open, so that the simulator can always write
        if (pid_ > 0) port_ = readPort(output_);
    }
    ~SimProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    uint16_t port() const { return port_; }
    std::string devicePath(const std::string& guid) const {
        return "ptpip://127.0.0.1:" + std::to_string(port_) + "/" + guid;
    }
    // Whether the simulator ended by itself (--once) with `status`.
    bool exitedWith(int& status) {
        if (pid_ <= 0) return false;  // never started
        const bool done = waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
        exited_ = done;
        return done;
    }

private:
    static uint16_t readPort(int fd) {
        std::string text;
        pollfd p{fd, POLLIN, 0};
        char c;
        while (::poll(&p, 1, 20000) == 1 && ::read(fd, &c, 1) == 1 && c != '\n') text += c;
        return uint16_t(std::atoi(text.c_str()));
    }

    pid_t pid_ = -1;
    int output_ = -1;
    uint16_t port_ = 0;
    bool exited_ = false;
};
