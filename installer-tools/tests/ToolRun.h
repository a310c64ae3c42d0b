// Runs one staged installer tool as a golden case does: its standard output, standard error and
// exit status, for a command line, environment, working folder and file-system view.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "orvel/processes.h"
#include "orvel/unique_fd.h"

namespace insttools::test {

struct ToolRun {
    std::filesystem::path program = {};  // as the tool is started (relative to workingFolder or absolute)
    std::vector<std::string> arguments = {};
    std::vector<std::string> environment = {};  // settings over this process's environment
    std::filesystem::path workingFolder = {};
    // Folders bound over system places in a mount namespace of the run's own (root only): the
    // tool sees a private /tmp without the test touching the machine's.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> binds = {};
    std::optional<orvel::UserAccount> user = {};
    // The audit login uid the run gets (root only), as a login would have set it.
    std::optional<uid_t> loginUid = {};
};

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
    bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "{status " << o.status << ", out \"" << o.out << "\", err \"" << o.err << "\"}";
}

namespace detail {
inline std::string readBack(int fd) {
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(got));
    return text;
}
}  // namespace detail

inline Outcome run(const ToolRun& run) {
    const orvel::UniqueFd out(::memfd_create("out", MFD_CLOEXEC));
    const orvel::UniqueFd err(::memfd_create("err", MFD_CLOEXEC));
    orvel::SpawnRequest request;
    request.program = run.program;
    request.arguments = run.arguments;
    if (!run.binds.empty() || run.loginUid) {
        // sh mounts the binds and sets the login uid, then becomes the tool (whose argv[0] stays
        // the path it is started by).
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
    request.environment = orvel::ownEnvironmentWith(run.environment, {"ORVEL_LOG"});
    request.workingFolder = run.workingFolder;
    request.standardOutput = out.get();
    request.standardError = err.get();
    request.user = run.user;
    request.endsWithStarter = true;
    Outcome outcome;
    try {
        outcome.status = orvel::runProcess(request);
    } catch (const std::exception& e) {
        outcome.err = e.what();
        return outcome;
    }
    outcome.out = detail::readBack(out.get());
    outcome.err = detail::readBack(err.get());
    return outcome;
}

// The staged tool.
inline std::filesystem::path stagedTool(const std::string& name) {
    return std::filesystem::path(ORVEL_STAGE_DIR) / "lib/orvel/InstallerTools" / name;
}

}  // namespace insttools::test
