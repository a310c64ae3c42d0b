/*
 * Turns the launch type into action: a user start opens the feed window and loads the feeds, a
 * background start waits for the information timer or quits, and an installer start only refreshes
 * an open window. The outside world is reached through the outlets, and what is on screen is asked
 * of them each time through hasWindow rather than remembered. applicationWillFinishLaunching has
 * to run first, since it checks the portal and connects the signals;
 * applicationShouldOpenUntitledFile then begins the work. When the information timer fires it
 * starts a periodical load, and the end of any load saves the cache and opens the ticker.
 * applicationWillTerminate undoes the connections and writes everything out.
 */
#include "ui/QNAppController.h"

#include <chrono>
#include <exception>

#include "QNLoginItem.h"
#include "QNPreferenceKeys.h"
#include "Quillon/QNLaunchFile.h"
#include "orvel/log.h"

namespace qn {

namespace {

// Used when the matching preference is absent or unusable; with no setting, a log-in start waits
// 30 * 60 = 1800 seconds and an application start fires on the next pass of the loop.
constexpr double kLoginIntervalDefault = 30;       // minutes
constexpr double kAppLaunchedIntervalDefault = 0;  // minutes
// The loaded types of the load controller: a full load and a periodical one.
constexpr std::int32_t kFullLoad = 2;
constexpr std::int32_t kPeriodicalLoad = 1;

// Rethrows the exception being handled to find its type, so it may be called only from inside a
// catch block: a bare throw with nothing in flight ends the process.
std::string describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown";
    }
}

}  // namespace

// The application, framework and center are held by reference and must outlive the controller.
// Nothing is observed yet; that waits for applicationWillFinishLaunching.
QNAppController::QNAppController(QNApplication& application, orvel::ui::Application& framework,
                                 QNAppOutlets outlets, orvel::NotificationCenter& center)
    : application_(application), framework_(framework), outlets_(std::move(outlets)), center_(center) {}

QNAppController::~QNAppController() {
    // The observer and both timers call back through a captured this, so they are stopped before
    // the object goes away.
    center_.removeObserversOf(this);
    cancelInformationTimer();
    if (loadTimer_) loadTimer_->invalidate();
}

// A throw ends the body at that point while the steps already done stay done, so the order of
// steps inside a guarded body matters.
void QNAppController::guarded(const char* function, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> caught exception: function[%s] exception[%s])",
                            function, describeCurrentException().c_str());
    }
}

void QNAppController::applicationWillFinishLaunching(orvel::ui::Application&) {
    guarded("-[QNAppController applicationWillFinishLaunching:]", [this] {
        // Comes before the portal check because the portal URL is read from the settings: a
        // damaged file may be the very reason it is missing, and the person should hear of it
        // before the notifier ends.
        tellOfDamagedSettings();
        if (!application_.portalURL()) {
            // Ending without a word left a person who started it with nothing at all.
            explainWhyItEnds("IDS_Err_NoPortal");
            // Returning here leaves the observers and signals unconnected; main looks at
            // isTerminated before it asks for a window.
            framework_.terminate();
            return;
        }
        // Registered under this as owner, which is what removeObserversOf(this) later goes by.
        // From here on a changed launch type runs the start for the new type.
        QNAppLaunchTypeDidChangeNotification.observe(
            center_, nullptr, [this] { appLaunchTypeDidChange(); }, this);
        if (outlets_.feedWindowWillOpen)
            feedWindowOpening_ =
                outlets_.feedWindowWillOpen->connect([this] { feedViewControllerWillOpenWindow(); });
        if (outlets_.loadDidEnd)
            loadEnd_ = outlets_.loadDidEnd->connect([this] { RSSProcessControllerDidEndLoadItems(); });
        if (application_.systemVersionIsOver1080()) {
            const auto& preferences = application_.preferences();
            const auto added = preferences.find(QNPref_AddedLoginItem);
            // A null pointer stands for a settings file without any record of an added login item.
            if (QNLoginItemIsDue(added == preferences.end() ? nullptr : &added->second,
                                 application_.systemVersionString())) {
                setLoginContents();
            }
        }
    });
}

void QNAppController::explainWhyItEnds(std::string_view key) {
    // The lookup takes a pointer to a std::string, so the view is copied into a named string that
    // lives through the call.
    const std::string name(key);
    tellPerson(application_.localizedStringForKey(&name));
}

