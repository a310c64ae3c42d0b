/*
 * Drives the preferences panel as a person would and checks what it shows, what it saves and which
 * notifications it posts. Run() prepares a script, then opens the modal panel; the script works
 * the controls while the panel is up and ends with OK or Cancel. Settings are put into the
 * application's live dictionary through Preferences() before the controller is made. Afterwards
 * they are read there, or through Stored() where the test is about what was saved.
 */
#include <filesystem>

#include "../src/ui/QNPreferenceController.h"
#include "QNPreferenceRules.h"
#include "QuillonFixture.h"
#include "orvel/notification_center.h"
#include "orvel/run_loop.h"
#include "orvel/ui/application.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_metrics.h"

namespace qn::test {
namespace {

using orvel::Value;
using orvel::ui::testing::Driver;
using orvel::ui::testing::WhenShown;

// Tags of the panel's controls in its interface file.
enum : int {
    kTabs = 10,
    kOK = 11,
    kCancel = 12,
    kAutoConnect = 101,
    kInterval = 104,
    kDetails = 105,
    kFirmware = 201,
    kCategories = 203,
    kCount = 205,
    kLanguage = 303,
    kAfterLogin = 403,
    kAfterApp = 405,
    kSheetOK = 411,
    kSheetCancel = 412,
};

class QNPreferenceControllerTest : public QuillonFixture {
protected:
    // The observer counts into this fixture, while the default center is shared and lives on. The
    // destructor therefore has to remove it, or a later notification would write to a destroyed
    // object.
    QNPreferenceControllerTest() {
        observer_ = QNPreferenceFirmwareDidChangeNotification.observe(
            orvel::NotificationCenter::defaultCenter(), nullptr, [this] { ++firmwareNotifications_; });
    }
    ~QNPreferenceControllerTest() override {
        orvel::NotificationCenter::defaultCenter().removeObserver(observer_);
    }

    // Opens the panel on `tab` and lets `person` use it; the panel must have been shown.
    void Run(QNPreferenceController& controller, std::string_view tab, std::function<void(Driver&)> person) {
        // The script has to be in place before the panel opens, because the modal call does not
        // return until the panel is closed. ran() is checked afterwards, since the expectations
        // inside a script that never ran would otherwise be passed over in silence.
        WhenShown answer(std::move(person), app_);
        controller.runPreferencesPanelModal(tab);
        EXPECT_TRUE(answer.ran());
        EXPECT_EQ(answer.failure(), "");
    }

    Value::Dictionary& Preferences() { return application_->preferences(); }
    // Looks in the saved defaults, not in the live dictionary. The local `value` keeps the data
    // alive while `found` points into it. A missing key gives "(none)", so a comparison fails with
    // a readable value instead of following a null pointer.
    Value Stored(std::string_view key) {
        const auto value = defaults_->value(QNPref_Preferences);
        const Value* found = value ? value->find(key) : nullptr;
        return found ? *found : Value("(none)");
    }

