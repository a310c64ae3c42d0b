// Sweeptor's entry: decides the mode, starts itself again as root through pkexec when its bundle
// asks for it (handing the user's language over), and runs the uninstallation.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <Borrin/SecurityX.h>
#include <orvel/bundle.h>
#include <orvel/paths.h>
#include <orvel/processes.h>

#include "LaunchOptions.h"
#include "LocaleHandOver.h"
#include "NoInterfaceRun.h"
#include "SystemProcesses.h"

namespace {

// pkexec's own exit statuses, which the first instance passes on.
constexpr int kPkexecNotAuthorized = 127;
constexpr int kPkexecDismissed = 126;

int RelaunchAsRoot(const sweeptor::LaunchOptions& options, const sweeptor::SweeptorSettings& settings) {
    const auto folders = orvel::paths::accountFolders(geteuid());
    const auto localization = sweeptor::LocalizationFor(orvel::preferredLanguages(), settings.localizations);
    if (!folders || !localization || !sweeptor::WriteLocaleHandOver(folders->runtime.string(), *localization)) {
        std::fprintf(stderr, "<!> failed to create locale files\n");
    }
    const std::vector<std::string> arguments = sweeptor::RelaunchVector(orvel::ownExecutable().string(), options);
    std::vector<const char*> vector;
    for (const std::string& argument : arguments) vector.push_back(argument.c_str());
    vector.push_back(nullptr);
    std::int32_t status = 0;
    const borrin::OSStatus result =
        borrin::AuthorizationExecuteAndWait(nullptr, std::int32_t(arguments.size()), vector.data(), &status);
    if (result == borrin::errAuthorizationCanceled) return kPkexecDismissed;
    if (result == borrin::errAuthorizationDenied) return kPkexecNotAuthorized;
    return result == borrin::errAuthorizationSuccess ? status : sweeptor::kRunFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::string reason;
    const auto options = sweeptor::ParseLaunch(std::vector<std::string>(argv, argv + argc), std::getenv("Mode_NoUI"), &reason);
    const auto bundle = orvel::bundleOfExecutable(orvel::ownExecutable());
    if (!options || !bundle) {
        std::fprintf(stderr, "Sweeptor: %s\n", options ? "not inside its bundle" : reason.c_str());
        return sweeptor::kRunFailed;
    }
    const sweeptor::SweeptorSettings settings = sweeptor::LoadSettings(*bundle);
    if (!options->noUI) {
        std::fprintf(stderr, "Sweeptor: the window is not part of this build; start it with Mode_NoUI=YES\n");
        return sweeptor::kRunFailed;
    }
    if (settings.needAuthorization && geteuid() != 0) return RelaunchAsRoot(*options, settings);

    std::optional<std::string> localization;
    if (const auto user = sweeptor::InvokingUser(std::getenv("PKEXEC_UID"))) {
        if (const auto folders = orvel::paths::accountFolders(*user)) {
            localization = sweeptor::ReadLocaleHandOver(folders->runtime.string(), *user, settings.localizations);
        }
    }
    const sweeptor::Texts texts(*bundle, localization);
    std::fprintf(stderr, "%s\n", texts("NO_UI_MODE").c_str());

    const std::string stopper = (orvel::ownExecutable().parent_path() / "stopd4").string();
    const sweeptor::NoInterfaceRun run{settings, sweeptor::SystemProcessOperations(stopper), sweeptor::AskOnTerminal,
                                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }};
    return run.run(*options);
}