// A settings file the defaults could not read has been kept aside (or, where it could not be
// moved, left alone and not saved over): the person learns which file it was and where it went.
void QNAppController::tellOfDamagedSettings() {
    for (const orvel::DamagedFile& damaged : application_.userDefaults().damagedFiles()) {
        const bool kept = !damaged.keptAs.empty();
        const std::string key = kept ? "IDS_Err_DamagedSettings" : "IDS_Err_DamagedSettingsLeft";
        std::string message = application_.localizedStringForKey(&key);
        // The later field first, so that a path holding a field's text is not read as one.
        constexpr std::string_view kFile = "%1$s", kWhere = "%2$s";
        // Both positions are found before anything is replaced, and filling the later field first
        // keeps the earlier position valid. In "File %1$s moved to %2$s" they are 5 and 19;
        // filling 19 first leaves 5 right, whatever the length of the path.
        const auto file = message.find(kFile), where = message.find(kWhere);
        const auto fill = [&](std::size_t at, std::string_view field, const std::string& value) {
            // A translation may leave out a field; the value is then dropped and the rest of the
            // message still shown.
            if (at != std::string::npos) message.replace(at, field.size(), value);
        };
        const std::string whereText = kept ? damaged.keptAs.string() : damaged.reason;
        if (file != std::string::npos && (where == std::string::npos || file > where)) {
            fill(file, kFile, damaged.file.string());
            fill(where, kWhere, whereText);
        } else {
            fill(where, kWhere, whereText);
            fill(file, kFile, damaged.file.string());
        }
        tellPerson(message);
    }
}

void QNAppController::tellPerson(const std::string& message) {
    orvel::logLine(orvel::LogLevel::Error, "<!> " + message);
    if (outlets_.sayWhyItEnds) outlets_.sayWhyItEnds(message);
    // A background start (at log-in, after another program) shows no window of its own.
    const int type = QNAppLaunchType();
    if ((type == QNLaunchTypeUser || type == QNLaunchTypeAppCheckUpdate) && outlets_.showWhyItEnds)
        outlets_.showWhyItEnds(message);
}

bool QNAppController::applicationShouldOpenUntitledFile() {
    // Only the first call follows the launch type the process was started with. Later calls come
    // from someone asking a running notifier to open, so they count as a user start. The flag is
    // set before the start, so that a nested call is already a later one.
    if (!did_shouldOpenUntitledFile_) {
        did_shouldOpenUntitledFile_ = true;
        startWithCurrentType();
    } else {
        QNAppSetLaunchType(QNLaunchTypeUser);
        startUserLaunchType();
    }
    return true;
}

void QNAppController::applicationWillTerminate(orvel::ui::Application&) {
    guarded("-[QNAppController applicationWillTerminate:]", [this] {
        // The timer goes first so that it cannot begin a load during shutdown. The windows close
        // before the saves, so that anything changed by closing them is still written, and
        // finishSavingCache follows saveCache because that only hands the cache over.
        cancelInformationTimer();
        if (outlets_.closeTickerWindow) outlets_.closeTickerWindow();
        if (outlets_.closeFeedWindow) outlets_.closeFeedWindow();
        application_.savePreferences();
        if (outlets_.saveCache) outlets_.saveCache();
        // Nothing handed over is lost when the program ends (also at a logout's SIGTERM).
        if (outlets_.finishSavingCache) outlets_.finishSavingCache();
        center_.removeObserversOf(this);
        feedWindowOpening_.disconnect();
        loadEnd_.disconnect();
    });
}

void QNAppController::startWithCurrentType() {
    switch (QNAppLaunchType()) {
        case QNLaunchTypeUser:
            return startUserLaunchType();
        case QNLaunchTypeAppCheckUpdate:
            return startAppCheckUpdateType();
        case QNLaunchTypeAppLaunched:
            return startAppLaunchedType();
        case QNLaunchTypeLoginItems:
            return startLoginItemsType();
        case QNLaunchTypeInstaller:
            return startInstallerType();
        default:
            // An unknown type is only logged: no window opens, no load starts and the notifier
            // goes on running.
            orvel::logFormatted(orvel::LogLevel::Warning, "[?] unknown launch type[0x%08X]",
                                static_cast<unsigned>(QNAppLaunchType()));
    }
}

void QNAppController::startUserLaunchType() {
    // Read before the window opens, because afterwards hasWindow would be true and the first load
    // would never start. An open ticker counts too: the feed window then opens without a new load.
    const bool hadWindow = hasWindow();
    outlets_.openFeedWindow();
    if (!hadWindow) startRSSProcessLoadItemsWithDelay(kFullLoad);
}

void QNAppController::startAppCheckUpdateType() { startUserLaunchType(); }

void QNAppController::startAppLaunchedType() {
    startBackgroundType(QNPref_InformationAfterAppLaunchedEnabled, true);
}

void QNAppController::startLoginItemsType() {
    startBackgroundType(QNPref_InformationAfterLoginEnabled, false);
}

// A background start loads only if the service has not ended and both the general switch and the
// switch of this launch type are on. Otherwise it quits, unless a window is open that someone may
// be reading.
void QNAppController::startBackgroundType(std::string_view enabledKey, bool logReason) {
    // A missing key, a value that is not a boolean and false all count as off.
    const auto flag = [this](std::string_view key) {
        const auto& preferences = application_.preferences();
        const auto found = preferences.find(key);
        return found != preferences.end() && found->second.asBool() && *found->second.asBool();
    };
    const bool serviceEnded = application_.isServiceEnd();
    if (serviceEnded || !flag(QNPref_AutoConnectionEnabled) || !flag(enabledKey)) {
        if (logReason) {
            orvel::logFormatted(orvel::LogLevel::Info, "[i] %s",
                                serviceEnded ? "end this service" : "auto connection not enabled");
        }
        terminateIfNoWindow();
        return;
    }
    if (hasWindow()) return;
    // Within the server connection period there is nothing to fetch yet, so the process ends
    // instead of idling until it is over.
    if (application_.isPastServerConnectionPeriod()) {
        startInformationTimer();
    } else {
        terminateIfNoWindow();
    }
}

