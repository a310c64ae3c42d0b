// The runs of one program that a test or bench started below its own root, told apart from the
// same program's other runs (other tests, the user's own) by the root in their command line.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileText.h"
#include "orvel/processes.h"

namespace orvel::test {

// This user's processes running `executable` whose command line holds `root`.
inline std::vector<pid_t> runningBelow(const std::filesystem::path& executable,
                                       const std::filesystem::path& root) {
    std::vector<pid_t> pids;
    for (const auto& process : findProcesses(executable, ::geteuid())) {
        if (fileText("/proc/" + std::to_string(process.pid) + "/cmdline").find(root.string()) !=
            std::string::npos)
            pids.push_back(process.pid);
    }
    return pids;
}

}  // namespace orvel::test
