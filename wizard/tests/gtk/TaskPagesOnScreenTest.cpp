// The pages of the hardware, connection, password, folder and printer tasks and the result page on
// the screen through the GTK backend, each judged and kept as a screenshot in build/screens.
#include <gtest/gtest.h>

#include "../ApplicationHarness.h"
#include "../ResultHolderPage.h"
#include "ActionCompletedViewController.h"
#include "ScreenJudge.h"
#include "orvel/ui/gtk/backend.h"

using namespace lumetra;
using namespace lumetra::test;

namespace {

constexpr int kTaskPage = 9100;

class TaskPagesOnScreen : public ApplicationHarness {
protected:
    TaskPagesOnScreen() {
        orvel::ui::gtk::joinRunLoop();
        // State changes are drawn at once, not faded in, so a screenshot shows the state it was taken in.
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        registerResultHolderPage(kTaskPage);
    }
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
    controller.setEditMode(AdapterController::kEditAdd);
    for (const auto& [result, screenshot] : results) {
        taskResult() = result;
        delegate->windowController()->forward(kTaskPage);
        delegate->windowController()->forward(ActionCompletedViewController::kIdentifier);
        ASSERT_EQ(currentPage(), ActionCompletedViewController::kIdentifier);
        driver->settle();
        judge(mirror, window, screenshot);
    }
    controller.setEditMode(AdapterController::kEditNone);
}

}  // namespace