void QNAppController::startInstallerType() {
    // Opens nothing by itself; it only refreshes a feed window that is already showing.
    if (outlets_.isFeedWindowOpen()) startRSSProcessLoadItemsWithDelay(kFullLoad);
}

void QNAppController::appLaunchTypeDidChange() { startWithCurrentType(); }

void QNAppController::startInformationTimer() {
    // A pending timer of an application start is kept, so that repeated starts do not push its
    // firing back. One set for a log-in is replaced below.
    if (informationTimer_ && informationTimer_->isValid() && informationTimerType_ == QNLaunchTypeAppLaunched)
        return;
    const bool login = QNAppLaunchType() == QNLaunchTypeLoginItems;
    const std::string_view key =
        login ? QNPref_InformationAfterLoginInterval : QNPref_InformationAfterAppLaunchedInterval;
    double minutes = login ? kLoginIntervalDefault : kAppLaunchedIntervalDefault;
    const auto& preferences = application_.preferences();
    if (const auto found = preferences.find(key); found != preferences.end() && !found->second.asBool()) {
        if (const auto number = found->second.toDouble(); number && *number >= 0 && *number < 1e6)
            minutes = *number;
    }
    // Has to precede the two assignments below, since cancelling also resets the timer's type to
    // 0.
    cancelInformationTimer();
    const auto delay = std::chrono::duration_cast<orvel::Duration>(
        std::chrono::duration<double>(minutes * QNTimeInterval_1Minute));
    informationTimerType_ = QNAppLaunchType();
    informationTimer_ = framework_.runLoop().addTimer(delay, orvel::Duration::zero(),
                                                      [this](orvel::Timer&) { endInformationTimer(); });
    // Worked out for the log line only; the timer itself runs on the delay.
    const auto fireDate =
        std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::seconds>(delay);
    const std::time_t when = std::chrono::system_clock::to_time_t(fireDate);
    char text[64] = "";
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", std::localtime(&when));
    orvel::logFormatted(orvel::LogLevel::Info, "[i] infomation timer scheduled to date[%s]", text);
}

void QNAppController::cancelInformationTimer() {
    if (informationTimer_) informationTimer_->invalidate();
    informationTimer_.reset();
    informationTimerType_ = 0;
}

void QNAppController::endInformationTimer() {
    guarded("-[QNAppController endInformationTimer:]", [this] {
        // Dropped before the load starts, so that no spent timer is left to be taken for a pending
        // one.
        cancelInformationTimer();
        outlets_.startLoadItems(kPeriodicalLoad);
    });
}

void QNAppController::startRSSProcessLoadItemsWithDelay(std::int32_t loadType) {
    // On a later pass of the loop, so that the window that asked for it is up first.
    loadTimer_ =
        framework_.runLoop().addTimer(orvel::Duration::zero(), orvel::Duration::zero(),
                                      [this, loadType](orvel::Timer&) { outlets_.startLoadItems(loadType); });
}

void QNAppController::feedViewControllerWillOpenWindow() {
    // The pending background load is no longer needed: startUserLaunchType, which opens the
    // window, starts a full load itself if nothing was showing.
    guarded("-[QNAppController feedViewControllerWillOpenWindow:]", [this] { cancelInformationTimer(); });
}

void QNAppController::RSSProcessControllerDidEndLoadItems() {
    guarded("-[QNAppController RSSProcessControllerDidEndLoadItems:]", [this] {
        // Runs after each load, whether a person or the timer started it.
        if (outlets_.saveCache) outlets_.saveCache();
        outlets_.openTickerWindow();
    });
}

bool QNAppController::hasWindow() const {
    // An outlet that is not set counts as a closed window.
    return (outlets_.isFeedWindowOpen && outlets_.isFeedWindowOpen()) ||
           (outlets_.isTickerWindowOpen && outlets_.isTickerWindowOpen());
}

void QNAppController::terminateIfNoWindow() {
    if (!hasWindow()) framework_.terminate();
}

void QNAppController::setLoginContents() {
    if (outlets_.addLoginItem && !outlets_.addLoginItem()) {
        orvel::logLine(orvel::LogLevel::Error, "<!> failed to add login item");
        // Leaving before the record is made keeps a failed attempt from being noted as an added
        // login item.
        return;
    }
    application_.setAddedLoginItem();
}

void QNAppController::showPreferences() {
    guarded("-[QNAppController showPreferences:]", [this] {
        if (outlets_.runPreferencesPanelModal) outlets_.runPreferencesPanelModal();
    });
}

}  // namespace qn
