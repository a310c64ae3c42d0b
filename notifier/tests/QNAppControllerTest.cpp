// The notifier's launch types as a person meets them: what opens, what loads and when it quits.
#include "ui/QNAppController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "FileText.h"
#include "HeldCacheStore.h"
#include "QNPreferenceKeys.h"
#include "QNRSSCache.h"
#include "QNRSSProcessController.h"
#include "Quillon/QNLaunchFile.h"
#include "QuillonFixture.h"
#include "orvel/clock.h"

namespace qn::test {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Compared as a whole with what is said, shown and logged, so a change of wording in the
// application has to be made here too.
const std::string kNoPortal =
    "Orvel Quillon 2 has no news portal to read, so it has nothing to show. Set the portal's address as "
    "\u201cPortal URL\u201d in ~/.config/com.orvel.quillon2.plist.";

// The controllers around the delegate, recorded; windows open as the delegate asks.
class AppControllerTest : public QuillonFixture {
protected:
    // The portal's address is set so that the delegate gets past its check for one. Nothing is
    // fetched from it, because the startLoadItems outlet only records the call. Tests of the
    // missing portal remove it again.
    AppControllerTest() {
        defaults_->set(std::string(QNPref_PortalURL), orvel::Value(std::string("http://127.0.0.1:1/portal")));
        MakeApplication();
    }
    // Each action outlet adds a line to calls_, so tests check the order of the actions as well as
    // their presence. The feed window's outlets also keep feedOpen_ up to date, which the delegate
    // reads back through isFeedWindowOpen; the ticker's leave tickerOpen_ alone.
    QNAppOutlets outlets() {
        QNAppOutlets o;
        o.openFeedWindow = [this] { calls_.push_back("openFeedWindow"), feedOpen_ = true; };
        o.closeFeedWindow = [this] { calls_.push_back("closeFeedWindow"), feedOpen_ = false; };
        o.isFeedWindowOpen = [this] { return feedOpen_; };
        o.openTickerWindow = [this] { calls_.push_back("openTickerWindow"); };
        o.closeTickerWindow = [this] { calls_.push_back("closeTickerWindow"); };
        o.isTickerWindowOpen = [this] { return tickerOpen_; };
        o.startLoadItems = [this](std::int32_t type) {
            // Thrown before the call is recorded, so a failed load leaves no "load" line.
            if (failLoad_) throw std::runtime_error("boom");
            calls_.push_back("load " + std::to_string(type));
        };
        // Recorded first, then passed on to a real cache if the test made one with makeCache.
        // Without one the save is only a line in calls_.
        o.saveCache = [this] {
            calls_.push_back("saveCache");
            if (cache_) cache_->saveToFile();
        };
        o.finishSavingCache = [this] {
            calls_.push_back("finishSavingCache");
            if (cache_) cache_->finishSaving();
        };
        o.addLoginItem = [this] { return calls_.push_back("addLoginItem"), true; };
        o.sayWhyItEnds = [this](const std::string& why) { calls_.push_back("say: " + why); };
        o.showWhyItEnds = [this](const std::string& why) { calls_.push_back("show: " + why); };
        o.feedWindowWillOpen = &feedWindowWillOpen_;
        o.loadDidEnd = &loadDidEnd_;
        return o;
    }
    // The delegate of a notifier started with `type`, launched as far as its first open request.
    QNAppController& launch(int type) {
        // The launch type is global and decides what the delegate does while launching, so it is
        // set first. A framework that terminated during launch gets no open request. The loop then
        // runs until idle, but a timer due later stays pending until the test moves clock_.
        QNAppSetLaunchType(type);
        controller_ = std::make_shared<QNAppController>(*application_, framework_, outlets(), center_);
        framework_.setDelegate(controller_);
        framework_.finishLaunching();
        if (!framework_.isTerminated()) controller_->applicationShouldOpenUntitledFile();
        loop_.runUntilIdle();
        return *controller_;
    }
    // A second call replaces the cache, so a reference from an earlier call must not be used after
    // it.
    QNRSSCache& makeCache(QNCacheStore store = {}) {
        cache_ = std::make_unique<QNRSSCache>(*resources_, *defaults_, folder_.path() / "cache",
                                              folder_.path() / "run", std::move(store));
        return *cache_;
    }
    // Writes to the preferences of the present application, so call it after MakeApplication.
    void setPreference(std::string_view key, orvel::Value value) {
        application_->preferences().insert_or_assign(std::string(key), std::move(value));
    }
    // With these three set, both background launch types, after another application and after
    // log-in, may wait for their timer. Without them the delegate quits.
    void backgroundAllowed() {
        setPreference(QNPref_AutoConnectionEnabled, true);
        setPreference(QNPref_InformationAfterAppLaunchedEnabled, true);
        setPreference(QNPref_InformationAfterLoginEnabled, true);
    }
    // Gives the time left by the test clock, so tests can compare it exactly. No timer and a timer
    // that is no longer valid both give an empty result.
    std::optional<orvel::Duration> timerDelay() const {
        const auto& timer = controller_->informationTimer();
        if (!timer || !timer->isValid()) return std::nullopt;
        return timer->fireDate() - clock_.now();
    }

