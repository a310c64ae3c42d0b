// Runs the staged camera simulator on a free loopback port.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Starts a child program, learns its port from the first line of its standard output, and ends it
// with the object. The constructor does the waiting, so port() and devicePath() can be used once
// it returns; port 0 means that no port was learned.
extern char** environ;

inline std::string simulatorProgram() { return ORVEL_STAGE_DIR "/bin/ptpip-camera-sim"; }
inline bool haveSimulator() { return std::filesystem::exists(simulatorProgram()); }

class SimulatorProcess {
public:
    explicit SimulatorProcess(std::vector<std::string> args) {
        args.insert(args.begin(), {simulatorProgram(), "--listen", "127.0.0.1:0"});
        std::vector<char*> argv;
        // These pointers lead into args, which must stay unchanged until the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, read meets end of file once the child is gone,
        // instead of waiting out the poll.
        close(out[1]);
        // The simulator prints the port it took, alone on a line.
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 20000) == 1 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        port_ = uint16_t(std::atoi(line.c_str()));
    }
    ~SimulatorProcess() {
        // A pid of -1 would make kill signal every process it may reach.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    uint16_t port() const { return port_; }
    std::string devicePath(const std::string& guid) const {
        return "ptpip://127.0.0.1:" + std::to_string(port_) + "/" + guid;
    }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};
