#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/code_formatter.h"
#include "../../tests/sample_owner.h"
#include "RunProgram.h"
#include "gtk_test_support.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui::gtk {
namespace {

// What the sample window's owner heard, and the fields' texts.
struct Heard {
  std::vector<std::string> sent, changes, ends;
  std::string code, password;
  bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& h) {
  const auto list = [&](const std::vector<std::string>& items) {
    out << "[";
    for (const auto& item : items) out << item << ";";
    out << "] ";
  };
  list(h.sent);
  list(h.changes);
  list(h.ends);
  return out << "code=" << h.code << " password=" << h.password;
}

class SampleWindow {
 public:
  SampleWindow() {
    const auto loaded = loadInterfaceFile(
        std::filesystem::path(orvel::test::sourceFolder()) / "platform/ui/tests/data/Sample.interface",
        &owner);
    if (!loaded) throw std::runtime_error(loaded.error);
    owner.code->setFormatter(std::make_shared<test::CodeFormatter>());
  }
  Heard heard() const {
    testing::Driver d(*owner.window);
    return {owner.sent, owner.changes, owner.ends, owner.code->stringValue(),
            d.find<TextField>(1002).stringValue()};
  }
  test::SampleOwner owner;
};

// A person at the X server clicks and types into the sample window: the model hears the same calls
// and values as from the headless driver doing the same (formatter cleaning, focus by Tab, Escape
// and Return to the key-equivalent buttons).
TEST(XInput, APersonAtTheServerIsHeardAsTheDriver) {
  Application app(RunLoop::main());
  joinRunLoop();
  Heard byDriver;
  {
    SampleWindow sample;
    sample.owner.window->makeKeyAndOrderFront();
    testing::Driver d(*sample.owner.window);
    d.type(1001, "a-b");
    d.pressTab();  // the check box beside the field
    d.pressTab();
    d.typeKeys("pw");
    d.pressEscape();
    sample.owner.setValueForKey("canNext", PropertyValue(true));
    d.pressReturn();
    byDriver = sample.heard();
    sample.owner.window->close();
  }
  EXPECT_EQ(byDriver.code, "ab");
  EXPECT_EQ(byDriver.password, "pw");

  SampleWindow sample;
  Presenter presenter(app);
  sample.owner.window->makeKeyAndOrderFront();
  WindowMirror* mirror = presenter.mirrorFor(*sample.owner.window);
  ASSERT_NE(mirror, nullptr);
  support::waitUntilShown(*mirror);
  gtk_window_present(GTK_WINDOW(mirror->gtkWindow()));
  const auto [x, y] = support::screenPoint(*mirror, *sample.owner.code);
  support::xdotool({"mousemove", "--sync", x, y, "click", "1"});
  support::xdotool({"type", "--delay", "30", "a-b"});
  support::xdotool({"key", "Tab", "Tab"});
  support::xdotool({"type", "--delay", "30", "pw"});
  support::xdotool({"key", "Escape"});
  sample.owner.setValueForKey("canNext", PropertyValue(true));
  RunLoop::main().runUntilIdle();
  support::xdotool({"key", "Return"});
  EXPECT_EQ(sample.heard(), byDriver);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(mirror->widgetFor(*sample.owner.code))), "ab");

  // A click on Next at its place on the screen.
  const auto& next = testing::Driver(*sample.owner.window).find(101);
  const auto [nextX, nextY] = support::screenPoint(*mirror, next);
  support::xdotool({"mousemove", "--sync", nextX, nextY, "click", "1"});
  EXPECT_EQ(sample.owner.sent, (std::vector<std::string>{"cancel", "next", "next"}));
}

// Hears the pointer come and go over its bounds, and asks for a hand there.
class Hotspot : public View {
 public:
  explicit Hotspot(Rect frame) : View(frame) {
    addTrackingRect(bounds());
    addCursorRect(bounds(), Cursor::PointingHand);
  }
  void mouseEntered(const MouseEvent&) override { ++entered; }
  void mouseExited(const MouseEvent&) override { ++exited; }
  void draw(Canvas& canvas, const Rect&) override {
    canvas.setFillColor(entered > exited ? Color{0, 0.6, 0, 1} : Color{0.6, 0, 0, 1});
    canvas.fillRect(bounds());
  }
  int entered = 0, exited = 0;
};

