// A CUPS scheduler of the test's own: configuration, spool, logs and socket in a temporary
// folder, queues made with lpadmin. While it lives, CUPS_SERVER names its socket, so libcups in
// the test process, lpstat and lpadmin all talk to it and never to the machine's own.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FileText.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"

namespace orvel::test {

class PrivateCupsd {
public:
    // cupsd needs root to start; it runs its helpers as the user lp, as a system scheduler does.
    static bool canRun() { return ::geteuid() == 0; }

    PrivateCupsd() {
        for (const char* folder : {"spool/tmp", "cache", "state", "log"}) folder_.folder(folder);
        const auto root = folder_.path().string();
        folder_.file("cupsd.conf", "Listen " + socket().string() +
                                       "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                       "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n");
        folder_.file("cups-files.conf", "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " +
                                            root + "/spool/tmp\nCacheDir " + root + "/cache\nStateDir " +
                                            root + "/state\nErrorLog " + root + "/log/error_log\nAccessLog " +
                                            root + "/log/access_log\nPageLog " + root +
                                            "/log/page_log\nPrintcap " + root +
                                            "/printcap\nFileDevice Yes\nUser lp\nGroup lp\n"
                                            "SystemGroup root\n");
        pid_ = startProgram(
            {"/usr/sbin/cupsd", "-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
        const char* before = ::getenv("CUPS_SERVER");
        if (before) previousServer_ = before;
        ::setenv("CUPS_SERVER", socket().c_str(), 1);
        running_ = pid_ > 0 && waitFor([&] { return accepts(); });
    }
    ~PrivateCupsd() {
        if (previousServer_)
            ::setenv("CUPS_SERVER", previousServer_->c_str(), 1);
        else
            ::unsetenv("CUPS_SERVER");
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            waitForExit(pid_);
        }
    }
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    bool running() const { return running_; }
    std::filesystem::path socket() const { return folder_.path() / "cups.sock"; }
    // The scheduler's log, for a failure's message.
    std::string log() const { return fileText(folder_.path() / "log/error_log"); }

    // A queue that prints to nowhere; an empty description leaves the queue without one.
    bool addQueue(const std::string& name, const std::string& description) {
        return runProgram({"/usr/sbin/lpadmin", "-h", socket().string(), "-p", name, "-E", "-v",
                           "file:///dev/null", "-D", description}) == 0;
    }
    // What `lpstat -e` lists, one destination a line.
    std::vector<std::string> lpstatDestinations() const {
        std::string out;
        if (runProgram({"/usr/bin/lpstat", "-h", socket().string(), "-e"}, &out) != 0) return {};
        std::vector<std::string> lines;
        for (size_t start = 0, end; start < out.size(); start = end + 1) {
            end = out.find('\n', start);
            if (end == std::string::npos) end = out.size();
            if (end > start) lines.push_back(out.substr(start, end - start));
        }
        return lines;
    }

private:
    bool accepts() const {
        const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
        return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    TempFolder folder_{"orvel-cupsd"};
    pid_t pid_ = -1;
    bool running_ = false;
    std::optional<std::string> previousServer_;
};

}  // namespace orvel::test