    // Declared before the loop, which refers to it, and the loop before the framework: members are
    // destroyed in reverse order, so each outlives its user.
    orvel::TestClock clock_;
    orvel::RunLoop loop_{clock_};
    orvel::NotificationCenter center_;  // outlives the delegate the framework holds
    orvel::ui::Application framework_{loop_};
    std::shared_ptr<QNAppController> controller_;
    std::optional<HeldCacheStore> held_;  // outlives the cache that writes through it
    std::unique_ptr<QNRSSCache> cache_;   // the cache saved, where a test makes one
    std::vector<std::string> calls_;
    bool feedOpen_ = false, tickerOpen_ = false, failLoad_ = false;
    // Stand for the feed view controller's and the load controller's.
    orvel::Signal<> feedWindowWillOpen_, loadDidEnd_;
};

TEST_F(AppControllerTest, StartedByTheUserTheFeedWindowOpensAndAFullLoadStarts) {
    // Both types stand for a person's start and must lead to the same calls.
    for (int type : {QNLaunchTypeUser, QNLaunchTypeAppCheckUpdate}) {
        calls_.clear();
        feedOpen_ = false;
        launch(type);
        // The login item comes first because it is added while launching finishes, before the open
        // request that opens the window and starts the load.
        EXPECT_EQ(calls_, (std::vector<std::string>{"addLoginItem", "openFeedWindow", "load 2"})) << type;
        EXPECT_FALSE(framework_.isTerminated());
        // The next pass must find things as the first did. The mark of the added login item is
        // taken out of the user defaults and the preferences alike, or "addLoginItem" would be
        // missing the second time.
        framework_.setDelegate(nullptr);
        defaults_->remove(QNPref_AddedLoginItem);
        application_->preferences().erase(std::string(QNPref_AddedLoginItem));
    }
}

TEST_F(AppControllerTest, AnotherOpenRequestOnlyBringsTheWindowForward) {
    launch(QNLaunchTypeInstaller);
    EXPECT_EQ(calls_, std::vector<std::string>{"addLoginItem"});  // no window: nothing loads
    EXPECT_FALSE(framework_.isTerminated());
    // The first open request came within launch and opened nothing for the installer type. This
    // second one turns the type into a user's start, opens the window and loads.
    controller_->applicationShouldOpenUntitledFile();
    loop_.runUntilIdle();
    EXPECT_EQ(QNAppLaunchType(), QNLaunchTypeUser);
    // With the window open already, a third request asks for it again but starts no load, so "load
    // 2" stands only once in the list below.
    controller_->applicationShouldOpenUntitledFile();
    loop_.runUntilIdle();
    EXPECT_EQ(calls_,
              (std::vector<std::string>{"addLoginItem", "openFeedWindow", "load 2", "openFeedWindow"}));
}

TEST_F(AppControllerTest, InstallerLoadsOnlyWhileTheFeedWindowIsOpen) {
    for (const bool open : {true, false}) {
        // A fresh application has no mark of an added login item, so both passes begin with
        // "addLoginItem" and differ only in the load.
        Restart();
        MakeApplication();
        calls_.clear();
        // Set before the launch, because the delegate asks whether the window is open when it
        // decides about loading.
        feedOpen_ = open;
        launch(QNLaunchTypeInstaller);
        EXPECT_EQ(calls_, open ? (std::vector<std::string>{"addLoginItem", "load 2"})
                               : (std::vector<std::string>{"addLoginItem"}))
            << open;
    }
}

// Each case launches a background type and checks that it either sets a timer with the right delay
// or terminates at once. Where there is a timer, the clock is moved on to see it load.
TEST_F(AppControllerTest, BackgroundTypesWaitForTheInformationTimerOrQuit) {
    struct Case {
        int type;
        bool allowed, serviceEnded, recentlyConnected;
        std::optional<double> interval;        // minutes, under the type's own key
        std::optional<orvel::Duration> delay;  // none: terminated at once
        std::string log;
    };
    // Without an interval of its own the first type waits 0 minutes and the log-in type 30; a
    // stored interval replaces that, so 5.0 gives five minutes. The last four cases quit:
    // connecting not allowed for either type, the service ended, and a connection made only just
    // now. An empty log text means that the log is not checked, not that it must be empty.
    const Case cases[] = {
        {QNLaunchTypeAppLaunched, true, false, false, std::nullopt, seconds(0), ""},
        {QNLaunchTypeAppLaunched, true, false, false, 5.0, minutes(5), ""},
        {QNLaunchTypeLoginItems, true, false, false, std::nullopt, minutes(30), ""},
        {QNLaunchTypeLoginItems, true, false, false, 2.0, minutes(2), ""},
        {QNLaunchTypeAppLaunched, false, false, false, std::nullopt, std::nullopt,
         "[i] auto connection not enabled"},
        {QNLaunchTypeAppLaunched, true, true, false, std::nullopt, std::nullopt, "[i] end this service"},
        {QNLaunchTypeLoginItems, false, false, false, std::nullopt, std::nullopt, ""},
        {QNLaunchTypeAppLaunched, true, false, true, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const std::string label =
            "type " + std::to_string(c.type) + " interval " + std::to_string(c.interval.value_or(-1));
        Restart();
        defaults_->set(std::string(QNPref_PortalURL), orvel::Value(std::string("http://127.0.0.1:1/portal")));
        MakeApplication();
        // "12" is the mark the delegate would store itself, so no login item is due and calls_
        // holds nothing but the load.
        setPreference(QNPref_AddedLoginItem, std::string("12"));
        if (c.allowed) backgroundAllowed();
        if (c.serviceEnded) application_->setServiceEnd(true);
        // Makes now the last connection, which alone is enough to end a background start that is
        // otherwise allowed.
        if (c.recentlyConnected) application_->setLastConnectDate();
        if (c.interval) {
            // The two types read their intervals from different keys, so the value must go under
            // the key of the type being tested.
            setPreference(c.type == QNLaunchTypeLoginItems ? QNPref_InformationAfterLoginInterval
                                                           : QNPref_InformationAfterAppLaunchedInterval,
                          *c.interval);
        }
        // Cleared after the setup, so that only what the launch does is judged.
        calls_.clear();
        ClearLog();
        // Each case has a framework of its own, since the termination of one case must not show in
        // the next.
        orvel::ui::Application framework(loop_);
        controller_ = std::make_shared<QNAppController>(*application_, framework, outlets(), center_);
        framework.setDelegate(controller_);
        QNAppSetLaunchType(c.type);
        framework.finishLaunching();
        controller_->applicationShouldOpenUntitledFile();
        // An empty delay stands for termination, so exactly one of the two holds: the framework
        // has ended or a timer is waiting.
        EXPECT_EQ(framework.isTerminated(), !c.delay) << label;
        EXPECT_EQ(timerDelay(), c.delay) << label;
        if (!c.log.empty()) {
            const std::vector<std::string> log = Log();
            EXPECT_NE(std::find(log.begin(), log.end(), c.log), log.end()) << label;
        }
        if (c.delay) {
            // Moving the clock by exactly the delay is enough to fire the timer, also when the
            // delay is 0. The load is of type 1, unlike the 2 of a person's start, and the
            // controller lets go of the timer afterwards.
            orvel::advanceAndRun(clock_, loop_, *c.delay);
            EXPECT_EQ(calls_, std::vector<std::string>{"load 1"}) << label;
            EXPECT_FALSE(controller_->informationTimer());
        }
        // The controller was made with this pass's framework, so both holders let go of it before
        // that framework goes out of scope.
        framework.setDelegate(nullptr);
        controller_.reset();
    }
}

TEST_F(AppControllerTest, APendingAppLaunchedTimerKeepsItsDateAndALoginTimerIsReplaced) {
    backgroundAllowed();
    // Only the interval of the other type is set, so the log-in launch below still gets its
    // default of 30 minutes.
    setPreference(QNPref_InformationAfterAppLaunchedInterval, 10.0);
    launch(QNLaunchTypeLoginItems);
    EXPECT_EQ(timerDelay(), minutes(30));
    // An AppLaunched request replaces the log-in timer with its own delay...
    orvel::advanceAndRun(clock_, loop_, minutes(1));
    // The type is set before the notice is posted, because the delegate acts on the type when the
    // notice arrives.
    QNAppSetLaunchType(QNLaunchTypeAppLaunched);
    QNAppLaunchTypeDidChangeNotification.post(center_);
    EXPECT_EQ(timerDelay(), minutes(10));
    // ...and a second one keeps it, date and all.
    orvel::advanceAndRun(clock_, loop_, minutes(4));
    QNAppLaunchTypeDidChangeNotification.post(center_);
    // Ten minutes less the four that have passed. A timer made anew by the second notice would
    // show ten again.
    EXPECT_EQ(timerDelay(), minutes(6));
    // The feed window opening cancels it.
    feedWindowWillOpen_.emit();
    EXPECT_FALSE(timerDelay());
}

TEST_F(AppControllerTest, AFinishedLoadSavesTheCacheAndOpensTheTickerOnlyFromItsController) {
    launch(QNLaunchTypeUser);
    calls_.clear();
    // A load notice from a signal other than the one in the outlets must have no effect.
    QNLoadNotices stranger;
    stranger.didEndLoadItems.emit();
    EXPECT_TRUE(calls_.empty());
    loadDidEnd_.emit();
    // The save is asked for before the ticker opens.
    EXPECT_EQ(calls_, (std::vector<std::string>{"saveCache", "openTickerWindow"}));
}

// The read marks saved at a load's end held the main thread for the whole write and its syncs
// (30 ms at 10,000 notices), and the windows answered nothing meanwhile: the loop now goes on.
TEST_F(AppControllerTest, AFinishedLoadsCacheSaveHoldsUpNeitherTheLoopNorTheTicker) {
    // The held store writes to the real user defaults, but only once the test releases it, so the
    // save is certain to be unfinished during the checks below.
    HeldCacheStore& held = held_.emplace(QNUserDefaultsCacheStore(*defaults_));
    QNRSSCache& cache = makeCache(held.store());
    // Passing true creates the record for a title not yet known. The mark gives the save something
    // that can be found again at the end.
    cache.itemInfoForTitle("Firmware 1.1", true)->insert_or_assign("Clicked", orvel::Value(true));
    launch(QNLaunchTypeUser);
    calls_.clear();
    loadDidEnd_.emit();
    bool answered = false;
    // If the save blocked the main thread, this would run only after the held write had given up
    // waiting, and gaveUp() below would tell.
    loop_.perform([&] { answered = true; });
    loop_.runUntilIdle();
    EXPECT_TRUE(answered);
    EXPECT_EQ(calls_, (std::vector<std::string>{"saveCache", "openTickerWindow"}));
    EXPECT_TRUE(held.written().empty()) << "the save ended before the loop went on";
    // The release has to come before finishSaving, which waits for the write. In the other order
    // the write would sit out its limit of ten seconds and set gaveUp().
    held.release();
    ASSERT_TRUE(cache.finishSaving());
    EXPECT_FALSE(held.gaveUp());
    // A second UserDefaults on the same folder shows what reached the file, not what defaults_
    // holds in memory.
    const auto items = orvel::UserDefaults(folder_.path() / "defaults", "com.orvel.quillon2").value("Items");
    ASSERT_TRUE(items);
    EXPECT_NE(items->find("Firmware 1.1"), nullptr);
}

TEST_F(AppControllerTest, WithoutAPortalItQuitsBeforeAnythingHappens) {
    // Removed after the fixture has made the application, which works because the delegate looks
    // for the address only at launch.
    defaults_->remove(QNPref_PortalURL);
    launch(QNLaunchTypeUser);
    EXPECT_TRUE(framework_.isTerminated());
    // No login item, window or load appears before the end. Terminating still closes both windows
    // and saves, and the wait for the save comes last.
    EXPECT_EQ(calls_,
              (std::vector<std::string>{"say: " + kNoPortal, "show: " + kNoPortal, "closeTickerWindow",
                                        "closeFeedWindow", "saveCache", "finishSavingCache"}));
}

// A settings file cut in half was read as no settings and saved over at the end: the portal's
// address and every read mark were gone. It is kept aside, and the person learns where.
TEST_F(AppControllerTest, ADamagedSettingsFileIsKeptAndThePersonTold) {
    // Written out first, so that there is a complete file to cut in half.
    ASSERT_TRUE(defaults_->synchronize());
    const auto file = defaults_->file();
    const std::string whole = orvel::test::fileText(file);
    const std::string half = whole.substr(0, whole.size() / 2);
    std::ofstream(file, std::ios::trunc) << half;
    // Restarting makes the settings be read again, this time from the damaged file.
    Restart();
    MakeApplication();
    launch(QNLaunchTypeUser);
    const auto damaged = defaults_->damagedFiles();
    ASSERT_EQ(damaged.size(), 1u);
    const std::string told = "The settings file " + file.string() +
                             " could not be read, so Orvel Quillon 2 goes on with its default settings. "
                             "The damaged file is kept as " +
                             damaged[0].keptAs.string() + ".";
    // The damage is told first. The portal's address was lost with the settings, so the missing
    // portal is reported next and the notifier ends as it does without one.
    EXPECT_EQ(calls_, (std::vector<std::string>{"say: " + told, "show: " + told, "say: " + kNoPortal,
                                                "show: " + kNoPortal, "closeTickerWindow", "closeFeedWindow",
                                                "saveCache", "finishSavingCache"}));
    const auto log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "<!> " + told), log.end());
    // The file set aside holds the damaged bytes unchanged.
    EXPECT_EQ(orvel::test::fileText(damaged[0].keptAs), half);
}

