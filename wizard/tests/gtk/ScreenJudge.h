// Judges a window of Lumetra as it is on the screen now and keeps its screenshot in build/screens.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gtk_test_support.h"
#include "orvel/ui/gtk/backend.h"

namespace lumetra::test {

// Shows the window's mirror as it is now, keeps a screenshot and judges it for blank, misplaced
// and overlapping controls and cut texts.
inline void judge(orvel::ui::gtk::WindowMirror& mirror, orvel::ui::Window& window, const char* name) {
    namespace support = orvel::ui::gtk::support;
    mirror.refresh();
    support::waitUntilShown(mirror);
    const orvel::ui::Image shot = mirror.snapshot();
    ASSERT_TRUE(shot.savePng(support::screensDir() / name));
    // At the desktop's font resolution: the content grows by the layout's scale, and no text is cut.
    const double scale = orvel::ui::gtk::layoutScale();
    EXPECT_EQ(shot.width(), static_cast<int>(std::ceil(window.contentRect().width() * scale)));
    EXPECT_EQ(shot.height(), static_cast<int>(std::ceil(window.contentRect().height() * scale)));
    const auto background = support::rgb(shot.pixel(1, 1));
    EXPECT_EQ(support::blankControls(*window.contentView(), shot, background), std::vector<std::string>{});
    EXPECT_EQ(support::misplacedWidgets(mirror, *window.contentView()), std::vector<std::string>{});
    EXPECT_EQ(support::overlappingWidgets(mirror, *window.contentView()), std::vector<std::string>{});
    EXPECT_EQ(support::cutTexts(mirror, *window.contentView()), std::vector<std::string>{});
    EXPECT_EQ(support::outsideWorkArea(mirror), std::vector<std::string>{});
}

}  // namespace lumetra::test
