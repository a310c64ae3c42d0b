// Lumetra's entry: the product-id table, the backend (GTK on a display, else headless), demo mode,
// the application delegate with its main menu, and the event loop.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "Adapter/AppUtilities.h"
#include "Adapter/ProgramEntry.h"
#include "DemoMode.h"
#include "LMApplicationDelegate.h"
#include "orvel/desktop_opener.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/gtk/startup.h"

namespace {

int runApplication(int argc, char** argv) {
    const lumetra::DemoRequest demo = lumetra::takeDemoArgument(argc, argv);
    if (!demo.error.empty()) {
        std::fprintf(stderr, "Lumetra: %s\n", demo.error.c_str());
        return 2;
    }
    const auto backend = orvel::ui::gtk::startBackend(argc, argv);
    std::optional<lumetra::DemoMode> demoMode;
    if (demo.scenario) demoMode.emplace(*demo.scenario);

    orvel::ui::Application app;
    app.setMainBundle(lumetra::mainBundle());
    app.setHelpOpener([](const std::filesystem::path& page) {
        std::string error;
        if (!orvel::openWithDesktop(page.string(), &error))
            std::fprintf(stderr, "Lumetra: cannot open the help: %s\n", error.c_str());
    });
    const auto delegate = std::make_shared<lumetra::LMApplicationDelegate>();
    app.setDelegate(delegate);
    delegate->loadMainMenu(app);
    std::optional<orvel::ui::gtk::Presenter> presenter;
    if (backend == orvel::ui::gtk::Backend::Gtk) presenter.emplace(app);
    app.finishLaunching();
    app.run();
    if (demoMode) std::printf("Lumetra demo: everything written lies in %s\n", demoMode->folder().c_str());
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
