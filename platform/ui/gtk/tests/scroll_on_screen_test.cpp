#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gtk_test_support.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/testing.h"

namespace orvel::ui::gtk {
namespace {

// Forty rows of a name and a value, more than the scroll view shows.
struct LongList : TableDataSource {
  std::size_t numberOfRows(const TableView&) const override { return 40; }
  PropertyValue objectValue(const TableView&, const TableColumn& column, std::size_t row) const override {
    return PropertyValue(column.identifier() == "name" ? "Setting " + std::to_string(row + 1)
                                                       : "Value of row " + std::to_string(row + 1));
  }
};

// A person scrolls a long table in a scroll view on the screen: with the wheel, by dragging the
// knob, and with the keys that choose its rows once a click in it gave it the focus. Its rows keep the
// regular height and font, and the judge of tables finds no text cut.
class ScrollOnScreen : public ::testing::Test {
 protected:
  ScrollOnScreen() : app(RunLoop::main()) {
    joinRunLoop();
    window = std::make_shared<Window>(Rect{100, 100, 360, 220});
    window->setTitle("Long list");
    scroll = std::make_shared<ScrollView>(Rect{20, 20, 320, 180});
    table = std::make_shared<TableView>(Rect{0, 0, 305, 0});
    table->setHasHeader(false);
    for (const auto& [identifier, width] : {std::pair{"name", 110.0}, {"value", 180.0}})
      table->addTableColumn(std::make_shared<TableColumn>(identifier, width));
    table->setDataSource(&list);
    scroll->setDocumentView(table);
    table->reloadData();  // as tall as its rows
    window->contentView()->addSubview(scroll);
    presenter = std::make_unique<Presenter>(app);
    window->makeKeyAndOrderFront();
    mirror = presenter->mirrorFor(*window);
    support::waitUntilShown(*mirror);
    gtk_window_present(GTK_WINDOW(mirror->gtkWindow()));
  }
  ~ScrollOnScreen() override { window->close(); }

  double down() const { return scroll->documentVisibleRect().y(); }
  // A point of the scroll view (its own coordinates, y up) on the X screen.
  std::pair<std::string, std::string> onScreen(Point local) const {
    const auto [x, y] = support::screenPoint(*mirror, *scroll);
    const Rect b = scroll->bounds();
    return {std::to_string(std::stoi(x) + static_cast<int>(local.x - b.midX())),
            std::to_string(std::stoi(y) - static_cast<int>(local.y - b.midY()))};
  }
  bool waitFor(const std::function<bool()>& condition) {
    return RunLoop::main().runUntil(condition, std::chrono::seconds(5));
  }

  Application app;
  LongList list;
  std::shared_ptr<Window> window;
  std::shared_ptr<ScrollView> scroll;
  std::shared_ptr<TableView> table;
  std::unique_ptr<Presenter> presenter;
  WindowMirror* mirror = nullptr;
};

TEST_F(ScrollOnScreen, APersonScrollsWithTheWheelTheKnobAndTheKeys) {
  EXPECT_EQ(table->rowHeight(), 17);
  EXPECT_EQ(table->frame().height(), 40 * (17 + table->intercellSpacing().height));
  EXPECT_TRUE(testing::cutTableTexts(*window->contentView()).empty());
  const auto [x, y] = onScreen({100, 90});
  support::xdotool({"mousemove", "--sync", x, y, "click", "5", "click", "5"});
  EXPECT_TRUE(waitFor([&] { return down() > 0; })) << "the wheel";

  // The knob dragged half the track down shows the middle of the list.
  const Rect knob = scroll->knobRect();
  const auto [knobX, knobY] = onScreen({knob.midX(), knob.midY()});
  const auto [belowX, belowY] = onScreen({knob.midX(), knob.midY() - 60});
  support::xdotool({"mousemove", "--sync", knobX, knobY, "mousedown", "1"});
  support::xdotool({"mousemove", "--sync", belowX, belowY, "mouseup", "1"});
  // The pointer is there once xdotool returns; the window may not have had its events yet.
  EXPECT_TRUE(waitFor([&] { return down() > 150; })) << "the knob: " << down();

  // A click on a row gives the table the keys: they choose rows, and the chosen row scrolls into view.
  support::xdotool({"mousemove", "--sync", x, y, "click", "1"});
  EXPECT_EQ(window->firstResponder(), table.get());
  support::xdotool({"key", "End"});
  EXPECT_TRUE(waitFor([&] {
    return table->selectedRow() == 39 &&
           down() == table->frame().height() - scroll->documentVisibleRect().height();
  })) << "End";
  support::xdotool({"key", "Home"});
  EXPECT_TRUE(waitFor([&] { return table->selectedRow() == 0 && down() == 0; })) << "Home";
  // Nine rows show: a page is eight, and Down goes one further, to the row under the last shown.
  support::xdotool({"key", "Page_Down", "Down"});
  EXPECT_TRUE(waitFor([&] {
    return table->selectedRow() == 9 && down() == table->rectOfRow(9).maxY() - 180;
  })) << "Page Down and Down";
  RunLoop::main().runUntilIdle();
  // As headless, but for the focus ring round the list.
  const Image shown = mirror->snapshot(), headless = window->render();
  EXPECT_EQ(support::differingPixels(shown, headless, *scroll),
            support::ringPixels(shown, headless, *scroll));
  EXPECT_GT(support::ringPixels(shown, headless, *scroll), 0) << "the list shows it has the keys";
  ASSERT_TRUE(mirror->snapshot().savePng(support::screensDir() / "gtk-scrolled-table.png"));
}

}  // namespace
}  // namespace orvel::ui::gtk
