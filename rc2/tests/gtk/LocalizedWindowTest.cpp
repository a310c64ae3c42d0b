// The German settings window after operation 3, on the screen through the GTK backend: every
// control's own GTK minimum fits the frame the localisation gave it, and nothing is blank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../GermanLayout.h"
#include "gtk_test_support.h"
#include "orvel/ui/application.h"
#include "orvel/ui/box.h"
#include "orvel/ui/control.h"

namespace {

using orvel::ui::View;

// GTK's minimum size of the widget, without the frame the mirror asks for.
std::pair<int, int> MinimumSize(GtkWidget* widget) {
    int askedWidth = 0, askedHeight = 0, width = 0, height = 0;
    gtk_widget_get_size_request(widget, &askedWidth, &askedHeight);
    gtk_widget_set_size_request(widget, -1, -1);
    gtk_widget_get_preferred_width(widget, &width, nullptr);
    gtk_widget_get_preferred_height(widget, &height, nullptr);
    gtk_widget_set_size_request(widget, askedWidth, askedHeight);
    return {width, height};
}

// "<class> tag <n>: GTK needs w x h, frame w x h" for each control GTK would draw cut off.
void CollectTooSmall(const orvel::ui::gtk::WindowMirror& mirror, const View& view,
                     std::vector<std::string>& out) {
    GtkWidget* widget = mirror.widgetFor(view);
    if (widget != nullptr && dynamic_cast<const orvel::ui::Control*>(&view) != nullptr) {
        const auto [width, height] = MinimumSize(widget);
        if (width > view.frame().width() || height > view.frame().height()) {
            out.push_back(view.className() + " tag " + std::to_string(view.tag()) + ": GTK needs " +
                          std::to_string(width) + " x " + std::to_string(height) + ", frame " +
                          orvel::ui::toString(view.frame().size));
        }
    }
    if (const auto* box = dynamic_cast<const orvel::ui::Box*>(&view)) {
        for (const auto& child : box->contentView()->subviews()) CollectTooSmall(mirror, *child, out);
    }
    for (const auto& child : view.subviews()) CollectTooSmall(mirror, *child, out);
}

}  // namespace

TEST(LocalizedWindowOnScreen, EveryControlFitsItsGermanTextAsGtkMeasuresIt) {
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
    std::vector<std::string> tooSmall;
    CollectTooSmall(mirror, *window->contentView(), tooSmall);
    EXPECT_EQ(tooSmall, std::vector<std::string>{});
    const auto background = orvel::ui::gtk::support::rgb(shot.pixel(1, 1));
    EXPECT_EQ(orvel::ui::gtk::support::blankControls(*window->contentView(), shot, background),
              std::vector<std::string>{});
}