TEST_F(AppControllerTest, WithoutAPortalOnlyAPersonsStartShowsWhyItEnds) {
    defaults_->remove(QNPref_PortalURL);
    const struct {
        int type;
        bool shown;
    } cases[] = {{QNLaunchTypeUser, true},
                 {QNLaunchTypeAppCheckUpdate, true},
                 {QNLaunchTypeAppLaunched, false},
                 {QNLaunchTypeLoginItems, false},
                 {QNLaunchTypeInstaller, false}};
    // The delegate method is called directly and the controller is never set as the framework's
    // delegate. Terminating therefore calls nothing back, and calls_ holds only the messages,
    // without the closing and saving seen in the tests above. The reason is said and logged for
    // each type, but shown only for the two that a person starts.
    for (const auto& c : cases) {
        calls_.clear();
        QNAppSetLaunchType(c.type);
        orvel::ui::Application framework(loop_);
        QNAppController controller(*application_, framework, outlets(), center_);
        controller.applicationWillFinishLaunching(framework);
        std::vector<std::string> expected{"say: " + kNoPortal};
        if (c.shown) expected.push_back("show: " + kNoPortal);
        EXPECT_EQ(calls_, expected) << c.type;
        EXPECT_EQ(Log().back(), "<!> " + kNoPortal);
        EXPECT_TRUE(framework.isTerminated());
    }
}

