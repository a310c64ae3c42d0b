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
#include <orvel/ui/alert.h>
#include <orvel/ui/application.h>
#include <orvel/ui/gtk/presenter.h>
#include <orvel/ui/gtk/startup.h>
#include <orvel/user_code_variables.h>

#include "ErrorEcho.h"
#include "LaunchOptions.h"
#include "LocaleHandOver.h"
#include "MainWindowController.h"
#include "NoInterfaceRun.h"
#include "RunService.h"
#include "SystemProcesses.h"
#include "UninstallSession.h"
#include "WindowTexts.h"

namespace {

// pkexec's own exit statuses, which the first instance passes on.
constexpr int kPkexecNotAuthorized = 127;
constexpr int kPkexecDismissed = 126;
constexpr int kBadCommandLine = 2;

// The module's name comes from a command line or from another process, so it is escaped before it
// reaches the terminal; the translated texts are printed as they are.
void ReportUnderWay(const sweeptor::Texts& texts, const std::string& module) {
    std::fprintf(stderr, "[%s] %s\n%s\n", texts("UNINSTALLING_TITLE").c_str(),
                 texts("UNINSTALLING_MESSAGE").c_str(), orvel::escapedForLog(module).c_str());
}

std::optional<std::string> OwnLocalization(const sweeptor::SweeptorSettings& settings) {
    return sweeptor::OwnLocalizationFor(orvel::preferredLanguages(), settings.localizations);
}

// A message in a window of this process's own (on the user's display): true when it was shown.
bool ShowMessage(int argc, char** argv, const orvel::Bundle& bundle, const std::string& title,
                 const std::string& message, const std::string& ok) {
    // Without a GTK display nothing is shown; the callers have already written their message to
    // standard error and ignore the result.
    if (orvel::ui::gtk::startBackend(argc, argv) != orvel::ui::gtk::Backend::Gtk) return false;
    orvel::ui::Application app(orvel::RunLoop::main());
    app.setMainBundle(bundle);
    orvel::ui::gtk::Presenter presenter(app);
    app.finishLaunching();
    app.activateIgnoringOtherApps();
    orvel::ui::Alert alert;
    alert.setMessageText(title);
    alert.setInformativeText(message);
    alert.addButtonWithTitle(ok);
    // The modal alert waits for its answer itself, so this short-lived application never enters
    // app.run().
    alert.runModal();
    return true;
}

// No rights were had (pkexec ran nothing, or could not run): said in our own words on standard
// error and, for a windowed start, in a window too, as a start from the menu has no terminal.
void ReportNoRights(int argc, char** argv, const orvel::Bundle& bundle, const sweeptor::Texts& texts,
                    const sweeptor::LaunchOptions& options, const std::string& message) {
    // Standard error comes first, so the message is out even when no window can be opened.
    std::fprintf(stderr, "Sweeptor: %s. %s\n", texts("NO_AUTHORITY_TITLE").c_str(),
                 orvel::escapedForLog(message).c_str());
    if (!options.noUI) ShowMessage(argc, argv, bundle, texts("NO_AUTHORITY_TITLE"), message, texts("OK"));
}

// Turns pkexec's exit status and error text into one message for the user. The refusals that are
// recognised have texts of their own; the rest get the general one with the status in it.
std::string RefusalMessage(const sweeptor::Texts& texts, int pkexecExit, const std::string& pkexecErrors) {
    switch (sweeptor::RefusalOf(pkexecExit, pkexecErrors)) {
        case sweeptor::PkexecRefusal::NoAuthority:
            return sweeptor::FillPlaceholders(texts("NO_AUTHORITY_MESSAGE"),
                                              {sweeptor::PkexecReason(pkexecErrors)});
        case sweeptor::PkexecRefusal::NoAgent:
            return texts("NO_AGENT_MESSAGE");
        case sweeptor::PkexecRefusal::Dismissed:
            return texts("AUTHORIZATION_DISMISSED_MESSAGE");
        case sweeptor::PkexecRefusal::NotAuthorized:
            return texts("NOT_AUTHORIZED_MESSAGE");
        case sweeptor::PkexecRefusal::Other:
            break;
    }
    const std::string reason = sweeptor::PkexecReason(pkexecErrors);
    // The value is the status alone, or the status and the reason: 5 with the reason "no bus"
    // gives "5: no bus", and 5 without a reason gives "5".
    return sweeptor::FillPlaceholders(texts("AUTHORIZATION_FAILED_MESSAGE"),
                                      {std::to_string(pkexecExit) + (reason.empty() ? "" : ": " + reason)});
}

// Runs this program again through pkexec, waits for it and returns the status to end with. main()
// comes here only when the effective user is not root, so geteuid() below is the user whose
// language is handed over.
int RelaunchAsRoot(int argc, char** argv, const orvel::Bundle& bundle, const sweeptor::LaunchOptions& options,
                   const sweeptor::SweeptorSettings& settings) {
    const auto folders = orvel::paths::accountFolders(geteuid());
    const auto localization = OwnLocalization(settings);
    // The root instance looks for the hand-over in this same user's runtime folder, which it finds
    // through PKEXEC_UID. A failure costs only the language, so it is reported and the start goes
    // on.
    if (!folders || !localization ||
        !sweeptor::WriteLocaleHandOver(folders->runtime.string(), *localization)) {
        std::fprintf(stderr, "<!> failed to create locale files\n");
    }
    // pkexec gives the program it starts a minimal environment, so the display settings have to
    // travel as arguments.
    const std::vector<std::string> arguments = sweeptor::RelaunchVector(
        orvel::ownExecutable().string(), options,
        sweeptor::DisplayArguments(std::getenv("DISPLAY"), std::getenv("XAUTHORITY"), std::getenv("HOME")));
    std::vector<const char*> vector;
    // The pointers borrow from `arguments`, which therefore must stay unchanged until the call
    // below has returned.
    for (const std::string& argument : arguments) vector.push_back(argument.c_str());
    // The null ends the vector but is not counted: the size passed below is that of `arguments`.
    vector.push_back(nullptr);
    std::int32_t status = 0;
    // Set up before pkexec starts and finished after it has ended, as the text it returns is what
    // RefusalMessage() sorts the refusals by.
    sweeptor::ErrorEcho echo;
    const borrin::OSStatus result =
        borrin::AuthorizationExecuteAndWait(nullptr, std::int32_t(arguments.size()), vector.data(), &status);
    const std::string pkexecErrors = echo.finish();
    if (result == borrin::errAuthorizationCanceled || result == borrin::errAuthorizationDenied) {
        const sweeptor::Texts texts(bundle, OwnLocalization(settings));
        ReportNoRights(argc, argv, bundle, texts, options, RefusalMessage(texts, status, pkexecErrors));
        // A cancelled authorization ends with 126 and a denied one with 127, so a caller sees the
        // statuses pkexec itself would have given.
        return result == borrin::errAuthorizationCanceled ? kPkexecDismissed : kPkexecNotAuthorized;
    }
    // Neither refused nor run: there is no pkexec status worth showing here, so a fixed reason
    // goes into the placeholder.
    if (result != borrin::errAuthorizationSuccess) {
        const sweeptor::Texts texts(bundle, OwnLocalization(settings));
        ReportNoRights(
            argc, argv, bundle, texts, options,
            sweeptor::FillPlaceholders(texts("NO_AUTHORITY_MESSAGE"), {"pkexec could not be run"}));
        return sweeptor::kRunFailed;
    }
    // Authorization succeeded, so this is the status of the program that was run, passed on
    // unchanged.
    return status;
}

// The helper is looked for beside the executable itself, not through PATH or the working
// directory.
std::string StopperPath() { return (orvel::ownExecutable().parent_path() / "stopd4").string(); }

// Builds the application, the controller and the message service, then stays in the event loop
// until the session quits. The order of the locals matters: they are destroyed in reverse, so the
// service goes before the controller its handler uses, and the controller before the status and
// the application its quit callback uses.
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
    // Stays a failure unless the session's quit callback sets another status before the loop ends.
    int status = sweeptor::kRunFailed;
    sweeptor::SessionRequest request{
        .settings = settings,
        .operations = sweeptor::SystemProcessOperations(StopperPath(), settings.protectedFolders.prefix),
        .chosenModule = options.chosenModule,
        .uninstall = sweeptor::UninstallSettingsOf(settings)};
    const auto controller =
        std::make_shared<sweeptor::MainWindowController>(app, texts, std::move(request), [&](int result) {
            status = result;
            app.terminate();
        });
    std::unique_ptr<orvel::LocalMessageServer> service;
    const auto address = orvel::localMessageAddress(sweeptor::kServiceName, geteuid());
    // The service address is claimed before the windows are loaded, so a second start ends here
    // without having shown a main window.
    try {
        service = sweeptor::ServeRun(
            loop, address, [&controller](const std::string& module) { controller->refuseModule(module); });
    } catch (const std::system_error&) {
        // A failure to serve is taken to mean that another run holds the address. The module is
        // handed to that run, and this start reports the run under way whether or not the
        // hand-over worked.
        sweeptor::HandToRunUnderWay(address, options.chosenModule);
        ReportUnderWay(sweeptor::Texts(bundle, handedOver), options.chosenModule.value_or(""));
        return sweeptor::kRunFailed;
    }
    orvel::ui::gtk::Presenter presenter(app);
    // Has to come before runSelectSession(), which returns at once while the window parts are
    // missing.
    if (!controller->loadMainWindow(bundle)) return sweeptor::kRunFailed;
    app.finishLaunching();
    app.activateIgnoringOtherApps();
    // Queued, not called, so that the session begins inside app.run(): in single-module mode it
    // can ask, and even quit, straight away, and quitting terminates the application.
    loop.perform([&controller] { controller->runSelectSession(); });
    app.run();
    return status;
}

