/*
 * Checks drag and drop from the text form of file lists up to delivery between windows. A press
 * lets a view start a session on the Application, which holds it until a release drops it on a
 * view registered for one of its types or ends it without a taker. The small view classes here
 * start drags or record drops, and some tests skip the mouse by calling beginDragging and
 * dropDragging directly. A session or context menu must also end when the view or window it names
 * goes away.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvel/ui/application.h"
#include "orvel/ui/dragging.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
namespace {

using Paths = std::vector<std::filesystem::path>;

// The relative path is left out of the list, and the others become one CRLF-ended line apiece.
// Escaping works on bytes: the two bytes c3 bc turn into %C3%BC and a literal % into %25, while
// the slashes stay as separators.
TEST(UriList, PathsGoThereAndBackWithTheirBytesEscaped) {
  const Paths paths{"/tmp/a b/c%d.txt", "/home/\xc3\xbc/#1?", "/plain"};
  const std::string list = uriListOfPaths({paths[0], "relative/left/out", paths[1], paths[2]});
  EXPECT_EQ(list, "file:///tmp/a%20b/c%25d.txt\r\nfile:///home/%C3%BC/%231%3F\r\nfile:///plain\r\n");
  EXPECT_EQ(pathsOfUriList(list), paths);
}

TEST(UriList, OnlyLocalFilesAreReadAndBrokenLinesPassedOver) {
  struct Case {
    std::string list;
    Paths paths;
  };
  // Other hosts, other schemes and relative file paths give nothing. A cut-off escape (%2), one
  // that is not hexadecimal (%zz) and an encoded null byte (%00) each cost only their own line, so
  // /l is still read, even without a final line break.
  const Case cases[] = {
      {"# a comment\nfile:///a\n", {"/a"}},
      {"file://localhost/b%2Fc\r\n", {"/b/c"}},
      {"file:/d\n", {"/d"}},
      {"file://other.example/e\nhttp://example.com/f\nfile:g\n", {}},
      {"file:///h%2\nfile:///i%zz\nfile:///j%00k\nfile:///l", {"/l"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(pathsOfUriList(c.list), c.paths) << c.list;
  // One byte over 1 MiB, 1048577 in all, gets no result at all, which differs from the empty list
  // that an empty text gives.
  EXPECT_FALSE(pathsOfUriList(std::string((1 << 20) + 1, 'x')));
}

// Starts a drag of its list when pressed.
class Source : public View {
 public:
  using View::View;
  void mouseDown(const MouseEvent&) override {
    dragImage(nullptr, {0, 0}, DraggingPasteboard{{kUriListType, "file:///a\r\n"}, {"text/plain", "/a"}});
  }
  // Stays at zero in the delivery test, because the release that ends a drag goes to the drop and
  // not back to the pressed view.
  void mouseUp(const MouseEvent&) override { ++mouseUps; }
  int mouseUps = 0;
};

// Keeps what was dropped on it.
class Target : public View {
 public:
  explicit Target(Rect frame) : View(frame) { registerForDraggedTypes({kUriListType}); }
  // dataForType gives a pointer that is null when the drag lacks the type, so it is tested before
  // use and also decides the return value.
  bool performDragOperation(const DraggingInfo& info) override {
    const std::string* data = info.dataForType(kUriListType);
    if (data) received.push_back(*data);
    source = info.source;
    return data != nullptr;
  }
  std::vector<std::string> received;
  View* source = nullptr;
};

TEST(Dragging, AReleaseOverATargetRegisteredForTheTypeDeliversTheDrag) {
  RunLoop loop;
  Application app(loop);
  auto window = std::make_shared<Window>(Rect{0, 0, 300, 200});
  auto other = std::make_shared<Window>(Rect{400, 0, 300, 200});
  auto source = std::make_shared<Source>(Rect{10, 10, 50, 50});
  auto target = std::make_shared<Target>(Rect{100, 10, 100, 100});
  // In window coordinates this covers x 110 to 130 and y 20 to 40, so the release at {115, 25}
  // hits it first. It has no registered types, and the drop has to pass up to its superview.
  auto inside = std::make_shared<View>(Rect{10, 10, 20, 20});
  target->addSubview(inside);
  auto elsewhere = std::make_shared<Target>(Rect{0, 0, 300, 200});
  window->contentView()->addSubview(source);
  window->contentView()->addSubview(target);
  other->contentView()->addSubview(elsewhere);
  window->makeKeyAndOrderFront();
  other->orderFront();
  testing::Driver d(*window);

  d.pressAt({35, 35});
  ASSERT_NE(app.draggingSession(), nullptr);
  EXPECT_EQ(app.draggingSession()->source, source.get());
  d.releaseAt({115, 25});  // over a plain subview of the target: the target takes it
  EXPECT_EQ(target->received, std::vector<std::string>{"file:///a\r\n"});
  EXPECT_EQ(target->source, source.get());
  EXPECT_EQ(source->mouseUps, 0);
  EXPECT_EQ(app.draggingSession(), nullptr);

  d.pressAt({35, 35});
  d.releaseAt({250, 180});  // over no target: nobody takes it, and the drag is over
  EXPECT_EQ(app.draggingSession(), nullptr);
  EXPECT_EQ(target->received.size(), 1u);

  d.pressAt({35, 35});
  // The drag began in the first window but belongs to the Application, so a release in another of
  // its windows can deliver it.
  testing::Driver(*other).releaseAt({50, 50});
  EXPECT_EQ(elsewhere->received, std::vector<std::string>{"file:///a\r\n"});
}

TEST(Dragging, ATargetTakesOnlyTheTypesItRegistered) {
  RunLoop loop;
  Application app(loop);
  auto window = std::make_shared<Window>(Rect{0, 0, 300, 200});
  auto target = std::make_shared<Target>(Rect{0, 0, 300, 200});
  window->contentView()->addSubview(target);
  window->makeKeyAndOrderFront();
  DraggingSession session;
  session.pasteboard = {{"text/plain", "x"}};
  app.beginDragging(session);
  // The session offers only text/plain and the target registered only the URI list, so
  // performDragOperation is not reached.
  EXPECT_FALSE(app.dropDragging(*window, {50, 50}));
  EXPECT_TRUE(target->received.empty());
}

// A table that keeps what was dropped on it.
class TableTarget : public TableView {
 public:
  using TableView::TableView;
  bool performDragOperation(const DraggingInfo& info) override {
    if (const std::string* data = info.dataForType(kUriListType)) received.push_back(*data);
    return !received.empty();
  }
  std::vector<std::string> received;
};

TEST(Dragging, ATableRegisteredAsATableTakesTheDrop) {
  RunLoop loop;
  Application app(loop);
  auto window = std::make_shared<Window>(Rect{0, 0, 300, 200});
  auto table = std::make_shared<TableTarget>(Rect{0, 0, 300, 200});
  window->contentView()->addSubview(table);
  window->makeKeyAndOrderFront();
  // Registered through the table's own type, as a controller serving it does.
  TableView& asTable = *table;
  asTable.registerForDraggedTypes({kUriListType});
  // Reading the types back as a View shows that registering through TableView fills the list kept
  // for views in general, which the drop below depends on.
  EXPECT_EQ(static_cast<View&>(asTable).registeredDraggedTypes(), std::vector<std::string>{kUriListType});

  DraggingSession session;
  session.pasteboard = {{kUriListType, "file:///a\r\n"}};
  app.beginDragging(session);
  EXPECT_TRUE(app.dropDragging(*window, {50, 50}));
  EXPECT_EQ(table->received, std::vector<std::string>{"file:///a\r\n"});
}

TEST(Dragging, ADragOrAContextMenuEndsWithTheViewOrWindowItNames) {
  RunLoop loop;
  Application app(loop);
  auto window = std::make_shared<Window>(Rect{0, 0, 300, 200});
  auto source = std::make_shared<Source>(Rect{10, 10, 50, 50});
  window->contentView()->addSubview(source);
  window->makeKeyAndOrderFront();
  testing::Driver(*window).pressAt({35, 35});
  ASSERT_NE(app.draggingSession(), nullptr);
  // The menu gets a plain pointer to the same view that started the drag. Once the last shared_ptr
  // is reset below, both the session and the menu must have let go of it.
  app.popUpContextMenu(std::make_shared<Menu>(), *window, {5, 5}, source.get());
  source->removeFromSuperview();
  source.reset();
  EXPECT_EQ(app.draggingSession(), nullptr);
  EXPECT_EQ(app.contextMenu(), nullptr);

  // This time no view is named, so closing the window is what has to end the menu.
  app.popUpContextMenu(std::make_shared<Menu>(), *window, {5, 5});
  window->close();
  window.reset();
  EXPECT_EQ(app.contextMenu(), nullptr);
}

}  // namespace
}  // namespace orvel::ui