TEST_F(AppControllerTest, TheLoginItemIsAddedWhenNeverAddedOrTheMinorVersionChanged) {
    const struct {
        std::optional<std::string> added;
        bool due;
    } cases[] = {{std::nullopt, true}, {"12", false}, {"10.7", true}, {"12.4", true}, {"", false}};
    // The stored mark is compared with "12", the one written when the item is added. "10.7" and
    // "12.4" differ from it, so the item is due again. An empty text is a stored mark, not a
    // missing one, and nothing is due.
    for (const auto& c : cases) {
        Restart();
        defaults_->set(std::string(QNPref_PortalURL), orvel::Value(std::string("http://127.0.0.1:1/portal")));
        MakeApplication();
        if (c.added) setPreference(QNPref_AddedLoginItem, *c.added);
        calls_.clear();
        orvel::ui::Application framework(loop_);
        QNAppController controller(*application_, framework, outlets(), center_);
        controller.applicationWillFinishLaunching(framework);
        // When the item is due, adding it must be the very first call; otherwise that call must
        // not come first.
        EXPECT_EQ(!calls_.empty() && calls_.front() == "addLoginItem", c.due) << c.added.value_or("(none)");
        const auto stored = application_->preferences().find(QNPref_AddedLoginItem);
        ASSERT_NE(stored, application_->preferences().end());
        // In the other cases the entry is there because the test stored it, so its value proves
        // nothing about the delegate.
        if (c.due) {
            EXPECT_EQ(*stored->second.asString(), "12");
        }
        // The controller lives on the stack while center_ goes on through all cases, so what it
        // registered is taken out before it is destroyed.
        center_.removeObserversOf(&controller);
    }
}

