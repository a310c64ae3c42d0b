// Lumetra's entry: the product-id table, the GTK backend (a display is required), demo mode,
// the application delegate with its main menu, and the event loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "Adapter/AppUtilities.h"
#include "Adapter/ProgramEntry.h"
#include "DemoMode.h"
#include "HelpLauncher.h"
#include "LMApplicationDelegate.h"
#include "PasswordAlerts.h"
#include "orvel/desktop_opener.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/gtk/startup.h"

namespace {

constexpr const char* kUsage =
    "usage: Lumetra [--demo[=normal|pairing|easy-setup] [--demo-keyring=session]] [GTK options]\n"
    "Sets up the network adapter of a camera connected over USB.\n"
    "  --demo[=SCENARIO]  against a simulated camera and adapter; everything it writes lies in a\n"
    "                     demo folder in /tmp, named at the end (a build's stage only: an\n"
    "                     installed Lumetra has no demo bundle)\n"
    "  --demo-keyring=session  the demo keeps passwords as a keyring that keeps them for this\n"
    "                     session only\n"
    "  --help             this text\n";

int runApplication(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    const lumetra::DemoRequest demo = lumetra::takeDemoArgument(argc, argv);
    if (!demo.error.empty()) {
        std::fprintf(stderr, "Lumetra: %s\n", demo.error.c_str());
        return 2;
    }
    // Said before the display is asked for: an installed Lumetra has no demo.
    if (demo.scenario) lumetra::checkDemoBundle(lumetra::demoFrameworksOfThisApplication().demoBundle);
    const auto backend = orvel::ui::gtk::startBackend(argc, argv);
    // What the toolkit did not take as its own is no option of the wizard's.
    if (argc > 1) {
        std::fprintf(stderr, "Lumetra: unknown option '%.200s' (see Lumetra --help)\n", argv[1]);
        return 2;
    }
    // A wizard nobody can see would wait for ever: without a display it says so and ends.
    if (backend != orvel::ui::gtk::Backend::Gtk) {
        std::fprintf(
            stderr,
            "Lumetra: no display to show the wizard on (DISPLAY or WAYLAND_DISPLAY must name one that "
            "opens; scripts/demo-wizard --xvfb starts a virtual one)\n");
        return 1;
    }
    std::optional<lumetra::DemoMode> demoMode;
    if (demo.scenario)
        demoMode.emplace(*demo.scenario, lumetra::demoFrameworksOfThisApplication(), demo.sessionKeyringOnly);

    orvel::ui::Application app;
    app.setMainBundle(lumetra::mainBundle());
    // A help book no browser showed is said in an alert (and on standard error), after the press
    // that asked for it; every opener is reaped.
    lumetra::HelpLauncher help(
        orvel::RunLoop::main(), orvel::kDesktopOpener,
        [&app](const std::filesystem::path& page, const std::string& reason) {
            std::fprintf(stderr, "Lumetra: cannot show the help %s: %s\n", page.c_str(), reason.c_str());
            app.performInDefaultMode([page, reason] { lumetra::showHelpNotShown(page, reason); });
        });
    app.setHelpOpener([&help](const std::filesystem::path& page) { help.open(page); });
    // A demo starts no notifier: the real one would write outside the demo folder.
    const auto delegate = demoMode ? std::make_shared<lumetra::LMApplicationDelegate>(std::filesystem::path())
                                   : std::make_shared<lumetra::LMApplicationDelegate>();
    app.setDelegate(delegate);
    delegate->loadMainMenu(app);
    orvel::ui::Observation road;
    if (demoMode)
        road = delegate->observe("windowController.currentViewController", [&](const orvel::ui::Change&) {
            const auto& controller = delegate->windowController();
            if (controller && controller->currentViewController())
                demoMode->notePageShown(controller->currentViewController()->identifier());
        });
    orvel::ui::gtk::Presenter presenter(app);
    app.finishLaunching();
    app.run();
    road.reset();
    if (demoMode) {
        demoMode->writeAdapterRecord();
        std::printf("Lumetra demo: everything written lies in %s\n", demoMode->folder().c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 1;
    try {
        status = lumetra::lumetraMain(argc, argv, runApplication);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Lumetra: %s\n", error.what());
    }
    // The session and its worker end with the process, as they are never stopped one by one: a
    // camera search still waiting for the run loop would otherwise hold the exit for ever.
    std::fflush(nullptr);
    std::_Exit(status);
}