// Does the same removal with the terminal in place of the window. Its messages go to standard
// error, and the status of the run is returned directly, with no application object in between.
int RunWithoutWindow(const orvel::Bundle& bundle, const sweeptor::SweeptorSettings& settings,
                     const sweeptor::LaunchOptions& options, const std::optional<std::string>& handedOver) {
    const sweeptor::Texts texts(bundle, handedOver);
    std::fprintf(stderr, "%s\n", texts("NO_UI_MODE").c_str());
    // One run at a time: a second start hands its module to this one, which refuses it.
    orvel::RunLoop& loop = orvel::RunLoop::main();
    // Held until the function returns, so the address stays taken for the whole run.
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
    const sweeptor::NoInterfaceRun run{
        .settings = settings,
        .operations = sweeptor::SystemProcessOperations(StopperPath(), settings.protectedFolders.prefix),
        .keepWaiting = sweeptor::AskOnTerminal};
    // The run gets both localizations, while `texts` above knows only the one handed over.
    const sweeptor::WindowTexts windowTexts(bundle, handedOver, OwnLocalization(settings));
    return run.run(options, loop, windowTexts);
}

}  // namespace

// Settles what kind of start this is before anything is removed: the command line, the bundle and
// its settings are checked first, then the rights. A start that lacks rights ends in this function
// through the root instance; only a process that may do the work itself goes on to the hand-over
// and the run.
int main(int argc, char** argv) {
    // The root instance shows windows: nothing of the caller's may load code into it.
    orvel::dropUserCodeVariables();
    std::string reason;
    // The Mode_NoUI variable is read together with the arguments, and `reason` is what the usage
    // error below prints when they do not make a valid start.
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
    // Done before the settings are loaded and before any account folder is asked for.
    if (const auto root = sweeptor::RootFolderOf(*bundle)) orvel::paths::setRoot(*root);
    const sweeptor::SweeptorSettings settings = sweeptor::LoadSettings(*bundle);
    if (options->noUI && options->missingModule) {
        // Without a window nobody chooses from a list: a module that is not there is an error.
        std::fprintf(stderr, "Sweeptor: %s: no such module\n",
                     orvel::escapedForLog(*options->missingModule).c_str());
        return sweeptor::kRunFailed;
    }
    if (settings.needAuthorization && geteuid() != 0) {
        // Asked before pkexec is, so the user does not authenticate for a start that would be
        // refused anyway. The address is made for user 0 because a root run serves under its own
        // effective user.
        if (sweeptor::HandToRunUnderWay(orvel::localMessageAddress(sweeptor::kServiceName, 0),
                                        options->chosenModule)) {
            const sweeptor::Texts texts(*bundle, OwnLocalization(settings));
            ReportUnderWay(texts, options->chosenModule.value_or(""));
            // The root run cannot answer another user, nor reach this user's display: the alert is
            // this start's own.
            if (!options->noUI)
                ShowMessage(argc, argv, *bundle, texts("UNINSTALLING_TITLE"), texts("UNINSTALLING_MESSAGE"),
                            texts("OK"));
            return sweeptor::kRunFailed;
        }
        // The root instance does the removal, so this process has nothing left to do but pass its
        // status on. The code below runs only as root or when the bundle needs no authorization.
        return RelaunchAsRoot(argc, argv, *bundle, *options, settings);
    }

    std::optional<std::string> localization;
    // pkexec sets PKEXEC_UID to the user who called it. When no user comes of it, `localization`
    // stays empty and the texts fall back to the process's own.
    const auto user = sweeptor::InvokingUser(std::getenv("PKEXEC_UID"));
    if (user) {
        if (const auto folders = orvel::paths::accountFolders(*user)) {
            localization =
                sweeptor::ReadLocaleHandOver(folders->runtime.string(), *user, settings.localizations);
        }
    }
    // Leaves before the display is looked at, as a run without a window needs none.
    if (options->noUI) return RunWithoutWindow(*bundle, settings, *options, localization);
    // The display belongs to the invoking user only when this is root with such a user: with
    // PKEXEC_UID 1000, root checks for user 1000, while a process of user 1001 checks for 1001. A
    // refusal is logged and the window is still tried.
    if (!sweeptor::AcceptDisplay(*options, geteuid() == 0 && user ? *user : geteuid(), &reason))
        orvel::logLine(orvel::LogLevel::Warning, reason);
    return RunWithWindow(argc, argv, *bundle, settings, *options, localization);
}
