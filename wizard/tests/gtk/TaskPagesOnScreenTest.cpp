// The pages of the hardware, connection, password, folder and printer tasks and the result page on
// the screen through the GTK backend, each judged and kept as a screenshot in build/screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "../ApplicationHarness.h"
#include "../ReadOnlyFolder.h"
#include "../ResultHolderPage.h"
#include "../TaskHarness.h"
#include "../ViewerConfigurationScope.h"
#include "ActionCompletedViewController.h"
#include "ChangePasswordViewController.h"
#include "EnterPasswordViewController.h"
#include "ScreenJudge.h"
#include "SelectDestinationFolderViewController.h"
#include "orvel/ui/gtk/backend.h"

using namespace lumetra;
using namespace lumetra::test;

namespace {

constexpr int kTaskPage = 9100;

class TaskPagesOnScreen : public TaskHarness {
protected:
    TaskPagesOnScreen() {
        orvel::ui::gtk::joinRunLoop();
        // State changes are drawn at once, not faded in, so a screenshot shows the state it was taken in.
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        registerResultHolderPage(kTaskPage);
    }
    // Pages are registered with the window controller's class and not with one window, so the
    // entry is taken back here or it would outlast the test.
    ~TaskPagesOnScreen() override { LMMainWindowController::unregisterPageViewClass(kTaskPage); }
};

TEST_F(TaskPagesOnScreen, TheResultPageAfterASaveAndAfterAFailure) {
    launch();
    ASSERT_TRUE(waitForPage(100));
    auto& window = *delegate->windowController()->window();
    orvel::ui::gtk::WindowMirror mirror(window);
    mirror.show();
    auto& controller = AdapterController::instance();
    const std::pair<TaskResult, const char*> results[] = {
        {{true, "The profile \"Studio\" was saved on the adapter."}, "lumetra-page1500-saved.png"},
        {{false, "The adapter holds no free place for another profile."}, "lumetra-page1500-failed.png"},
    };
    // Set before the first page is opened, so that both results are shown in the same mode.
    controller.setEditMode(AdapterController::kEditAdd);
    for (const auto& [result, screenshot] : results) {
        taskResult() = result;
        // The result is stored first, then the holder page is entered and the result page opened
        // from it. In the second round this step also leaves the result page, so that it is
        // entered anew with the failure.
        delegate->windowController()->forward(kTaskPage);
        delegate->windowController()->forward(ActionCompletedViewController::kIdentifier);
        ASSERT_EQ(currentPage(), ActionCompletedViewController::kIdentifier);
        driver->settle();
        judge(mirror, window, screenshot);
    }
    // The controller is one shared instance, so the mode would otherwise carry over into later
    // tests.
    controller.setEditMode(AdapterController::kEditNone);
}

TEST_F(TaskPagesOnScreen, TheHardwareConnectionPasswordAndActionPages) {
    registerPage<ConnectCameraCheckViewController>();
    registerPage<PTPmodeCheckViewController>();
    registerPage<EnterPasswordViewController>();
    registerPage<SelectActionViewController>();
    registerPage<LoadingProfilesViewController>();
    registerPage<ChangePasswordViewController>();
    openHardwareChoice();
    auto& window = *delegate->windowController()->window();
    orvel::ui::gtk::WindowMirror mirror(window);
    mirror.show();
    // Page 150 is already open at this point and is judged without a forward().
    judge(mirror, window, "lumetra-page150.png");
    struct Shown {
        int page;
        std::optional<std::uint16_t> heldOperation;  // the page waits for the adapter's answer
        const char* screenshot;
    };
    const Shown pages[] = {
        {200, kOpGetPossessionFaculty, "lumetra-page200.png"},
        {210, std::nullopt, "lumetra-page210.png"},
        {300, std::nullopt, "lumetra-page300.png"},
        {400, std::nullopt, "lumetra-page400.png"},
        {410, kOpSetProfileMode, "lumetra-page410.png"},
        {600, std::nullopt, "lumetra-page600.png"},
    };
    for (const Shown& shown : pages) {
        SCOPED_TRACE(shown.screenshot);
        // The hold must be in place before the page is entered, since the page may send its
        // request at once. For page 410, kOpSetProfileMode is held, the page is judged while it
        // waits, and only then is the answer released.
        if (shown.heldOperation) adapter().inject(*shown.heldOperation, sim::Fault::hold());
        delegate->windowController()->forward(shown.page);
        ASSERT_EQ(currentPage(), shown.page);
        if (shown.heldOperation) {
            ASSERT_TRUE(driver->waitUntil([&] { return adapter().waitUntilHeld(*shown.heldOperation, 1); },
                                          std::chrono::seconds(20)));
        }
        driver->settle();
        judge(mirror, window, shown.screenshot);
        if (shown.heldOperation) adapter().release(*shown.heldOperation);
        // The page's own chain ends before the next is shown.
        driver->waitUntil([] { return false; }, std::chrono::milliseconds(300));
    }
}

}  // namespace

