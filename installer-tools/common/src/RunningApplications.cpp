// Processes from /proc, each taken to its bundle.
#include "InstallerTools/RunningApplications.h"

#include <sys/stat.h>

#include <string>

#include "orvel/bundle.h"
#include "orvel/processes.h"

namespace insttools {

// Each listed process gives one entry, also when its executable belongs to no bundle; the entry
// then just lacks the bundle's values.
std::vector<RunningApplication> runningApplications() {
    std::vector<RunningApplication> applications;
    for (const auto& process : orvel::listProcesses()) {
        RunningApplication application{process.pid, process.uid, std::nullopt, process.executable,
                                       std::nullopt};
        struct stat running {};
        // stat follows the exe link to the file the process really runs, even if its path has
        // since been replaced. When the process has ended or may not be inspected, the owner stays
        // unset.
        if (::stat(("/proc/" + std::to_string(process.pid) + "/exe").c_str(), &running) == 0)
            application.executableOwner = running.st_uid;
        if (const auto bundle = orvel::bundleOfExecutable(process.executable)) {
            application.bundlePath = bundle->path();
            application.identifier = bundle->identifier();
        }
        applications.push_back(std::move(application));
    }
    return applications;
}

}  // namespace insttools
