// The notifier's application delegate: what each launch type does (feed window, background load
// after the information timer, or quitting), the login item, and saving everything at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "QNApplication.h"
#include "orvel/notification_center.h"
#include "orvel/run_loop.h"
#include "orvel/signal.h"
#include "orvel/ui/application.h"
#include "orvel/ui/object.h"

namespace qn {

inline constexpr double QNTimeInterval_1Minute = 60.0;

// The objects the main interface file makes beside the delegate, as the delegate reaches them.
struct QNAppOutlets {
    std::function<void()> openFeedWindow;
    std::function<void()> closeFeedWindow;
    std::function<bool()> isFeedWindowOpen;
    std::function<void()> openTickerWindow;
    std::function<void()> closeTickerWindow;
    std::function<bool()> isTickerWindowOpen;
    std::function<void(std::int32_t loadType)> startLoadItems;
    // Hands the cache to its writer; `finishSavingCache` waits until it is written (the end).
    std::function<void()> saveCache;
    std::function<void()> finishSavingCache;
    std::function<void()> runPreferencesPanelModal;
    // Registers the login item (the XDG autostart entry); false when it could not be written.
    std::function<bool()> addLoginItem;
    // Why the notifier ends before showing anything, or that its settings file was found damaged:
    // `sayWhyItEnds` writes it on standard error (always), `showWhyItEnds` in an alert (only when
    // the person started it and a display is there).
    std::function<void(const std::string&)> sayWhyItEnds;
    std::function<void(const std::string&)> showWhyItEnds;
    // The feed window's opening and the load controller's end of a load, heard from the finish of
    // launching on (null: none).
    orvel::Signal<>* feedWindowWillOpen = nullptr;
    orvel::Signal<>* loadDidEnd = nullptr;
};

class QNAppController : public orvel::ui::Object, public orvel::ui::ApplicationDelegate {
public:
    QNAppController(QNApplication& application, orvel::ui::Application& framework, QNAppOutlets outlets,
                    orvel::NotificationCenter& center = orvel::NotificationCenter::defaultCenter());
    ~QNAppController() override;
    std::string className() const override { return "QNAppController"; }

    void applicationWillFinishLaunching(orvel::ui::Application&) override;
    // At launch and whenever the running notifier is asked to open again; always true.
    bool applicationShouldOpenUntitledFile();
    void applicationWillTerminate(orvel::ui::Application&) override;

    void startWithCurrentType();
    void startUserLaunchType();
    void startAppCheckUpdateType();
    void startAppLaunchedType();
    void startLoginItemsType();
    void startInstallerType();
    void appLaunchTypeDidChange();

    void startInformationTimer();
    void cancelInformationTimer();
    void endInformationTimer();
    void startRSSProcessLoadItemsWithDelay(std::int32_t loadType);
    void feedViewControllerWillOpenWindow();
    void RSSProcessControllerDidEndLoadItems();

    bool hasWindow() const;
    void terminateIfNoWindow();
    void setLoginContents();
    void showPreferences();

    // The pending information timer (tests read its firing date).
    const std::shared_ptr<orvel::Timer>& informationTimer() const { return informationTimer_; }
    std::int32_t informationTimerType() const { return informationTimerType_; }

private:
    // Runs `body`, logging any exception under the operation's name and going on.
    void guarded(const char* function, const std::function<void()>& body);
    void startBackgroundType(std::string_view enabledKey, bool logReason);
    void explainWhyItEnds(std::string_view key);
    void tellOfDamagedSettings();
    // On standard error and in the log, and in an alert when the person started the notifier.
    void tellPerson(const std::string& message);

    QNApplication& application_;
    orvel::ui::Application& framework_;
    QNAppOutlets outlets_;
    orvel::NotificationCenter& center_;
    orvel::Connection feedWindowOpening_, loadEnd_;
    std::shared_ptr<orvel::Timer> informationTimer_;
    std::int32_t informationTimerType_ = 0;
    std::shared_ptr<orvel::Timer> loadTimer_;
    bool did_shouldOpenUntitledFile_ = false;
};

}  // namespace qn