// The X screen's place of a window's top-left corner, as xwininfo reports it.
std::pair<int, int> xPlace(GtkWidget* window) {
  gdk_display_sync(gdk_display_get_default());
  int originX = 0, originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(window), &originX, &originY);
  return {originX, originY};
}

// The notifier's kind of window under a real pointer: hovering a view reaches its tracking
// rectangle and cursor, leaving it too; a drag on the background moves the window, on the screen
// and in the model.
TEST(XInput, ThePointerHoversAndDragsABorderlessWindow) {
  Application app(RunLoop::main());
  joinRunLoop();
  Presenter presenter(app);
  auto window = std::make_shared<Window>(Rect{0, 0, 200, 80}, Borderless);
  window->setFrameOrigin({100, 300});
  window->setMovableByWindowBackground(true);
  auto hotspot = std::make_shared<Hotspot>(Rect{120, 20, 60, 40});
  window->contentView()->addSubview(hotspot);
  window->orderFront();
  WindowMirror* mirror = presenter.mirrorFor(*window);
  ASSERT_NE(mirror, nullptr);
  support::waitUntilShown(*mirror);
  const auto place = xPlace(mirror->gtkWindow());
  const int x = place.first, y = place.second;  // named, so that lambdas can take them

  const auto at = [](int px, int py) {
    return std::vector<std::string>{std::to_string(px), std::to_string(py)};
  };
  auto move = [&](int px, int py) {
    auto arguments = std::vector<std::string>{"mousemove", "--sync"};
    for (const auto& a : at(px, py)) arguments.push_back(a);
    support::xdotool(arguments);
  };
  move(x + 150, y + 40);
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return hotspot->entered == 1; }, std::chrono::seconds(5)));
  EXPECT_NE(gdk_window_get_cursor(gtk_widget_get_window(mirror->widgetFor(*hotspot))), nullptr);
  move(x + 40, y + 40);
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return hotspot->exited == 1; }, std::chrono::seconds(5)));

  // Pressed on the background, dragged by (30, 20) on the screen, released.
  support::xdotool({"mousedown", "1"});
  move(x + 70, y + 60);
  support::xdotool({"mouseup", "1"});
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return xPlace(mirror->gtkWindow()).first == x + 30; },
                                       std::chrono::seconds(5)));
  EXPECT_EQ(xPlace(mirror->gtkWindow()), (std::pair{x + 30, y + 20}));
  EXPECT_EQ(window->frame().origin, (Point{130, 280}));
}

