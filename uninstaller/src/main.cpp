// Sweeptor's entry: decides the mode, starts itself again as root through pkexec when its bundle
// asks for it (handing the user's language and display over), and runs the uninstallation with its
// window or without.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <Borrin/SecurityX.h>
#include <orvel/bundle.h>
#include <orvel/local_messages.h>
#include <orvel/log.h>
#include <orvel/paths.h>
#include <orvel/processes.h>
#include <orvel/ui/application.h>
#include <orvel/ui/gtk/presenter.h>
#include <orvel/ui/gtk/startup.h>

#include "LaunchOptions.h"
#include "LocaleHandOver.h"
#include "MainWindowController.h"
#include "NoInterfaceRun.h"
#include "RunService.h"
#include "SystemProcesses.h"

namespace {

// pkexec's own exit statuses, which the first instance passes on.
constexpr int kPkexecNotAuthorized = 127;
constexpr int kPkexecDismissed = 126;
constexpr int kBadCommandLine = 2;

void ReportUnderWay(const sweeptor::Texts& texts, const std::string& module) {
    std::fprintf(stderr, "[%s] %s\n%s\n", texts("UNINSTALLING_TITLE").c_str(),
                 texts("UNINSTALLING_MESSAGE").c_str(), sweeptor::PrintableText(module).c_str());
}

std::optional<std::string> OwnLocalization(const sweeptor::SweeptorSettings& settings) {
    return sweeptor::LocalizationFor(orvel::preferredLanguages(), settings.localizations);
}

int RelaunchAsRoot(const sweeptor::LaunchOptions& options, const sweeptor::SweeptorSettings& settings) {
    const auto folders = orvel::paths::accountFolders(geteuid());
    const auto localization = OwnLocalization(settings);
    if (!folders || !localization ||
        !sweeptor::WriteLocaleHandOver(folders->runtime.string(), *localization)) {
        std::fprintf(stderr, "<!> failed to create locale files\n");
    }
    const std::vector<std::string> arguments = sweeptor::RelaunchVector(
        orvel::ownExecutable().string(), options,
        sweeptor::DisplayArguments(std::getenv("DISPLAY"), std::getenv("XAUTHORITY"), std::getenv("HOME")));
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

std::string StopperPath() { return (orvel::ownExecutable().parent_path() / "stopd4").string(); }

int RunWithWindow(int argc, char** argv, const orvel::Bundle& bundle,
                  const sweeptor::SweeptorSettings& settings, const sweeptor::LaunchOptions& options,
                  const std::optional<std::string>& handedOver) {
    if (orvel::ui::gtk::startBackend(argc, argv) != orvel::ui::gtk::Backend::Gtk) {
        std::fprintf(stderr, "Sweeptor: no display for the window; start it with Mode_NoUI=YES\n");
        return sweeptor::kRunFailed;
    }
    orvel::RunLoop& loop = orvel::RunLoop::main();
    orvel::ui::Application app(loop);
    app.setMainBundle(bundle);
    const sweeptor::WindowTexts texts(bundle, handedOver, OwnLocalization(settings));
    int status = sweeptor::kRunFailed;
    sweeptor::SessionRequest request{settings,
                                     sweeptor::SystemProcessOperations(StopperPath()),
                                     options.chosenModule,
                                     {settings.receiptsFolder, settings.protectedFolders}};
    const auto controller =
        std::make_shared<sweeptor::MainWindowController>(app, texts, std::move(request), [&](int result) {
            status = result;
            app.terminate();
        });
    std::unique_ptr<orvel::LocalMessageServer> service;
    const auto address = orvel::localMessageAddress(sweeptor::kServiceName, geteuid());
    try {
        service = sweeptor::ServeRun(
            loop, address, [&controller](const std::string& module) { controller->refuseModule(module); });
    } catch (const std::system_error&) {
        sweeptor::HandToRunUnderWay(address, options.chosenModule);
        ReportUnderWay(sweeptor::Texts(bundle, handedOver), options.chosenModule.value_or(""));
        return sweeptor::kRunFailed;
    }
    orvel::ui::gtk::Presenter presenter(app);
    if (!controller->loadMainWindow(bundle)) return sweeptor::kRunFailed;
    app.finishLaunching();
    app.activateIgnoringOtherApps();
    loop.perform([&controller] { controller->runSelectSession(); });
    app.run();
    return status;
}

int RunWithoutWindow(const sweeptor::SweeptorSettings& settings, const sweeptor::LaunchOptions& options,
                     const sweeptor::Texts& texts) {
    std::fprintf(stderr, "%s\n", texts("NO_UI_MODE").c_str());
    // One run at a time: a second start hands its module to this one, which refuses it.
    orvel::RunLoop& loop = orvel::RunLoop::main();
    std::unique_ptr<orvel::LocalMessageServer> service;
    const auto address = orvel::localMessageAddress(sweeptor::kServiceName, geteuid());
    try {
        service = sweeptor::ServeRun(loop, address,
                                     [&texts](const std::string& module) { ReportUnderWay(texts, module); });
    } catch (const std::system_error&) {
        sweeptor::HandToRunUnderWay(address, options.chosenModule);
        ReportUnderWay(texts, options.chosenModule.value_or(""));
        return sweeptor::kRunFailed;
    }
    const sweeptor::NoInterfaceRun run{settings, sweeptor::SystemProcessOperations(StopperPath()),
                                       sweeptor::AskOnTerminal};
    return run.run(options, loop);
}

}  // namespace

int main(int argc, char** argv) {
    std::string reason;
    const auto options =
        sweeptor::ParseLaunch(std::vector<std::string>(argv, argv + argc), std::getenv("Mode_NoUI"), &reason);
    if (!options) {
        std::fprintf(stderr, "Sweeptor: %s\n%s", reason.c_str(), sweeptor::kUsage);
        return kBadCommandLine;
    }
    if (options->help) {
        std::fputs(sweeptor::kUsage, stdout);
        return sweeptor::kRunDone;
    }
    const auto bundle = orvel::bundleOfExecutable(orvel::ownExecutable());
    if (!bundle) {
        std::fprintf(stderr, "Sweeptor: not inside its bundle\n");
        return sweeptor::kRunFailed;
    }
    if (const auto root = sweeptor::RootFolderOf(*bundle)) orvel::paths::setRoot(*root);
    const sweeptor::SweeptorSettings settings = sweeptor::LoadSettings(*bundle);
    if (settings.needAuthorization && geteuid() != 0) {
        if (sweeptor::HandToRunUnderWay(orvel::localMessageAddress(sweeptor::kServiceName, 0),
                                        options->chosenModule)) {
            ReportUnderWay(sweeptor::Texts(*bundle, std::nullopt), options->chosenModule.value_or(""));
            return sweeptor::kRunFailed;
        }
        return RelaunchAsRoot(*options, settings);
    }

    std::optional<std::string> localization;
    const auto user = sweeptor::InvokingUser(std::getenv("PKEXEC_UID"));
    if (user) {
        if (const auto folders = orvel::paths::accountFolders(*user)) {
            localization =
                sweeptor::ReadLocaleHandOver(folders->runtime.string(), *user, settings.localizations);
        }
    }
    if (options->noUI) return RunWithoutWindow(settings, *options, sweeptor::Texts(*bundle, localization));
    if (!sweeptor::AcceptDisplay(*options, geteuid() == 0 && user ? *user : geteuid(), &reason))
        orvel::logLine(orvel::LogLevel::Warning, reason);
    return RunWithWindow(argc, argv, *bundle, settings, *options, localization);
}