namespace {

TEST_F(TaskPagesOnScreen, TheDestinationFolderPage) {
    // Both programs installed, so that the list holds all three entries.
    const ViewerConfigurationScope viewers(root);
    // Done before launch(), so the wizard starts with both programs in place.
    viewers.configurePrograms(true, true);
    launch();
    ASSERT_TRUE(waitForPage(100));
    auto& window = *delegate->windowController()->window();
    orvel::ui::gtk::WindowMirror mirror(window);
    mirror.show();
    delegate->windowController()->forward(SelectDestinationFolderViewController::kIdentifier);
    ASSERT_EQ(currentPage(), SelectDestinationFolderViewController::kIdentifier);
    driver->settle();
    judge(mirror, window, "lumetra-page550.png");

    // Lumetra.pref damaged meanwhile: page 1500 says, whole, where it went, or that it was left as
    // it was in a folder it cannot be moved out of.
    const std::filesystem::path preferences = destinationPlacesOf(getuid())->preferenceFile;
    // An output stream creates a file but not its folders.
    std::filesystem::create_directories(preferences.parent_path());
    for (const bool movable : {true, false}) {
        SCOPED_TRACE(movable ? "kept aside" : "left in place");
        // The first round starts on the folder page opened above; the second has to return to it
        // from the result page.
        if (!movable) {
            delegate->windowController()->forward(SelectDestinationFolderViewController::kIdentifier);
            ASSERT_EQ(currentPage(), SelectDestinationFolderViewController::kIdentifier);
        }
        // The text breaks off inside a key, so it is not well-formed XML. It is written anew in
        // each round, while the folder is still writable, and the temporary stream closes the file
        // at the end of the statement, before the click.
        std::ofstream(preferences, std::ios::binary) << "<?xml version=\"1.0\"?><plist><dict><key>Show";
        {
            // Filled only in the second round; the inner block ends the scope right after the
            // click, before the page is checked.
            std::optional<ReadOnlyFolderScope> readOnly;
            if (!movable) readOnly.emplace(preferences.parent_path(), root.path());
            driver->click("Next");
        }
        ASSERT_EQ(currentPage(), ActionCompletedViewController::kIdentifier);
        // When the file is moved only the start of its new name is compared, up to ".damaged-";
        // whatever follows is left open.
        const std::string named = movable ? preferences.string() + ".damaged-" : preferences.string();
        ASSERT_NE(page().explanation().find(named), std::string::npos) << page().explanation();
        driver->settle();
        judge(mirror, window,
              movable ? "lumetra-page1500-damaged-kept.png" : "lumetra-page1500-damaged-left.png");
        EXPECT_EQ(orvel::ui::gtk::support::cutTexts(mirror, *window.contentView()),
                  std::vector<std::string>{});
    }
}

}  // namespace