TEST_F(AppControllerTest, TerminationClosesBothWindowsAndSavesSettingsAndCache) {
    launch(QNLaunchTypeUser);
    calls_.clear();
    // Changed after the launch, so until termination the new value exists only in the
    // application's preferences.
    setPreference(QNPref_AutoConnectionEnabled, true);
    framework_.terminate();
    EXPECT_EQ(calls_, (std::vector<std::string>{"closeTickerWindow", "closeFeedWindow", "saveCache",
                                                "finishSavingCache"}));
    // Read afresh from the folder, to prove that terminating wrote the preferences out and did not
    // just keep them in memory.
    orvel::UserDefaults reread(folder_.path() / "defaults", "com.orvel.quillon2");
    const auto saved = reread.value(QNPref_Preferences);
    ASSERT_TRUE(saved && saved->find(QNPref_AutoConnectionEnabled));
    EXPECT_TRUE(*saved->find(QNPref_AutoConnectionEnabled)->asBool());
}

TEST_F(AppControllerTest, AFailingLoadIsLoggedAndTheLoopGoesOn) {
    // The load must come from the information timer here, so the background start has to be
    // allowed; its default delay is 0.
    backgroundAllowed();
    setPreference(QNPref_AddedLoginItem, std::string("12"));
    failLoad_ = true;
    launch(QNLaunchTypeAppLaunched);
    // Moving the clock by nothing still fires a timer that is due now. The outlet throws inside
    // the timer's callback.
    orvel::advanceAndRun(clock_, loop_, seconds(0));
    // The exception is caught within the callback and its text logged. Had it escaped into the
    // loop, the advance above would have thrown and ended the test.
    EXPECT_EQ(Log().back(),
              "<!> caught exception: function[-[QNAppController endInformationTimer:]] exception[boom])");
    EXPECT_FALSE(framework_.isTerminated());
}

}  // namespace
}  // namespace qn::test
