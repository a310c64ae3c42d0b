// Tepsy's entry: the usage without arguments; otherwise the default localization, then the panel
// on the screen (-confirm) or the registration alone (-write), and the event loop. Always exit 0.
#include <filesystem>
#include <optional>

#include "InstallerTools/HelpOption.h"
#include "InstallerTools/InstallerApplication.h"
#include "InstallerTools/Terminal.h"
#include "OvTRLaunch/OvTRLaunch.h"
#include "TepsyOptions.h"
#include "TepsySession.h"
#include "orvel/bundle.h"
#include "orvel/log.h"
#include "orvel/processes.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/gtk/startup.h"
#include "orvel/user_code_variables.h"

namespace {

constexpr std::string_view kUsage =
    "usage: Tepsy -confirm | -write\n"
    "-confirm asks whether the product's application starts when a camera is connected and keeps\n"
    "the answer in the installer preferences file; -write registers that answer. Always exits with 0.\n";

int runTepsy(int argc, char** argv) {
    if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
    if (argc < 2) {
        tepsy::logUsage();
        return 0;
    }
    const tepsy::OptionType option = tepsy::optionTypeOf(std::vector<std::string>(argv, argv + argc));
    const auto bundle = orvel::bundleOfExecutable(orvel::ownExecutable());
    if (!bundle) {
        orvel::logLine(orvel::LogLevel::Error, "<!> Tepsy runs only from its Tepsy.app.");
        return 0;
    }
    const std::string localization = insttools::defaultLocalizationAtStartUp(*bundle);
    // Only the question needs a screen; -write runs where there is none (an installer as root).
    if (option == tepsy::kConfirm &&
        orvel::ui::gtk::startBackend(argc, argv) != orvel::ui::gtk::Backend::Gtk) {
        insttools::tellAndLog(orvel::LogLevel::Error, "<!> no display to ask on: nothing is written.");
        return 0;
    }
    auto session = tepsy::TepsySession::make(*bundle, localization, option, SetLaunchTransfer);
    if (!session) return 0;
    std::optional<orvel::ui::gtk::Presenter> presenter;
    if (option == tepsy::kConfirm) presenter.emplace(session->app());
    session->app().run();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    orvel::dropUserCodeVariables();
    try {
        return runTepsy(argc, argv);
    } catch (const std::exception& error) {
        orvel::logFormatted(orvel::LogLevel::Error,
                            "<!> unexpected exception: name[std::exception] reason[%s].", error.what());
        return 0;
    }
}
