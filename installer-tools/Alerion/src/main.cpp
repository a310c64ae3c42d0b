// Alerion: shows an installer operation's question in the user's language and answers with the
// exit status, 0 for the default button and 1 for the other.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ALNAppController.h"
#include "AlerionCommandLine.h"
#include "InstallerTools/HelpOption.h"
#include "InstallerTools/Terminal.h"
#include "orvel/log.h"
#include "orvel/processes.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/gtk/startup.h"
#include "orvel/user_code_variables.h"

namespace {

constexpr std::string_view kUsage =
    "usage: Alerion [-operation <name>] [-language <code>] [-lproj <localization>]\n"
    "Asks the operation's question of Preferences.plist (else DefaultOperation) in a panel.\n"
    "Exit status: 0 the default button (or the operation is no alert), 1 the other button or no\n"
    "display to ask on.\n";

}  // namespace

int main(int argc, char** argv) {
    orvel::dropUserCodeVariables();
    if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
    const auto bundle = orvel::bundleOfExecutable(orvel::ownExecutable());
    if (!bundle) {
        orvel::logLine(orvel::LogLevel::Error, "<!> Alerion runs only from its Alerion.app bundle.");
        return 1;
    }
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const insttools::ALNMain chosen =
        insttools::parseCommandLine(arguments, insttools::ALNGetConstants(*bundle));
    std::string defaultLocalization = insttools::defaultLocalizationAtStartUp(*bundle);

    const auto backend = orvel::ui::gtk::startBackend(argc, argv);
    orvel::ui::Application app;
    app.setMainBundle(*bundle);
    insttools::ALNApplication application(*bundle, std::move(defaultLocalization), chosen);
    application.awake();
    // The answer leaves at once: nothing of the framework's ending runs after it.
    const auto controller = std::make_shared<insttools::ALNAppController>(application, [](int status) {
        std::fflush(nullptr);
        std::_Exit(status);
    });
    app.setDelegate(controller);
    controller->setCanShowAlert(controller->loadAlert(*bundle) && backend == orvel::ui::gtk::Backend::Gtk);
    std::unique_ptr<orvel::ui::gtk::Presenter> presenter;
    if (backend == orvel::ui::gtk::Backend::Gtk) presenter = std::make_unique<orvel::ui::gtk::Presenter>(app);
    // run() finishes launching: a delegate that ended it then is not launched again.
    app.run();
    return controller->exitStatus();
}
