// Orvel Quillon 2's entry: the launch type, one notifier per user, the application with its
// controllers, and the event loop (GTK on a display, else headless).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "QNApplication.h"
#include "QNBundleResources.h"
#include "QNLoadControllerSource.h"
#include "QNLoginItem.h"
#include "QNRSSCache.h"
#include "QNRSSProcessController.h"
#include "Quillon/QNFoundationExtend.h"
#include "Quillon/QNLaunchFile.h"
#include "orvel/bundle.h"
#include "orvel/local_messages.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/signal_watch.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/gtk/startup.h"
#include "ui/QNAppController.h"
#include "ui/QNFeedViewController.h"
#include "ui/QNInterfaceClasses.h"
#include "ui/QNMainMenu.h"
#include "ui/QNPreferenceController.h"
#include "ui/QNTickerViewController.h"
#include "ui/QNVersionWindow.h"

namespace fs = std::filesystem;

namespace {

// Asked of a running notifier by a second one of the same user, which then ends.
constexpr std::string_view kOpenUntitledRequest = "QNOpenUntitledRequest";

void logCaught(const char* function) {
    std::string what = "unknown";
    try {
        throw;
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    orvel::logFormatted(orvel::LogLevel::Error, "<!> caught exception: function[%s] exception[%s])", function,
                        what.c_str());
}

constexpr std::string_view kUsage =
    "usage: Orvel Quillon 2 [--root FOLDER]\n"
    "Shows the news and update notices of the portal named by \"Portal URL\" in its settings\n"
    "(~/.config/com.orvel.quillon2.plist). A second start brings the running notifier's window\n"
    "forward. The menu entry and the other programs start it through LaunchQuillon (see\n"
    "LaunchQuillon --help), which also tells it why it runs.\n"
    "  --root FOLDER  every place it reads and writes below FOLDER (tests and demos)\n";

// Why the notifier ends before showing anything, to the person who started it: on standard error
// always, and in an alert where there is a display (a start from the desktop has no terminal).
void sayWhyItEnds(const std::string& message) {
    std::fprintf(stderr, "Orvel Quillon 2: %s\n", message.c_str());
}

void showWhyItEnds(const std::string& message) {
    orvel::ui::Alert alert;
    alert.setAlertStyle(orvel::ui::AlertStyle::Critical);
    alert.setMessageText(message);
    alert.addButtonWithTitle("OK");
    alert.runModal();
}

// "--root <folder>" first among the arguments moves every place the notifier reads and writes
// below that folder (tests and demos); it is taken away before the toolkit sees the arguments.
bool takeRootArgument(int& argc, char**& argv) {
    if (argc < 2 || std::string_view(argv[1]) != "--root") return true;
    if (argc < 3 || *argv[2] == '\0') {
        std::fprintf(stderr, "Orvel Quillon 2: --root needs a folder\n");
        return false;
    }
    orvel::paths::setRoot(argv[2]);
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
    return true;
}

int runNotifier(int argc, char** argv) {
    for (int k = 1; k < argc; ++k) {
        if (std::string_view(argv[k]) == "--help" || std::string_view(argv[k]) == "-h") {
            std::fputs(kUsage.data(), stdout);
            return 0;
        }
    }
    if (!takeRootArgument(argc, argv)) return 2;
    orvel::RunLoop& loop = orvel::RunLoop::main();
    orvel::ui::Application* running = nullptr;
    bool terminateAtStart = false;
    // Before any other thread starts, so that every thread leaves these signals to the loop: a
    // power-off or a closed session ends the notifier through its termination path, also one that
    // comes while it starts (its socket is served before the application runs).
    orvel::SignalWatch signals(loop, {SIGTERM, SIGHUP}, [&](int) {
        if (running)
            running->terminate();
        else
            terminateAtStart = true;
    });
    const auto backend = orvel::ui::gtk::startBackend(argc, argv);

    try {
        qn::QNAppSetLaunchType(qn::QNLaunchTypeUser);
        qn::QNAppSetLaunchTypeFromFile();
    } catch (...) {
        logCaught("main");
    }

    // One notifier per user and root folder: the server of the socket below the root is the running
    // one; a second start asks it to open its window and ends.
    std::function<void()> openUntitled;
    qn::QNNotificationObserver observer;
    std::string why;
    const auto serviceAddress = qn::QNServiceAddress(&why);
    const auto cannotStart = [&](const std::string& reason) {
        orvel::logLine(orvel::LogLevel::Error, "<!> cannot start: " + reason);
        std::optional<orvel::ui::Application> app;
        std::optional<orvel::ui::gtk::Presenter> presenter;
        if (backend == orvel::ui::gtk::Backend::Gtk) {
            app.emplace();
            presenter.emplace(*app);
        }
        const std::string message = "Orvel Quillon 2 cannot start: " + reason;
        sayWhyItEnds(message);
        if (presenter) showWhyItEnds(message);
        return 1;
    };
    if (!serviceAddress) return cannotStart("it has no private folder for its socket (" + why + ")");
    const fs::path& address = *serviceAddress;
    std::unique_ptr<orvel::LocalMessageServer> server;
    try {
        server = std::make_unique<orvel::LocalMessageServer>(
            loop, address,
            orvel::LocalMessageServer::Handlers{
                [&](const orvel::LocalMessage& message, const orvel::PeerCredentials&) -> std::string {
                    if (message.name != kOpenUntitledRequest) return "unknown request";
                    loop.perform([&] {
                        if (openUntitled) openUntitled();
                    });
                    return "opened";
                },
                [&](const orvel::LocalMessage& message, const orvel::PeerCredentials&) {
                    loop.perform([&observer, message] { observer.observe(message); });
                }});
    } catch (const std::system_error& serving) {
        // Most often another notifier of this user serves the socket: it opens its window instead.
        try {
            orvel::sendLocalRequest(address, {std::string(kOpenUntitledRequest), ""},
                                    std::chrono::seconds(10));
            return 0;
        } catch (const std::exception&) {
            return cannotStart(std::string("its socket cannot be served (") + serving.what() + ")");
        }
    }

    // The process's application and cache objects, over the bundle this program is the code of
    // (found from the system rather than argv[0]) and the user's shared defaults.
    qn::QNApplication* sharedApplication = qn::QNApplication::sharedApplication();
    qn::QNRSSCache* sharedCache = qn::QNRSSCache::sharedRSSCache();
    if (!sharedApplication || !sharedCache) {
        std::fprintf(stderr, "Orvel Quillon 2: cannot find its own bundle or this user's folders\n");
        return 1;
    }
    qn::QNApplication& application = *sharedApplication;
    qn::QNBundleResources& resources = application.resources();
    qn::QNRSSCache& cache = *sharedCache;
    const orvel::Bundle& bundle = resources.bundle();
    orvel::ui::Application app;
    app.setMainBundle(bundle);
    qn::QNRSSProcessController load(application, cache);
    qn::QNLoadControllerSource source(load);
    qn::QNRegisterInterfaceClasses(resources);

    std::unique_ptr<qn::QNPreferenceController> preferences;
    const auto showPreferences = [&](std::string_view tab) {
        if (!preferences) preferences = std::make_unique<qn::QNPreferenceController>(application);
        preferences->runPreferencesPanelModal(tab);
    };
    qn::QNFeedViewServices services;
    services.sleep = qn::SleepSinceNow;
    services.showPreferences = showPreferences;
    // The about box opens over the feed window when that is open, else in the screen's middle.
    std::shared_ptr<qn::QNVersionWindow> versionWindow;
    const qn::QNFeedViewController* feedController = nullptr;
    services.showVersion = [&] {
        if (!versionWindow) versionWindow = std::make_shared<qn::QNVersionWindow>(resources, bundle.info());
        const orvel::ui::Window* over =
            feedController && feedController->isFeedWindowOpen() ? feedController->feedWindow() : nullptr;
        versionWindow->makeKeyAndOrderFrontOver(over, app.mainScreen());
    };
    qn::QNFeedViewController feed(application, cache, source, services);
    feedController = &feed;
    feed.loadFeedWindow();
    qn::QNTickerSources tickerSources;
    tickerSources.loadedItems = [&] { return load.loadedItems(); };
    tickerSources.isFeedWindowOpen = [&] { return feed.isFeedWindowOpen(); };
    tickerSources.feedWindowWillOpen = &feed.willOpenWindow();
    qn::QNTickerViewController ticker(application, cache, tickerSources);
    const orvel::Connection tickerClicks =
        ticker.didClick().connect([&](const qn::QNTickerClick& click) { feed.tickerViewDidClicked(click); });
    std::string error;
    if (!ticker.loadTickerWindow(bundle, &error)) orvel::logLine(orvel::LogLevel::Error, "<!> " + error);

    qn::QNAppOutlets outlets;
    outlets.openFeedWindow = [&] { feed.openFeedWindow(); };
    outlets.closeFeedWindow = [&] { feed.closeFeedWindow(); };
    outlets.isFeedWindowOpen = [&] { return feed.isFeedWindowOpen(); };
    outlets.openTickerWindow = [&] { ticker.openTickerWindow(); };
    outlets.closeTickerWindow = [&] { ticker.closeTickerWindow(); };
    outlets.isTickerWindowOpen = [&] { return ticker.isTickerWindowOpen(); };
    outlets.startLoadItems = [&](std::int32_t type) { load.startLoadItems(type); };
    outlets.saveCache = [&] { cache.saveToFile(); };
    outlets.finishSavingCache = [&] { cache.finishSaving(); };
    outlets.runPreferencesPanelModal = [&] { showPreferences(""); };
    outlets.addLoginItem = [&] {
        const auto launcher = bundle.sharedSupportFolder() / "Launch Orvel Quillon 2.app";
        std::string why;
        if (qn::QNWriteLoginItem(launcher, &why)) return true;
        orvel::logLine(orvel::LogLevel::Error, "<!> " + why);
        return false;
    };
    outlets.sayWhyItEnds = sayWhyItEnds;
    outlets.showWhyItEnds = [&](const std::string& message) {
        if (backend == orvel::ui::gtk::Backend::Gtk) showWhyItEnds(message);
    };
    outlets.feedWindowWillOpen = &feed.willOpenWindow();
    outlets.loadDidEnd = &load.notices().didEndLoadItems;
    const auto controller = std::make_shared<qn::QNAppController>(application, app, outlets);
    // Control+W closes the front window that has a close button, as that button does (the feed
    // window: the notifier ends).
    const auto closeFrontWindow = [&] {
        orvel::ui::Window* front = app.keyWindow();
        if (front != nullptr && (front->styleMask() & orvel::ui::Closable) != 0) front->performClose();
    };
    qn::QNMainMenu mainMenu(
        application, {services.showVersion, [&] { controller->showPreferences(); }, [&] { feed.showHelp(); },
                      [&] { app.terminate(); }, closeFrontWindow});
    if (const auto menu = mainMenu.load(&error))
        app.setMainMenu(menu);
    else
        orvel::logLine(orvel::LogLevel::Error, "<!> " + error);
    app.setDelegate(controller);
    std::optional<orvel::ui::gtk::Presenter> presenter;
    if (backend == orvel::ui::gtk::Backend::Gtk) presenter.emplace(app);

    running = &app;
    openUntitled = [&] { controller->applicationShouldOpenUntitledFile(); };
    if (terminateAtStart)
        app.terminate();
    else
        app.finishLaunching();
    if (!app.isTerminated()) controller->applicationShouldOpenUntitledFile();
    if (!app.isTerminated()) app.run();
    running = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return runNotifier(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Orvel Quillon 2: %s\n", error.what());
        return 1;
    }
}