// The application is active while one of its windows has the X focus: a window that hides on
// deactivation leaves the screen when another program's window takes the focus, and comes back
// when one of the application's windows has it again. (The X focus is set directly: no window
// manager runs here.)
TEST(XInput, TheApplicationIsActiveWhileOneOfItsWindowsHasTheFocus) {
  Application app(RunLoop::main());
  joinRunLoop();
  Presenter presenter(app);
  auto main = std::make_shared<Window>(Rect{100, 300, 200, 80});
  auto floating = std::make_shared<Window>(Rect{400, 300, 120, 40}, Borderless);
  floating->setHidesOnDeactivate(true);
  main->makeKeyAndOrderFront();
  floating->orderFront();
  support::waitUntilShown(*presenter.mirrorFor(*main));
  support::waitUntilShown(*presenter.mirrorFor(*floating));
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);  // stands for another program's window
  gtk_widget_show(other);
  const auto focus = [](GtkWidget* window) {
    gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
    gdk_display_sync(gdk_display_get_default());
  };

  focus(presenter.mirrorFor(*main)->gtkWindow());
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return app.isActive(); }, std::chrono::seconds(5)));
  focus(other);
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return !app.isActive(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(floating->isVisible());
  EXPECT_EQ(presenter.mirrorFor(*floating), nullptr);
  EXPECT_TRUE(main->isVisible());

  focus(presenter.mirrorFor(*main)->gtkWindow());
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return app.isActive(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(floating->isVisible());
  EXPECT_NE(presenter.mirrorFor(*floating), nullptr);
  gtk_widget_destroy(other);
  RunLoop::main().setOutsidePollSource(nullptr);
}

// Takes the keyboard focus when pressed and keeps the keys it hears.
class KeyCatcher : public View {
 public:
  using View::View;
  bool acceptsFirstResponder() const override { return true; }
  void keyDown(const KeyEvent& event) override { downs.push_back(event.characters); }
  void keyUp(const KeyEvent& event) override { ups.push_back(event.characters); }
  std::vector<std::string> downs, ups;
};

// Keys typed while a view that draws itself has the model's focus are that view's, not the field's
// GTK focused before; menu shortcuts (with Control) are not.
TEST(XInput, KeysReachAViewThatDrawsItself) {
  Application app(RunLoop::main());
  joinRunLoop();
  Presenter presenter(app);
  auto window = std::make_shared<Window>(Rect{100, 300, 240, 80});
  auto field = std::make_shared<TextField>(Rect{10, 44, 120, 22});
  auto catcher = std::make_shared<KeyCatcher>(Rect{140, 10, 80, 60});
  window->contentView()->addSubview(field);
  window->contentView()->addSubview(catcher);
  window->makeKeyAndOrderFront();
  window->makeFirstResponder(field.get());
  WindowMirror* mirror = presenter.mirrorFor(*window);
  ASSERT_NE(mirror, nullptr);
  support::waitUntilShown(*mirror);
  gtk_window_present(GTK_WINDOW(mirror->gtkWindow()));
  gtk_widget_grab_focus(mirror->widgetFor(*field));

  const auto [x, y] = support::screenPoint(*mirror, *catcher);
  support::xdotool({"mousemove", "--sync", x, y, "click", "1"});
  EXPECT_EQ(window->firstResponder(), catcher.get());
  support::xdotool({"type", "--delay", "30", "aB"});
  support::xdotool({"key", "ctrl+a"});
  EXPECT_EQ(catcher->downs, (std::vector<std::string>{"a", "B"}));
  EXPECT_EQ(catcher->ups, (std::vector<std::string>{"a", "B"}));
  EXPECT_EQ(field->stringValue(), "");
  EXPECT_TRUE(gtk_widget_has_focus(mirror->widgetFor(*catcher)));
}

// A window manager's move is the model's too, and the next refresh leaves the window where it is;
// the application's windows leave the screen while the model hides it (one that cannot hide stays).
TEST(XInput, WindowManagersMovesAndHidingReachTheModel) {
  Application app(RunLoop::main());
  joinRunLoop();
  Presenter presenter(app);
  auto window = std::make_shared<Window>(Rect{100, 300, 200, 80}, Borderless);
  auto staying = std::make_shared<Window>(Rect{400, 300, 120, 40}, Borderless);
  staying->setCanHide(false);
  window->orderFront();
  staying->orderFront();
  WindowMirror* mirror = presenter.mirrorFor(*window);
  ASSERT_NE(mirror, nullptr);
  support::waitUntilShown(*mirror);

  support::xdotool({"windowmove", std::to_string(support::xWindowOf(mirror->gtkWindow())), "150", "120"});
  const int rootHeight = gdk_window_get_height(gdk_get_default_root_window());
  const Point moved{150, static_cast<double>(rootHeight - 120 - 80)};
  EXPECT_TRUE(
      RunLoop::main().runUntil([&] { return window->frame().origin == moved; }, std::chrono::seconds(5)));
  mirror->refresh();
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(xPlace(mirror->gtkWindow()), (std::pair{150, 120}));

  app.hide();
  EXPECT_EQ(presenter.mirrorFor(*window), nullptr);
  ASSERT_NE(presenter.mirrorFor(*staying), nullptr);
  app.unhide();
  ASSERT_NE(presenter.mirrorFor(*window), nullptr);
  support::waitUntilShown(*presenter.mirrorFor(*window));
  EXPECT_EQ(xPlace(presenter.mirrorFor(*window)->gtkWindow()), (std::pair{150, 120}));
  RunLoop::main().setOutsidePollSource(nullptr);
}

// The wheel over the sample window's scroll view scrolls the model's document, and where the model
// scrolls to shows on the screen exactly as in the headless rendering.
TEST(XInput, TheWheelScrollsAScrollView) {
  Application app(RunLoop::main());
  joinRunLoop();
  SampleWindow sample;
  Presenter presenter(app);
  sample.owner.window->makeKeyAndOrderFront();
  WindowMirror* mirror = presenter.mirrorFor(*sample.owner.window);
  ASSERT_NE(mirror, nullptr);
  support::waitUntilShown(*mirror);
  auto& scroll = testing::Driver(*sample.owner.window).find<ScrollView>(96);
  const Rect top = scroll.documentVisibleRect();
  const auto [x, y] = support::screenPoint(*mirror, scroll);
  support::xdotool({"mousemove", "--sync", x, y, "click", "5"});
  EXPECT_TRUE(
      RunLoop::main().runUntil([&] { return scroll.documentVisibleRect() != top; }, std::chrono::seconds(5)));

  for (const double documentY : {0.0, 16.0}) {
    scroll.scrollToPoint({0, documentY});
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(support::differingPixels(mirror->snapshot(), sample.owner.window->render(), scroll), 0)
        << "scrolled to " << documentY;
  }
}

// A wizard's window: Next puts the second page in the first's place, its field where the first
// page's field was, and on arrival gives it the focus where the page asks for that.
struct PagedWindow {
  explicit PagedWindow(bool focusOnArrival) {
    window = std::make_shared<Window>(Rect{100, 300, 260, 120});
    first = std::make_shared<View>(Rect{0, 50, 260, 70});
    firstField = std::make_shared<TextField>(Rect{20, 20, 200, 22});
    first->addSubview(firstField);
    second = std::make_shared<View>(Rect{0, 50, 260, 70});
    secondField = std::make_shared<TextField>(Rect{20, 20, 200, 22});
    second->addSubview(secondField);
    next = std::make_shared<Button>(Rect{160, 10, 80, 32}, "Next");
    next->setAction([this, focusOnArrival](Object&) {
      first->removeFromSuperview();
      window->contentView()->addSubview(second);
      if (focusOnArrival) window->makeFirstResponder(secondField.get());
    });
    window->contentView()->addSubview(first);
    window->contentView()->addSubview(next);
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<View> first, second;
  std::shared_ptr<TextField> firstField, secondField;
  std::shared_ptr<Button> next;
};

// A person who knows the road clicks Next and goes on at once, before the next page is on the
// screen: what follows the click (a click into the next page's field, or keys for the field the page
// gives the focus) is taken once the program has that page, and reaches it, not the page it left.
TEST(XInput, ClicksAndKeysThatFollowNextReachTheNextPage) {
  struct Case {
    const char* name;
    bool focusOnArrival, clickTheField;
  };
  for (const Case& c :
       {Case{"a click into the field the page focuses", true, true},
        Case{"a click into the field", false, true}, Case{"keys to the focus", true, false}}) {
    SCOPED_TRACE(c.name);
    Application app(RunLoop::main());
    joinRunLoop();
    Presenter presenter(app);
    PagedWindow paged(c.focusOnArrival);
    paged.window->makeKeyAndOrderFront();
    paged.window->makeFirstResponder(paged.firstField.get());
    WindowMirror* mirror = presenter.mirrorFor(*paged.window);
    ASSERT_NE(mirror, nullptr);
    support::waitUntilShown(*mirror);
    gtk_window_present(GTK_WINDOW(mirror->gtkWindow()));
    const auto [nextX, nextY] = support::screenPoint(*mirror, *paged.next);
    const auto [fieldX, fieldY] = support::screenPoint(*mirror, *paged.firstField);
    support::xdotool({"mousemove", "--sync", nextX, nextY});
    // Sent while the loop stands still: the program takes it all at once, as one that is busy.
    std::vector<std::string> person{"xdotool", "click", "1"};
    if (c.clickTheField) person.insert(person.end(), {"mousemove", "--sync", fieldX, fieldY, "click", "1"});
    person.insert(person.end(), {"type", "--delay", "30", "abc"});
    ASSERT_EQ(orvel::test::runProgram(person), 0);
    // Until the three keys are in one field or the other (keys that reached neither: the deadline).
    RunLoop::main().runUntil(
        [&] { return (paged.firstField->stringValue() + paged.secondField->stringValue()).size() == 3; },
        std::chrono::seconds(5));
    EXPECT_EQ(paged.secondField->stringValue(), "abc");
    EXPECT_EQ(paged.firstField->stringValue(), "");
    EXPECT_EQ(paged.window->firstResponder(), paged.secondField.get());
    paged.window->close();
    RunLoop::main().setOutsidePollSource(nullptr);
  }
}

}  // namespace
}  // namespace orvel::ui::gtk
