#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "orvel/run_loop.h"
#include "orvel/ui/application.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
namespace {

class FlippedDocument : public View {
 public:
  using View::View;
  bool isFlipped() const override { return true; }
};

// A 100-point-high scroll view over a 400-point document, flipped (a table, a text) or not.
struct ScrollFixture {
  explicit ScrollFixture(bool flipped) {
    window->contentView()->addSubview(scroll);
    scroll->setDocumentView(flipped ? std::make_shared<FlippedDocument>(Rect{0, 0, 185, 400})
                                    : std::make_shared<View>(Rect{0, 0, 185, 400}));
    if (!flipped) scroll->scrollToPoint({0, 300});  // an unflipped document starts at its top
  }
  // How far from the document's top the view shows.
  double down() const {
    const double y = scroll->documentVisibleRect().y();
    return scroll->documentView()->isFlipped() ? y : 300 - y;
  }
  Point inWindow(Point local) const { return scroll->convertPointToView(local, nullptr); }

  Application app{RunLoop::main()};
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 300, 200});
  std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect{10, 10, 200, 100});
};

// The wheel over the document (passed up to its scroll view) and the scroller's knob and track
// scroll the document within its ends, whichever way up it is drawn.
TEST(ScrollViewTest, TheWheelAndTheScrollerMoveTheDocument) {
  for (const bool flipped : {true, false}) {
    SCOPED_TRACE(flipped ? "flipped" : "unflipped");
    ScrollFixture f(flipped);
    ASSERT_EQ(f.down(), 0);
    const double step = std::pow(100.0, 2.0 / 3.0);
    f.window->scrollWheel(f.inWindow({50, 50}), 0, 2);
    EXPECT_DOUBLE_EQ(f.down(), 2 * step);
    f.window->scrollWheel(f.inWindow({50, 50}), 0, -10);
    EXPECT_EQ(f.down(), 0);
    f.window->scrollWheel(f.inWindow({50, 50}), 0, 100);
    EXPECT_EQ(f.down(), 300);

    // The knob sits at the bottom of the track now; a press above it pages up.
    const Rect knob = f.scroll->knobRect();
    EXPECT_EQ(knob.y(), 0);
    EXPECT_EQ(knob.height(), 25);  // a quarter of the track: a quarter of the document shows
    f.window->mouseDown(f.inWindow({192, 90}));
    f.window->mouseUp(f.inWindow({192, 90}));
    EXPECT_EQ(f.down(), 200);
    // Dragging the knob to the track's top shows the document's top.
    const Rect moved = f.scroll->knobRect();
    f.window->mouseDown(f.inWindow({192, moved.midY()}));
    f.window->mouseDragged(f.inWindow({192, moved.midY() + 200}));
    f.window->mouseUp(f.inWindow({192, moved.midY() + 200}));
    EXPECT_EQ(f.down(), 0);
    EXPECT_EQ(f.scroll->knobRect().maxY(), 100);
  }
}

// Outside a scroll view the wheel does nothing; a document that fits has no knob to drag.
TEST(ScrollViewTest, NothingScrollsWithoutRoom) {
  ScrollFixture f(true);
  f.window->scrollWheel({280, 190}, 0, 3);
  EXPECT_EQ(f.down(), 0);
  f.scroll->documentView()->setFrameSize({185, 60});
  f.scroll->scrollToPoint({0, 0});
  f.window->scrollWheel(f.inWindow({50, 50}), 0, 3);
  EXPECT_EQ(f.down(), 0);
  EXPECT_EQ(f.scroll->knobRect(), Rect{});
  f.window->mouseDown(f.inWindow({192, 50}));
  f.window->mouseUp(f.inWindow({192, 50}));
  EXPECT_EQ(f.down(), 0);
}

// A click on the document gives the scroll view the keys (a field being edited ends its edit); the
// arrows, Page Up and Down, Home and End scroll; Tab passes it by.
TEST(ScrollViewTest, KeysScrollOnceAClickGaveItTheFocus) {
  for (const bool flipped : {true, false}) {
    SCOPED_TRACE(flipped ? "flipped" : "unflipped");
    ScrollFixture f(flipped);
    auto field = std::make_shared<TextField>(Rect{220, 150, 70, 22});
    f.window->contentView()->addSubview(field);
    f.window->makeKeyAndOrderFront();
    ASSERT_TRUE(f.window->makeFirstResponder(field.get()));
    f.window->selectNextKeyView(false);
    EXPECT_EQ(f.window->firstResponder(), field.get()) << "Tab passes the scroll view by";
    f.window->mouseDown(f.inWindow({50, 50}));
    f.window->mouseUp(f.inWindow({50, 50}));
    ASSERT_EQ(f.window->firstResponder(), f.scroll.get());
    const auto press = [&](int keyCode) { f.window->keyDown(KeyEvent{keyCode, {}, 0}); };
    press(kKeyCodeDownArrow);
    EXPECT_EQ(f.down(), 16);
    press(kKeyCodePageDown);
    EXPECT_EQ(f.down(), 100);
    press(kKeyCodeUpArrow);
    EXPECT_EQ(f.down(), 84);
    press(kKeyCodeEnd);
    EXPECT_EQ(f.down(), 300);
    press(kKeyCodePageUp);
    EXPECT_EQ(f.down(), 216);
    press(kKeyCodeHome);
    EXPECT_EQ(f.down(), 0);
    // A document that fits takes no focus: a click leaves it where it was.
    ASSERT_TRUE(f.window->makeFirstResponder(field.get()));
    f.scroll->documentView()->setFrameSize({185, 60});
    f.window->mouseDown(f.inWindow({50, 50}));
    f.window->mouseUp(f.inWindow({50, 50}));
    EXPECT_EQ(f.window->firstResponder(), field.get());
  }
}

// A table in a scroll view is as tall as its rows, at least as tall as what shows.
TEST(ScrollViewTest, ATableTakesTheHeightOfItsRows) {
  struct Rows : TableDataSource {
    std::size_t count = 3;
    std::size_t numberOfRows(const TableView&) const override { return count; }
    PropertyValue objectValue(const TableView&, const TableColumn&, std::size_t) const override {
      return PropertyValue("row");
    }
  } rows;
  ScrollFixture f(true);
  auto table = std::make_shared<TableView>(Rect{0, 0, 185, 10});
  table->addTableColumn(std::make_shared<TableColumn>("name", 150));
  table->setDataSource(&rows);
  f.scroll->setDocumentView(table);
  table->reloadData();
  EXPECT_EQ(table->frame().height(), 100);
  rows.count = 40;
  table->reloadData();
  EXPECT_EQ(table->frame().height(), TableView::kHeaderHeight + 40 * (17 + 2));
  f.window->scrollWheel(f.inWindow({50, 50}), 0, 1000);
  EXPECT_EQ(f.scroll->documentVisibleRect().maxY(), table->frame().height());
}

}  // namespace
}  // namespace orvel::ui
