// Page 1500 through the driver: the result of the page before it, the two actions, the kept
// choice, and the export of a saved profile through the save panel.
#include <gtest/gtest.h>

#include <filesystem>

#include "ActionCompletedViewController.h"
#include "Adapter/PrintProfileXML.h"
#include "ApplicationHarness.h"
#include "ResultHolderPage.h"
#include "ResultPageRules.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/button.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/text_field.h"

using namespace lumetra;
using namespace lumetra::test;
using orvel::ui::Button;
using orvel::ui::Color;
using orvel::ui::Panel;
using orvel::ui::TextField;
using orvel::ui::testing::Driver;
using orvel::ui::testing::WhenShown;
namespace fs = std::filesystem;

namespace {

// The page whose task ended; it leads to the result page with Next.
constexpr int kTaskPage = 9100;
// Tags by which the driver finds the controls: the export button is looked up by 1002, and the
// explanation field by a tag taken from the page's own class.
constexpr int kExportButtonTag = 1002;
constexpr int kWindowExplanationTag = ActionCompletedViewController::kWindowExplanationTag;

// Fixture for tests that reach the result page through a scripted task page. arrive() sets the
// outcome and walks there, saveProfile() puts a profile into the shared controller, and exportTo()
// drives the save panel. The controller and the page registry outlive a test, so the destructor
// clears what these helpers left.
class ResultPage : public ApplicationHarness {
protected:
    ResultPage() {
        registerResultHolderPage(kTaskPage);
        // RecordingPage copies its script when it is constructed, so the target of Next has to be
        // set before the page is made. The other script fields keep their defaults, which let the
        // page be left.
        recorder().scripts[kTaskPage].next = ActionCompletedViewController::kIdentifier;
    }
    ~ResultPage() override {
        LMMainWindowController::unregisterPageViewClass(kTaskPage);
        // The controller is one instance for the whole process. Profiles or modes left in it would
        // be seen by the next case.
        auto& controller = AdapterController::instance();
        // Takes the first key afresh on each round, so no iterator is held across a removal.
        while (!controller.profiles().empty())
            controller.removeProfileAt(controller.profiles().begin()->first);
        controller.setEditMode(AdapterController::kEditNone);
        controller.setSettingMode(0);
        controller.setPossessionFaculty(0);
    }

    // Ends a task with `result` in edit mode `editMode` and shows the result page.
    void arrive(TaskResult result, int editMode) {
        // ResultHolderPage copies taskResult() in its constructor, so the result must be in place
        // before forward() brings the page up.
        taskResult() = std::move(result);
        launch();
        // A failed ASSERT returns from this helper, not from the test that called it.
        ASSERT_TRUE(waitForPage(100));
        AdapterController::instance().setEditMode(editMode);
        // Jumps straight to the task page, skipping the wizard's real steps. The click on Next
        // then follows the script to the result page, with the task page as the page before it.
        delegate->windowController()->forward(kTaskPage);
        driver->click("Next");
        ASSERT_EQ(currentPage(), ActionCompletedViewController::kIdentifier);
    }
    ActionCompletedViewController& resultPage() {
        // The cast to a reference throws std::bad_cast when another page is showing, so a wrong
        // page ends the test here.
        return dynamic_cast<ActionCompletedViewController&>(page());
    }
    orvel::ui::Matrix& actions() { return driver->find<orvel::ui::Matrix>(1003); }

