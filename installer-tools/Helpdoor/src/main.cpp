// Helpdoor: opens the help book of its bundle in the user's language, then quits. No arguments.
// A book no program took is said in an alert, as the suite's other programs say it.
#include <string>
#include <vector>

#include "HelpBook.h"
#include "InstallerTools/HelpOption.h"
#include "InstallerTools/Terminal.h"
#include "orvel/log.h"
#include "orvel/processes.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/gtk/startup.h"
#include "orvel/user_code_variables.h"

namespace {

constexpr std::string_view kUsage =
    "usage: Helpdoor\n"
    "Opens the product's help book in the user's language.\n";

// What was not shown and why, in an alert on the display; without one on standard error.
void tellHelpNotShown(int& argc, char**& argv, const orvel::Bundle& bundle,
                      const std::vector<std::string>& languages, const insttools::HelpNotShown& notShown) {
    std::string informative = insttools::helpdoorText(bundle, languages, "HELP_NOT_SHOWN_INFO");
    if (const auto at = informative.find("%@"); at != std::string::npos)
        informative.replace(at, 2, notShown.reason);
    informative += "\n" + notShown.page.string();
    const std::string message = insttools::helpdoorText(bundle, languages, "HELP_NOT_SHOWN");
    if (orvel::ui::gtk::startBackend(argc, argv) != orvel::ui::gtk::Backend::Gtk) {
        insttools::tellAndLog(orvel::LogLevel::Warning, message + " " + informative);
        return;
    }
    orvel::ui::Application app;
    app.setMainBundle(bundle);
    orvel::ui::gtk::Presenter presenter(app);
    orvel::ui::Alert alert;
    alert.setAlertStyle(orvel::ui::AlertStyle::Warning);
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.addButtonWithTitle(insttools::helpdoorText(bundle, languages, "OK"));
    alert.runModal();
}

}  // namespace

int main(int argc, char** argv) {
    orvel::dropUserCodeVariables();
    if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
    const auto bundle = orvel::bundleOfExecutable(orvel::ownExecutable());
    if (!bundle) {
        orvel::logLine(orvel::LogLevel::Error, "[?] Helpdoor runs only from its Helpdoor.app bundle.");
        return 0;
    }
    const std::vector<std::string> languages = orvel::preferredLanguages();
    if (const auto notShown = insttools::openHelpBook(*bundle, languages))
        tellHelpNotShown(argc, argv, *bundle, languages, *notShown);
    return 0;
}
