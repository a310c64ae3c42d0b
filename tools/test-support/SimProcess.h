// Runs the staged ptpip-camera-sim on a free loopback port, for the tests and
// benchmarks of every area that talk to a camera.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "WaitFor.h"

inline std::string simulatorPath() { return std::string(ORVEL_STAGE_DIR) + "/bin/ptpip-camera-sim"; }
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
    // runs the rest of its arguments) goes before the program.
    explicit SimProcess(const std::vector<std::string>& args, const std::vector<std::string>& launcher = {}) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<std::string> all = launcher;
            all.insert(all.end(), {simulatorPath(), "--listen", "127.0.0.1:0"});
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = out[0];  // kept open, so that the simulator can always write
        port_ = readPort(output_);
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