    // A stored profile named `name`, as the saving page leaves it, handed to the result page.
    const ConnectionProfile& saveProfile(const std::string& name) {
        auto& controller = AdapterController::instance();
        // A second-model adapter of capability level 2, as page 200 found it.
        controller.setSettingMode(2);
        controller.setPossessionFaculty(2);
        controller.setEditMode(AdapterController::kEditAdd);
        // The pointer is used to fill in the new profile up to the commit; afterwards the profile
        // is read from the controller's store instead.
        ConnectionProfile* profile = controller.newEditProfile();
        profile->setProfileName(name);
        profile->setProfileType(2);
        profile->setCurrentMode(3);
        // The flags combine to 0xC3.
        profile->setTcpipFlags(0x03 | 0x40 | 0x80);
        profile->setIpAddress("192.168.0.10");
        profile->setSubnetMask("255.255.255.0");
        profile->setDefaultGateway("192.168.0.1");
        profile->setDnsServer("192.168.0.2");
        profile->setFtpServer("ftp.example.org");
        profile->setFtpPort("21");
        profile->setFtpPath("/upload");
        profile->setFtpFlags(0x08 | 0x01);
        profile->setUserID("camera");
        profile->setInterfaceType(3);
        profile->setSsid("OrvelNet");
        profile->setLanMode(1);
        profile->setChannel(6);
        profile->setAuthenticationType(2);
        profile->setEncriptionMode(3);
        profile->setKeyIndex(1);
        controller.commitAddedProfile();
        // Reads the profile under key 0, which counts on an empty store before the add; the
        // destructor leaves it so after each case. The reference refers to the controller's own
        // profile and must not be used once that is removed.
        return *controller.profiles().at(0);
    }
    // Presses the export button and answers the save panel with `path` (none: Cancel);
    // `beforeSave` runs just before Save is clicked, which also runs the export.
    void exportTo(const std::optional<fs::path>& path, std::string* suggested = nullptr,
                  const std::function<void()>& beforeSave = {}) {
        // The answer has to be set up before the button is clicked, because it runs when the panel
        // appears. It captures locals by reference and so must end within this function.
        WhenShown answer([&](Driver& panel) {
            // The suggested name is read before the field is cleared for the new path.
            if (suggested) *suggested = panel.find<TextField>(Panel::kPathFieldTag).stringValue();
            if (!path) {
                panel.click("Cancel");
                return;
            }
            // Clears the suggestion with 200 deletions, far more than a name such as
            // "Studio-North.lmprofile" with its 22 characters needs; anything left over would be
            // joined to the typed path.
            panel.deleteBackward(Panel::kPathFieldTag, 200);
            panel.type(Panel::kPathFieldTag, path->string());
            // The export runs inside the click on Save, so a watcher for its alert must be in
            // place by now.
            if (beforeSave) beforeSave();
            panel.click("Save");
        });
        driver->click(kExportButtonTag);
        EXPECT_TRUE(driver->waitUntil([&] { return answer.ran(); }, std::chrono::seconds(20)));
        // Reports a problem met inside the panel's answer, which the wait alone would not show.
        EXPECT_EQ(answer.failure(), "");
    }
};

// One way to arrive at the result page and what it should then show. `name` becomes part of the
// test's name, so it holds letters only.
struct ArrivalCase {
    const char* name;
    int editMode;
    bool succeeded;
    const char* caption;
    bool exportOffered;
};

class Arrival : public ResultPage, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(Arrival, ShowsTheResultAndOffersTheExportOnlyAfterASave) {
    const ArrivalCase& c = GetParam();
    arrive({c.succeeded, "What the task page prepared."}, c.editMode);
    auto& page = resultPage();
    EXPECT_EQ(page.caption(), c.caption);
    EXPECT_EQ(page.explanation(), "What the task page prepared.");
    // The field belongs to the window and not to the page, so this reference can still be read
    // below after the page has changed.
    auto& explanation = driver->find<TextField>(kWindowExplanationTag);
    EXPECT_EQ(explanation.stringValue(), "What the task page prepared.");
    EXPECT_EQ(explanation.textColor(), c.succeeded ? Color::black() : Color::red_());
    auto& exportButton = driver->find<Button>(kExportButtonTag);
    // Visibility follows the edit mode and the enabled state follows the result. NoFreeProfileSlot
    // shows a disabled button, while PasswordChanged hides one that is enabled.
    EXPECT_EQ(exportButton.isHidden(), !c.exportOffered);
    EXPECT_EQ(exportButton.isEnabled(), c.succeeded);
    EXPECT_EQ(exportButton.title(), "Export the Profile…");
    EXPECT_FALSE(driver->find<Button>(kBackButtonTag).isEnabled());
    EXPECT_TRUE(driver->find<Button>(kNextButtonTag).isEnabled());
    EXPECT_EQ(actions().cellWithTag(1)->title(), "Close the wizard");
    EXPECT_EQ(actions().cellWithTag(2)->title(), "Continue with another task");

