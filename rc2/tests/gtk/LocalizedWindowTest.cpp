// The German settings window after operation 3, on the screen through the GTK backend: GTK cuts
// no text of a control in the frame the localisation gave it, no two controls overlap, and
// nothing is blank. (GTK ends a long text with an ellipsis, so its minimum size would always fit.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../GermanLayout.h"
#include "gtk_test_support.h"
#include "orvel/ui/application.h"

TEST(LocalizedWindowOnScreen, GtkCutsNoGermanTextAndNoControlsOverlap) {
    orvel::ui::Application app(orvel::RunLoop::main());
    orvel::ui::gtk::joinRunLoop();
    const auto lookup = rc2::test::GermanLookup();
    const auto ui = rc2::test::LoadSettingsWindow();
    const auto window = ui.window();
    ASSERT_EQ(rc2KeyToValue(*window), kRc2Success);

    orvel::ui::gtk::WindowMirror mirror(*window);
    mirror.show();
    orvel::ui::gtk::support::waitUntilShown(mirror);
    const orvel::ui::Image shot = mirror.snapshot();
    ASSERT_TRUE(shot.savePng(orvel::ui::gtk::support::screensDir() / "rc2-settings-de.png"));
    EXPECT_EQ(shot.size(), window->contentRect().size);
    EXPECT_EQ(orvel::ui::gtk::support::cutTexts(mirror, *window->contentView()), std::vector<std::string>{});
    EXPECT_EQ(orvel::ui::gtk::support::overlappingWidgets(mirror, *window->contentView()),
              std::vector<std::string>{});
    const auto background = orvel::ui::gtk::support::rgb(shot.pixel(1, 1));
    EXPECT_EQ(orvel::ui::gtk::support::blankControls(*window->contentView(), shot, background),
              std::vector<std::string>{});
}
