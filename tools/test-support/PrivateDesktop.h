// A private X server (Xvfb) with the openbox window manager, for tests of activation and the front
// window: DISPLAY names it while the object lives. The window manager alone, on the display the
// tests already have, for tests that look at that display themselves.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "RunProgram.h"
#include "WaitFor.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"

namespace orvel::test {

// openbox on the display DISPLAY names, managing windows from construction until destruction.
class WindowManager {
public:
    WindowManager() : pid_(startProgram({"openbox"})) {
        EXPECT_GT(pid_, 0) << "no openbox";
        std::string check;
        EXPECT_TRUE(waitFor([&] {
            check.clear();
            runProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &check);
            return check.find("window id") != std::string::npos;
        }));
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        waitForExit(pid_);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    pid_t pid_;
};

class PrivateDesktop {
public:
    PrivateDesktop() {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        UniqueFd readEnd(ready[0]), writeEnd(ready[1]);
        SpawnRequest request;
        request.program = *programOnPath("Xvfb");
        request.arguments = {
            "-displayfd", std::to_string(writeEnd.get()), "-screen", "0", "640x480x24", "-nolisten", "tcp",
            // No autorepeat: a key held while a loaded machine stalls xdotool must not repeat.
            "-r",
            // No reset when the last client leaves: the readiness check's xprop may come and go
            // before openbox connects, whose connection would then fail during the reset.
            "-noreset"};
        request.environment = ownEnvironment();
        request.inheritedDescriptors = {writeEnd.get()};
        request.endsWithStarter = true;
        server_ = spawnProcess(request);
        writeEnd.reset();
        char number[16] = {};
        for (std::size_t got = 0; got < sizeof number - 1;) {
            const ssize_t n = ::read(readEnd.get(), number + got, sizeof number - 1 - got);
            if (n <= 0 || number[got + static_cast<std::size_t>(n) - 1] == '\n') break;
            got += static_cast<std::size_t>(n);
        }
        display_ = ":" + std::to_string(std::atoi(number));
        const char* previous = std::getenv("DISPLAY");
        previous_ = previous ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv("DISPLAY", display_.c_str(), 1);
        // A GTK program on a display with no session bus has one started for its accessibility
        // bridge, and that bus outlives the test: the programs started here go without it.
        ::setenv("NO_AT_BRIDGE", "1", 1);
        manager_.emplace();
    }
    ~PrivateDesktop() {
        manager_.reset();
        ::kill(server_, SIGTERM);
        waitForExit(server_);
        if (previous_) {
            ::setenv("DISPLAY", previous_->c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // The root's active window as xprop reads it ("0x..."), as xprop prints window ids.
    static std::string activeWindow() {
        std::string line;
        runProgram({"xprop", "-root", "_NET_ACTIVE_WINDOW"}, &line);
        const auto hash = line.find("# ");
        return hash == std::string::npos ? line
                                         : line.substr(hash + 2, line.find_first_of(",\n", hash) - hash - 2);
    }

    // A managed window (xmessage's) claiming to belong to `pid`; its id as xdotool prints it.
    static std::string mapWindowOf(const std::string& name, pid_t pid) {
        startProgram({"xmessage", "-name", name, name});
        std::string id;
        runProgram({"xdotool", "search", "--sync", "--classname", name}, &id);
        id = id.substr(0, id.find('\n'));
        runProgram(
            {"xprop", "-id", id, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", std::to_string(pid)});
        return id;
    }

    // A decimal window id in xprop's hexadecimal form.
    static std::string hex(const std::string& decimal) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%lx", std::stoul(decimal));
        return text;
    }

    // True once the window manager lists every one of the windows (decimal ids) as managed.
    static bool manages(std::initializer_list<std::string> windows) {
        std::string clients;
        runProgram({"xprop", "-root", "_NET_CLIENT_LIST"}, &clients);
        for (const auto& window : windows)
            if (clients.find(hex(window)) == std::string::npos) return false;
        return true;
    }

private:
    pid_t server_ = -1;
    std::optional<WindowManager> manager_;
    std::string display_;
    std::optional<std::string> previous_;
};

}  // namespace orvel::test
