// Sweeptor's entry: decides the mode, starts itself again as root through pkexec when its bundle
// asks for it (handing the user's language over), and runs the uninstallation.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <Borrin/SecurityX.h>
#include <orvel/bundle.h>
#include <orvel/local_messages.h>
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

constexpr const char* kServiceName = "Sweeptor";
constexpr const char* kOpenFileMessage = "openFile";

// Hands the module to a run under way, which refuses it; true when there is such a run. A run that
// cannot be told (it serves another user) counts as under way too.
bool RunUnderWay(uid_t runner, const std::optional<std::string>& module) {
    try {
        orvel::sendLocalRequest(orvel::localMessageAddress(kServiceName, runner),
                                {kOpenFileMessage, module.value_or("")}, std::chrono::seconds(5));
        return true;
    } catch (const orvel::LocalMessageError& error) {
        return error.kind() != orvel::LocalMessageError::Kind::NotListening;
    } catch (const std::exception&) {
        return true;
    }
}

void ReportUnderWay(const sweeptor::Texts& texts, const std::string& module) {
    std::fprintf(stderr, "[%s] %s\n%s\n", texts("UNINSTALLING_TITLE").c_str(),
                 texts("UNINSTALLING_MESSAGE").c_str(), module.c_str());
}

int RelaunchAsRoot(const sweeptor::LaunchOptions& options, const sweeptor::SweeptorSettings& settings) {
    const auto folders = orvel::paths::accountFolders(geteuid());
    const auto localization = sweeptor::LocalizationFor(orvel::preferredLanguages(), settings.localizations);
    if (!folders || !localization ||
        !sweeptor::WriteLocaleHandOver(folders->runtime.string(), *localization)) {
        std::fprintf(stderr, "<!> failed to create locale files\n");
    }
    const std::vector<std::string> arguments =
        sweeptor::RelaunchVector(orvel::ownExecutable().string(), options);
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
    const auto options =
        sweeptor::ParseLaunch(std::vector<std::string>(argv, argv + argc), std::getenv("Mode_NoUI"), &reason);
    const auto bundle = orvel::bundleOfExecutable(orvel::ownExecutable());
    if (!options || !bundle) {
        std::fprintf(stderr, "Sweeptor: %s\n", options ? "not inside its bundle" : reason.c_str());
        return sweeptor::kRunFailed;
    }
    if (const auto root = sweeptor::RootFolderOf(*bundle)) orvel::paths::setRoot(*root);
    const sweeptor::SweeptorSettings settings = sweeptor::LoadSettings(*bundle);
    if (!options->noUI) {
        std::fprintf(stderr, "Sweeptor: the window is not part of this build; start it with Mode_NoUI=YES\n");
        return sweeptor::kRunFailed;
    }
    if (settings.needAuthorization && geteuid() != 0) {
        if (RunUnderWay(0, options->chosenModule)) {
            ReportUnderWay(sweeptor::Texts(*bundle, std::nullopt), options->chosenModule.value_or(""));
            return sweeptor::kRunFailed;
        }
        return RelaunchAsRoot(*options, settings);
    }

    std::optional<std::string> localization;
    if (const auto user = sweeptor::InvokingUser(std::getenv("PKEXEC_UID"))) {
        if (const auto folders = orvel::paths::accountFolders(*user)) {
            localization =
                sweeptor::ReadLocaleHandOver(folders->runtime.string(), *user, settings.localizations);
        }
    }
    const sweeptor::Texts texts(*bundle, localization);
    std::fprintf(stderr, "%s\n", texts("NO_UI_MODE").c_str());

    // One run at a time: a second start hands its module to this one, which refuses it.
    orvel::RunLoop& loop = orvel::RunLoop::main();
    std::unique_ptr<orvel::LocalMessageServer> service;
    try {
        service = std::make_unique<orvel::LocalMessageServer>(
            loop, orvel::localMessageAddress(kServiceName, geteuid()),
            orvel::LocalMessageServer::Handlers{
                [&texts](const orvel::LocalMessage& message, const orvel::PeerCredentials&) {
                    ReportUnderWay(texts, message.body);
                    return std::string("refused");
                },
                nullptr});
    } catch (const std::system_error&) {
        RunUnderWay(geteuid(), options->chosenModule);
        ReportUnderWay(texts, options->chosenModule.value_or(""));
        return sweeptor::kRunFailed;
    }
    const std::string stopper = (orvel::ownExecutable().parent_path() / "stopd4").string();
    const sweeptor::NoInterfaceRun run{settings, sweeptor::SystemProcessOperations(stopper),
                                       sweeptor::AskOnTerminal};
    return run.run(*options, loop);
}