    // app_ is built on loop_, so loop_ must be declared first: members are constructed in this
    // order and destroyed in reverse.
    orvel::RunLoop loop_;
    orvel::ui::Application app_{loop_};
    orvel::NotificationCenter::ObserverId observer_ = 0;
    int firmwareNotifications_ = 0;
};

TEST_F(QNPreferenceControllerTest, ShowsTheSettingsWithDefaultsForWrongKindsAndOKSavesThem) {
    MakeApplication();
    // Text stands where a flag and a number of days are due, and an array where a count is due.
    // The panel is to show its defaults for them: on, a week and 5.
    Preferences().insert_or_assign("Auto Connection Enabled", Value("yes"));
    Preferences().insert_or_assign("Auto Connection Interval", Value("fortnight"));
    Preferences().insert_or_assign("Firmware Category Count", Value(Value::Array{}));
    QNPreferenceController controller(*application_);
    Run(controller, "schedule", [](Driver& d) {
        EXPECT_EQ(d.window().title(), "Preferences");
        auto& autoConnect = dynamic_cast<orvel::ui::Button&>(d.find(kAutoConnect));
        EXPECT_EQ(autoConnect.state(), orvel::ui::OnState);  // the default, YES
        auto& interval = dynamic_cast<orvel::ui::PopUpButton&>(d.find(kInterval));
        EXPECT_EQ(interval.titleOfSelectedItem(), "Week");
        // The titles stand for days: "Two weeks" is saved as 14.
        d.choose(kInterval, "Two weeks");
        d.choose(kTabs, "Firmware");
        EXPECT_EQ(dynamic_cast<orvel::ui::PopUpButton&>(d.find(kCount)).titleOfSelectedItem(), "5");
        d.click(kOK);
    });
    EXPECT_EQ(Stored("Auto Connection Enabled"), Value(true));
    EXPECT_EQ(Stored("Auto Connection Interval"), Value(14));
    // The sheet with this interval was never opened, yet OK saves its value along with the rest.
    EXPECT_EQ(Stored("Information After Login Interval"), Value(30));
    EXPECT_EQ(Stored("Firmware Category Count"), Value(5));
    // The tab is recorded by its identifier, "firmware", not by the title "Firmware" that the
    // script chose.
    EXPECT_EQ(Preferences().at("Last Selected Preferences Tab"), Value("firmware"));
    EXPECT_EQ(firmwareNotifications_, 0);  // a count of the wrong kind reads as the default
}

TEST_F(QNPreferenceControllerTest, TheFirmwareNotificationFollowsOnlyAFirmwareChange) {
    struct Case {
        const char* what;
        std::function<void(Driver&)> change;
        int notifications;
    };
    // A change to the count, to a category or to the check box posts one notification. OK without
    // a change posts none, and neither does a change on another tab.
    const Case cases[] = {
        {"nothing", [](Driver&) {}, 0},
        {"the count", [](Driver& d) { d.choose(kCount, "10"); }, 1},
        {"a category", [](Driver& d) { d.selectRow(kCategories, 0); }, 1},
        {"the check box", [](Driver& d) { d.setChecked(kFirmware, false); }, 1},
        {"a schedule", [](Driver& d) { d.setChecked(kAutoConnect, false); }, 0},
    };
    for (const Case& c : cases) {
        Restart();
        MakeApplication();
        // Firmware has to be on at the start, so that unticking the box is a real change.
        Preferences().insert_or_assign("Firmware Enabled", Value(true));
        // The fixture serves all the cases, so the counter starts again for each.
        firmwareNotifications_ = 0;
        QNPreferenceController controller(*application_);
        Run(controller, "firmware", [&c](Driver& d) {
            // The panel opens on the Firmware tab, and the check box of this case lies on another
            // one.
            if (std::string(c.what) == "a schedule") d.choose(kTabs, "Schedule");
            c.change(d);
            d.click(kOK);
        });
        EXPECT_EQ(firmwareNotifications_, c.notifications) << c.what;
        EXPECT_NE(Stored("Auto Connection Interval"), Value("(none)")) << c.what << ": always saved";
    }
}

TEST_F(QNPreferenceControllerTest, NoCategoryChosenKeepsThePanelOnTheFirmwareTab) {
    MakeApplication();
    Preferences().insert_or_assign("Firmware Enabled", Value(true));
    // The list is given out of alphabetical order, so that the table's sorting shows: Camera, not
    // displayed, becomes row 0 and Lens, displayed, row 1.
    Preferences().insert_or_assign(
        "Firmware Category List",
        Value(
            Value::Array{Value(Value::Dictionary{{"Name", Value("Lens")}, {"IsDisplay", Value(true)}}),
                         Value(Value::Dictionary{{"Name", Value("Camera")}, {"IsDisplay", Value(false)}})}));
    QNPreferenceController controller(*application_);
    std::vector<std::string> alerts;
    Run(controller, "", [&alerts](Driver& d) {
        auto& tabs = dynamic_cast<orvel::ui::TabView&>(d.find(kTabs));
        EXPECT_EQ(tabs.selectedItem()->identifier(), "schedule");  // nothing stored: the first tab
        d.choose(kTabs, "Firmware");
        auto& table = dynamic_cast<orvel::ui::TableView&>(d.find(kCategories));
        const orvel::ui::TableColumn& column = *table.tableColumns().front();
        EXPECT_FALSE(table.valueAt(column, 0).toBool()) << "sorted: Camera first";
        EXPECT_TRUE(table.valueAt(column, 1).toBool());
        d.selectRow(kCategories, 1);  // unticks Lens: none left
        // There are two ways to leave the tab, choosing another and pressing OK. Both have to
        // bring up the alert and leave the Firmware tab selected.
        for (const auto& leave : std::vector<std::function<void()>>{[&] { d.choose(kTabs, "Schedule"); },
                                                                    [&] { d.click(kOK); }}) {
            // The alert comes up as a result of leave(), so its script must be waiting beforehand.
            // `a` drives the alert, `d` the panel beneath it.
            WhenShown alert([&alerts](Driver& a) {
                a.find("Choose at least one kind of product for the firmware updates.");
                alerts.push_back(a.window().title());
                a.click("OK");
            });
            leave();
            d.settle();
            EXPECT_TRUE(alert.ran());
            EXPECT_EQ(alert.failure(), "");
            EXPECT_EQ(tabs.selectedItem()->identifier(), "firmware");
        }
        d.setChecked(kFirmware, false);  // no firmware notices: nothing to choose
        d.click(kOK);
    });
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(Stored("Firmware Enabled"), Value(false));
}

TEST_F(QNPreferenceControllerTest, CancelLeavesTheSettingsButRecordsTheTab) {
    MakeApplication();
    // A copy, not a reference: a reference into the dictionary would follow any change and the
    // later comparison would hold for nothing.
    const Value before = Preferences().at("Auto Connection Interval");
    QNPreferenceController controller(*application_);
    Run(controller, "language", [](Driver& d) {
        d.choose(kTabs, "Schedule");
        d.setChecked(kAutoConnect, true);
        d.choose(kInterval, "Month");
        d.click(kCancel);
    });
    EXPECT_EQ(Preferences().at("Auto Connection Interval"), before);
    // The script ticked this box, so false here means that Cancel dropped the tick.
    EXPECT_EQ(Preferences().at("Auto Connection Enabled"), Value(false));
    EXPECT_EQ(Preferences().at("Last Selected Preferences Tab"), Value("schedule"));
    EXPECT_EQ(firmwareNotifications_, 0);
    // The next opening from the menu shows the tab used last.
    Run(controller, "menu item", [](Driver& d) {
        EXPECT_EQ(dynamic_cast<orvel::ui::TabView&>(d.find(kTabs)).selectedItem()->identifier(), "schedule");
        d.click(kCancel);
    });
}

TEST_F(QNPreferenceControllerTest, AnEmptyCategoryListCannotBeTicked) {
    MakeApplication();
    Preferences().insert_or_assign("Firmware Enabled", Value(true));
    Preferences().insert_or_assign("Firmware Category List", Value(Value::Array{}));
    QNPreferenceController controller(*application_);
    Run(controller, "firmware", [](Driver& d) {
        auto& checkbox = dynamic_cast<orvel::ui::Button&>(d.find(kFirmware));
        // The empty list overrides the stored true: the box is shown off and cannot be switched
        // on.
        EXPECT_EQ(checkbox.state(), orvel::ui::OffState);
        EXPECT_FALSE(checkbox.isEnabled());
        // With firmware off, the demand for at least one category does not apply, so OK closes the
        // panel without an alert.
        d.click(kOK);
    });
}

TEST_F(QNPreferenceControllerTest, TheScheduleSheetKeepsItsValuesUntilOK) {
    MakeApplication();
    Preferences().insert_or_assign("Information After Login Enabled", Value(true));
    QNPreferenceController controller(*application_);
    Run(controller, "schedule", [&](Driver& d) {
        d.setChecked(kAutoConnect, true);
        // Cancel has to go first. After an OK the login box would already be off, and the On
        // expected after Cancel could not hold.
        for (const bool keep : {false, true}) {
            WhenShown sheet([keep](Driver& s) {
                auto& ok = dynamic_cast<orvel::ui::Button&>(s.find(kSheetOK));
                s.setChecked(kAfterLogin, false);
                s.setChecked(kAfterApp, false);
                // The sheet cannot be accepted with both boxes off; ticking one of them is enough
                // to enable OK again.
                EXPECT_FALSE(ok.isEnabled());
                s.setChecked(kAfterApp, true);
                EXPECT_TRUE(ok.isEnabled());
                s.click(keep ? kSheetOK : kSheetCancel);
            });
            d.click(kDetails);
            d.settle();
            EXPECT_TRUE(sheet.ran());
            EXPECT_EQ(sheet.failure(), "");
            // The sheet is closed by now, so its box is reached through the controller's panel and
            // not through a driver.
            auto* afterLogin = dynamic_cast<orvel::ui::Button*>(
                controller.scheduleDetailsPanel()->contentView()->viewWithTag(kAfterLogin));
            ASSERT_NE(afterLogin, nullptr);
            // Cancel puts the sheet back as it was; OK keeps the person's choice for the panel.
            EXPECT_EQ(afterLogin->state(), keep ? orvel::ui::OffState : orvel::ui::OnState);
        }
        // The sheet's OK hands the choice to the panel only. The dictionary still has the old
        // value until the panel's own OK, which follows.
        EXPECT_EQ(Preferences().at("Information After AppLaunched Enabled"), Value(false)) << "not before OK";
        d.click(kOK);
    });
    EXPECT_EQ(Stored("Information After Login Enabled"), Value(false));
    EXPECT_EQ(Stored("Information After AppLaunched Enabled"), Value(true));
}

// German check box titles are longer than the English ones the interface file sized them for: each
// box is as wide as its title and its pop-up follows it inside the sheet.
TEST_F(QNPreferenceControllerTest, TheScheduleSheetFitsItsCheckBoxTitlesInEitherLanguage) {
    for (const std::string language : {"EN", "DE"}) {
        Restart();
        MakeApplication();
        application_->setPreferenceLanguage(&language);
        QNPreferenceController controller(*application_);
        Run(controller, "schedule", [&](Driver& d) {
            d.setChecked(kAutoConnect, true);
            WhenShown sheet([&](Driver& s) {
                const double width = s.window().contentView()->frame().width();
                // Each check box is paired with the tag of the pop-up beside it.
                for (const auto& [check, popUp] : {std::pair{kAfterLogin, 404}, std::pair{kAfterApp, 406}}) {
                    auto& box = dynamic_cast<orvel::ui::Button&>(s.find(check));
                    // The box has to be wider than its text alone, since the tick square needs
                    // room beside the title.
                    const double title = orvel::ui::measureText(box.title(), box.font()).width;
                    EXPECT_GT(box.frame().width(), title) << language << " " << box.title();
                    const orvel::ui::View& menu = s.find(popUp);
                    EXPECT_GE(menu.frame().x(), box.frame().maxX()) << language << " " << box.title();
                    // The sheet keeps a margin of 20 at its right edge. A pop-up may end before
                    // it, while the OK button has to end right at it, within half a unit.
                    EXPECT_LE(menu.frame().maxX(), width - 20) << language;
                }
                EXPECT_NEAR(s.find(kSheetOK).frame().maxX(), width - 20, 0.5) << language;
                s.click(kSheetCancel);
            });
            d.click(kDetails);
            d.settle();
            EXPECT_TRUE(sheet.ran());
            d.click(kCancel);
        });
    }
}

TEST_F(QNPreferenceControllerTest, LanguagesOfTheRegionAreOfferedInTheirOwnLanguage) {
    struct Case {
        const char* locale;
        std::vector<std::string> items;
        bool enabled;
    };
    // The region decides what is offered. With English alone there is nothing to choose, so the
    // pop-up is disabled; a German region adds "Deutsch" and enables it.
    const Case cases[] = {{"en_US", {"English"}, false}, {"de_DE", {"English", "Deutsch"}, true}};
    for (const Case& c : cases) {
        Restart();
        MakeApplication(Environment(c.locale));
        int languageChanges = 0;
        // The closure refers to a counter local to this round of the loop, so the observer is
        // removed below before the counter goes out of scope.
        const auto id = QNAppPreferenceLanguageDidChangeNotification.observe(
            orvel::NotificationCenter::defaultCenter(), nullptr, [&languageChanges] { ++languageChanges; });
        QNPreferenceController controller(*application_);
        Run(controller, "language", [&c](Driver& d) {
            auto& popUp = dynamic_cast<orvel::ui::PopUpButton&>(d.find(kLanguage));
            EXPECT_EQ(popUp.itemTitles(), c.items) << c.locale;
            EXPECT_EQ(popUp.isEnabled(), c.enabled) << c.locale;
            if (c.enabled) d.choose(kLanguage, "English");
            d.click(kOK);
        });
        orvel::NotificationCenter::defaultCenter().removeObserver(id);
        EXPECT_EQ(application_->preferenceLanguage(), "EN") << c.locale;
        // Choosing English under de_DE is a change and is announced once. Under en_US the language
        // stays as it was, and OK alone announces nothing.
        EXPECT_EQ(languageChanges, c.enabled ? 1 : 0) << c.locale;
    }
}

TEST_F(QNPreferenceControllerTest, AMissingInterfaceFileIsLoggedAndShowsNoPanel) {
    // The interface file is removed from a copy in the test's own folder, so that the bundle the
    // other tests use stays whole.
    const std::filesystem::path copy = folder_.path() / "Orvel Quillon 2.app";
    std::filesystem::copy(QUILLON_TEST_BUNDLE, copy, std::filesystem::copy_options::recursive);
    std::filesystem::remove(copy / "Contents/Resources/Preferences.interface");
    // The resources are exchanged before MakeApplication(), so that the application is made with
    // the copy in place.
    resources_ = std::make_unique<QNBundleResources>(*orvel::Bundle::open(copy));
    MakeApplication();
    QNPreferenceController controller(*application_);
    // Run() would not do here, as it requires its script to have run; this one must not run.
    WhenShown never([](Driver&) {}, app_);
    controller.runPreferencesPanelModal("firmware");
    EXPECT_FALSE(never.ran());
    EXPECT_EQ(controller.preferencesMainPanel(), nullptr);
    const std::vector<std::string> log = Log();
    // The whole log is searched, because the message need not be its last line.
    EXPECT_NE(std::find(log.begin(), log.end(), "<!> failed to load nib: Preferences"), log.end());
}

}  // namespace
}  // namespace qn::test
