// The guard's run over the running applications.
#include "SoloGuard.h"

#include <algorithm>

#include "Activation.h"
#include "InstallerTools/RunningApplications.h"
#include "OtherInstaller.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/users.h"

namespace sologuard {

std::vector<std::string> ignoreList(const std::vector<std::string>& arguments,
                                    const std::filesystem::path& currentFolder) {
    std::vector<std::string> list;
    // The search begins after the tool's own path; min keeps the start within range when the
    // vector is empty.
    const auto first = std::find(arguments.begin() + std::min<size_t>(1, arguments.size()), arguments.end(),
                                 std::string("-IgnorePath"));
    for (auto argument = first; argument != arguments.end(); ++argument) {
        // A repeated option is dropped rather than taken as a path: "-IgnorePath /a -IgnorePath
        // /b" gives "/a" and "/b".
        if (*argument == "-IgnorePath") continue;
        const std::filesystem::path path(*argument);
        list.push_back(
            orvel::paths::standardizedPath(path.is_absolute() ? path : currentFolder / path).string());
    }
    return list;
}

bool isSessionApplication(const insttools::RunningApplication& application,
                          std::optional<uid_t> sessionUser) {
    // Without a login user only root's processes pass this half of the test; the executable's
    // owner must be root in either case.
    const bool sessions = application.uid == 0 || (sessionUser && application.uid == *sessionUser);
    return sessions && application.executableOwner == uid_t(0);
}

int run(const std::vector<std::string>& arguments, const std::filesystem::path& currentFolder) {
    const auto ignored = ignoreList(arguments, currentFolder);
    const auto user = orvel::loginUser();
    const std::optional<uid_t> sessionUser = user ? std::optional<uid_t>(user->uid) : std::nullopt;
    for (const auto& application : insttools::runningApplications()) {
        if (!isSessionApplication(application, sessionUser)) continue;
        const std::string path = application.bundlePath.string();
        // Ignored paths are sorted out before the installer tests, so their bundles are not looked
        // into. The search then goes on, and another installer running beside an ignored one is
        // still found.
        if (std::any_of(ignored.begin(), ignored.end(),
                        [&](const std::string& each) { return isEqualFilePath(each, path); }))
            continue;
        if (!isTallowinApp(application) && !isVISEInstaller(application)) continue;
        orvel::logFormatted(orvel::LogLevel::Warning,
                            "<!> The other installer(%s) is running. Please open me after quit that.",
                            path.c_str());
        // The result is dropped on purpose of the exit status: without a display or a window to
        // raise, the run still answers that another installer runs.
        activateFrontWindowOf(application.pid);
        return kExitOtherInstallerRuns;
    }
    return kExitNoOtherInstaller;
}

}  // namespace sologuard