    // Continuing releases the camera and shows the hardware choice; the window's explanation
    // gets its own colour back.
    driver->choose(1003, "Continue with another task");
    driver->click("Next");
    ASSERT_TRUE(waitForPage(pages::kSelectHardware));
    EXPECT_EQ(explanation.textColor(), Color::black());
}

INSTANTIATE_TEST_SUITE_P(Results, Arrival,
                         ::testing::Values(ArrivalCase{"PasswordChanged", AdapterController::kEditNone, true,
                                                       "The task is complete", false},
                                           ArrivalCase{"NoFreeProfileSlot", AdapterController::kEditImported,
                                                       false, "The task could not be completed", true},
                                           ArrivalCase{"StoreFailed", AdapterController::kEditAdd, false,
                                                       "The task could not be completed", true},
                                           ArrivalCase{"ProfileEdited", AdapterController::kEditCurrent, true,
                                                       "The task is complete", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Goes from page 100 directly to the result page, so the page before it has no result to hand
// over. The change must throw and leave page 100 showing.
TEST_F(ResultPage, APreviousPageWithoutAResultStopsThePageChange) {
    launch();
    ASSERT_TRUE(waitForPage(100));
    try {
        delegate->windowController()->forward(ActionCompletedViewController::kIdentifier);
        ADD_FAILURE() << "no exception";
    } catch (const orvel::ui::NamedException& error) {
        EXPECT_EQ(error.name(), "LMPageViewChangeException");
        // The text is compared word for word, wording included.
        EXPECT_STREQ(error.what(), "previous page view controller is not conforms to protocol.");
    }
    EXPECT_EQ(currentPage(), 100) << "the result page is not shown";
}

TEST_F(ResultPage, CloseEndsTheProgramAndEveryVisitOffersCloseFirst) {
    arrive({true, "Done."}, AdapterController::kEditNone);
    EXPECT_EQ(actions().selectedTag(), ActionCompletedViewController::kCloseWizardTag) << "the file's choice";
    // Picks the other action, so the second visit would reveal a choice carried over from the
    // first.
    driver->choose(1003, "Continue with another task");
    driver->click("Next");
    ASSERT_TRUE(waitForPage(150));
    delegate->windowController()->forward(kTaskPage);
    driver->click("Next");
    ASSERT_EQ(currentPage(), ActionCompletedViewController::kIdentifier);
    EXPECT_EQ(actions().selectedTag(), ActionCompletedViewController::kCloseWizardTag)
        << "a second task ends with Next, not another loop";
    // Return is pressed without choosing anything, so the preselected close action is what ends
    // the program.
    driver->pressReturn();
    EXPECT_TRUE(app.isTerminated());
}

TEST_F(ResultPage, AnExportAfterASaveWritesTheProfilesExportDocument) {
    arrive({true, "Saved."}, AdapterController::kEditAdd);
    const ConnectionProfile& profile = saveProfile("Studio/North");
    // Tells the page which stored profile to export; it must match the name given to
    // saveProfile(). The slash in it tests the suggested file name.
    resultPage().setValueForKey("savingProfileName", std::string("Studio/North"));
    ASSERT_TRUE(driver->find<Button>(kExportButtonTag).isEnabled());

    std::string suggested;
    const fs::path file = root.path() / "exported.lmprofile";
    // Declared outside the callback because an alert could come after exportTo() has returned. If
    // one does appear, the test fails and the alert is dismissed.
    std::optional<WhenShown> failure;
    exportTo(file, &suggested, [&] {
        failure.emplace([](Driver& alert) {
            ADD_FAILURE() << "the export failed";
            alert.click("OK");
        });
    });
    driver->settle();
    EXPECT_EQ(suggested, "Studio-North.lmprofile") << "one path component";
    ASSERT_TRUE(fs::exists(file));
    PrintXML written;
    ASSERT_TRUE(written.loadFile(file.string()));
    // The file is compared with a document built from the stored profile and the controller's
    // current modes.
    EXPECT_EQ(written.document(), profileExportDocument(profile, AdapterController::instance().settingMode(),
                                                        AdapterController::instance().possessionFaculty(),
                                                        PrintProfileXML::bundleIdentity()));
    EXPECT_EQ(app.modalDepth(), 0u) << "no alert";
    // And the file imports back as the same profile.
    auto& controller = AdapterController::instance();
    ASSERT_EQ(PrintProfileXML(controller, file.string()).readDocument(0x1F), PrintProfileXML::kReadOk);
    ASSERT_NE(controller.editProfile(), nullptr);
    // Compares the imported profile by exporting it again, so a difference in any exported value
    // shows up.
    EXPECT_EQ(profileExportDocument(*controller.editProfile(), controller.settingMode(),
                                    controller.possessionFaculty(), PrintProfileXML::bundleIdentity()),
              written.document());

    // A cancelled panel writes nothing.
    fs::remove(file);
    // The unused alert watcher goes before the next panel opens, so that it cannot answer that
    // one.
    failure.reset();
    exportTo(std::nullopt);
    driver->settle();
    EXPECT_FALSE(fs::exists(file));
}

// Runs two failing exports in one launch, which works because the page stays after each. One fails
// on the file name, the other because the store holds "Studio" and no "Other".
TEST_F(ResultPage, AFailedExportShowsItsAlertAfterTheSheetClosed) {
    arrive({true, "Saved."}, AdapterController::kEditAdd);
    saveProfile("Studio");
    struct Case {
        const char* name;
        const char* savingName;
        std::string fileName;
    };
    // A name longer than a file name may be cannot be written, even by root.
    const Case cases[] = {{"unwritable name", "Studio", std::string(300, 'x') + ".lmprofile"},
                          {"no such profile", "Other", "p.lmprofile"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resultPage().setValueForKey("savingProfileName", std::string(c.savingName));
        std::string alertText;
        // Starts as false, so an alert that never came would not pass for a closed sheet.
        bool sheetClosed = false;
        // Must outlive exportTo(), since the alert follows the closing of the save panel's sheet.
        std::optional<WhenShown> alert;
        exportTo(root.path() / c.fileName, nullptr, [&] {
            alert.emplace([&](Driver& shown) {
                sheetClosed = delegate->windowController()->window()->attachedSheet() == nullptr;
                alertText = shown.find<TextField>("The profile could not be exported.").stringValue();
                shown.click("OK");
            });
        });
        ASSERT_TRUE(driver->waitUntil([&] { return alert->ran(); }, std::chrono::seconds(20)));
        EXPECT_EQ(alert->failure(), "");
        EXPECT_TRUE(sheetClosed);
        EXPECT_EQ(alertText, "The profile could not be exported.");
        std::error_code unreadable;
        // The overload with an error code returns false for the name of 310 characters, where the
        // other one would throw.
        EXPECT_FALSE(fs::exists(root.path() / c.fileName, unreadable));
        EXPECT_EQ(currentPage(), ActionCompletedViewController::kIdentifier) << "the page stays";
    }
}

TEST(ResultPageName, TheSuggestionIsOneComponentWithTheExtension) {
    // Slashes turn into hyphens and dots stay, so "a/b/../c" gives "a-b-..-c.lmprofile". A missing
    // name gives an empty suggestion, not a bare extension.
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"Studio", "Studio.lmprofile"},
        {"a/b/../c", "a-b-..-c.lmprofile"},
        {"/", "-.lmprofile"},
        {std::nullopt, ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(suggestedProfileFileName(name, "lmprofile"), expected);
}

}  // namespace
