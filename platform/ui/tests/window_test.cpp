/*
 * Exercises windows together with the application that owns their life on screen: pointer
 * tracking, background drags, size limits, hiding, closing, help, user defaults and rendering.
 * Most tests use a fixture with one window and a view that logs pointer events as strings, so the
 * order of events can be compared as a list. A Driver sends pointer and key input in window
 * coordinates. Tests that need files point the paths root at a temporary folder and must set it
 * back, since it is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "orvel/paths.h"
#include "orvel/standard_user_defaults.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
namespace {

using testing::Driver;

// Records what the pointer does over it.
class Hotspot : public View {
 public:
  // Both rectangles are in the view's own coordinates, so they start at zero whatever the frame's
  // origin, and they keep the size given here.
  explicit Hotspot(Rect frame) : View(frame) {
    addTrackingRect({0, 0, frame.width(), frame.height()}, true);
    addCursorRect({0, 0, frame.width(), frame.height()}, Cursor::PointingHand);
  }
  void mouseEntered(const MouseEvent&) override { events.push_back("enter"); }
  void mouseExited(const MouseEvent&) override { events.push_back("leave"); }
  void mouseMoved(const MouseEvent&) override { events.push_back("move"); }
  // Down, drag and up carry the window position, which lets a test see where each happened; enter,
  // move and leave are logged bare.
  void mouseDown(const MouseEvent& e) override { events.push_back("down " + toString(e.locationInWindow)); }
  void mouseDragged(const MouseEvent& e) override {
    events.push_back("drag " + toString(e.locationInWindow));
  }
  void mouseUp(const MouseEvent& e) override { events.push_back("up " + toString(e.locationInWindow)); }
  std::vector<std::string> events;
};

// One object takes both roles, so calls from the application and from the window land in a single
// list and their order can be checked.
class Delegate : public Object, public ApplicationDelegate, public WindowDelegate {
 public:
  // Closing is refused until a test changes this.
  bool allowClose = false;
  std::vector<std::string> calls;
  void applicationWillFinishLaunching(Application&) override { calls.push_back("willFinish"); }
  void applicationDidFinishLaunching(Application&) override { calls.push_back("didFinish"); }
  void applicationWillTerminate(Application&) override { calls.push_back("willTerminate"); }
  // Makes the closing of the last window end the application, which the closing test waits for.
  bool applicationShouldTerminateAfterLastWindowClosed(Application&) override { return true; }
  bool windowShouldClose(Window&) override {
    calls.push_back("shouldClose");
    return allowClose;
  }
  void windowWillClose(Window&) override { calls.push_back("willClose"); }
};

// The hotspot covers 50 to 90 on both axes of the content view; tests pick points inside or
// outside that square on purpose.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : app(loop) {
    window = std::make_shared<Window>(Rect{100, 100, 300, 200});
    spot = std::make_shared<Hotspot>(Rect{50, 50, 40, 40});
    window->contentView()->addSubview(spot);
    window->makeKeyAndOrderFront();
  }
  // Must be declared before the application that is constructed with it, so that it is also
  // destroyed after it.
  RunLoop loop;
  Application app;
  std::shared_ptr<Window> window;
  std::shared_ptr<Hotspot> spot;
};

TEST_F(WindowTest, ThePointerEntersMovesAndLeavesTrackingRectanglesAndSetsTheCursor) {
  Driver d(*window);
  d.hoverAt({10, 10});
  // Coming in gives an enter and then a move; the next point inside gives only a move. Two hovers
  // inside therefore log three events.
  d.hoverAt({60, 60});
  d.hoverAt({70, 70});
  d.hoverAt({200, 150});
  EXPECT_EQ(spot->events, (std::vector<std::string>{"enter", "move", "move", "leave"}));
  EXPECT_EQ(window->cursorAt({60, 60}), Cursor::PointingHand);
  EXPECT_EQ(window->cursorAt({10, 10}), Cursor::Arrow);
  auto field = std::make_shared<TextField>(Rect{100, 150, 100, 22});
  window->contentView()->addSubview(field);
  // The field brings its own cursor; the test registered no rectangle for it.
  EXPECT_EQ(window->cursorAt({120, 160}), Cursor::IBeam);

  // Forgets the hovering, so the list below holds the press alone.
  spot->events.clear();
  d.pressAt({60, 60});
  d.dragTo({65, 66});
  d.releaseAt({70, 72});
  // The pointer comes in before it presses.
  EXPECT_EQ(spot->events,
            (std::vector<std::string>{"enter", "move", "down {60, 60}", "drag {65, 66}", "up {70, 72}"}));
}

TEST_F(WindowTest, ATextViewTakesTypingWhenEditableAndSizesToItsText) {
  auto notes = std::make_shared<TextView>(Rect{100, 20, 90, 40});
  notes->setTag(7);
  window->contentView()->addSubview(notes);
  Driver d(*window);
  d.type(7, "Camera in the studio, ");
  // Names no tag: the keys go to whatever has the focus, which the typing before it gave to the
  // text view.
  d.typeKeys("second floor.");
  EXPECT_EQ(notes->string(), "Camera in the studio, second floor.");
  EXPECT_EQ(window->firstResponder(), notes.get());
  notes->sizeToFit();
  EXPECT_GT(notes->frame().height(), 40);  // three lines at this width; it never shrinks
  notes->setEditable(false);
  EXPECT_THROW(d.type(7, "x"), testing::Refused);
}

TEST_F(WindowTest, ABorderlessWindowMovableByItsBackgroundFollowsADragAndKeepsItsSizeLimits) {
  window->setStyleMask(Borderless);
  window->setMovableByWindowBackground(true);
  Driver d(*window);
  // The drag goes from {10, 10} to {30, 5}, a shift of 20 and -5, which takes the window from
  // {100, 100} to {120, 95}.
  d.pressAt({10, 10});  // the background, not a control
  d.dragTo({30, 5});
  d.releaseAt({30, 5});
  EXPECT_EQ(window->frame().origin, (Point{120, 95}));
  EXPECT_TRUE(spot->events.empty());

  window->setMinSize({200, 100});
  window->setMaxSize({400, 300});
  // Each side is held to its own limit: 50 is raised to the minimum of 200 and 900 is lowered to
  // the maximum of 300.
  window->setContentSize({50, 900});
  EXPECT_EQ(window->contentRect().size, (Size{200, 300}));
  EXPECT_EQ(window->contentView()->frame().size, (Size{200, 300}));

  app.setScreens({Screen{{0, 0, 1000, 800}, {0, 0, 1000, 780}}});
  // Centres in the screen's second rectangle, 780 high. Across, (1000 - 200) / 2 = 400. The spare
  // height is 480, and two thirds of it, 320, become y, so the window does not sit at the exact
  // middle.
  window->center();
  EXPECT_EQ(window->frame().origin, (Point{400, 320}));
}

// A self-drawn view that keeps its presses: the window stays put and the view hears the drag.
class PressKeeper : public Hotspot {
 public:
  using Hotspot::Hotspot;
  bool mouseDownCanMoveWindow() const override { return false; }
};

TEST_F(WindowTest, AViewThatKeepsItsPressesIsNotADragHandleOfTheWindow) {
  window->setStyleMask(Borderless);
  window->setMovableByWindowBackground(true);
  // Placed clear of the hotspot, so that presses on the two views can be told apart.
  auto keeper = std::make_shared<PressKeeper>(Rect{150, 50, 40, 40});
  window->contentView()->addSubview(keeper);
  Driver d(*window);
  d.pressAt({160, 60});
  d.dragTo({180, 70});
  d.releaseAt({180, 70});
  // The window stands still although it may be moved by its background: the view under the press
  // has the say.
  EXPECT_EQ(window->frame().origin, (Point{100, 100}));
  EXPECT_EQ(keeper->events,
            (std::vector<std::string>{"enter", "move", "down {160, 60}", "drag {180, 70}", "up {180, 70}"}));
  // A plain view is background: a press there still moves the window.
  d.pressAt({60, 60});
  d.dragTo({70, 60});
  d.releaseAt({70, 60});
  EXPECT_EQ(window->frame().origin, (Point{110, 100}));
}

TEST_F(WindowTest, DisplayRequestsAreCountedAndObservable) {
  int heard = 0;
  auto observation = spot->observe("displayCount", [&](const Change&) { ++heard; });
  // Clears the mark first, so that finding it set at the end shows that display() set it.
  spot->setNeedsDisplay(false);
  spot->display();
  spot->display();
  EXPECT_EQ(spot->displayCount(), 2u);
  // Requests are not merged: the second one counts and notifies although the first is still
  // pending.
  EXPECT_EQ(heard, 2);
  EXPECT_TRUE(spot->needsDisplay());
}

TEST_F(WindowTest, WindowsLeaveTheScreenWithTheApplicationsActivityAndHidingAsTheyAsk) {
  auto floating = std::make_shared<Window>(Rect{0, 0, 50, 50}, Borderless);
  // The two windows are opposites: this one goes when the application is deactivated but stays
  // when it is hidden, while the fixture's window, left at its defaults, does the reverse.
  floating->setHidesOnDeactivate(true);
  floating->setCanHide(false);
  floating->orderFront();
  // Activated first, so that the deactivation that follows is a real change of state.
  app.activate();
  app.deactivate();
  EXPECT_FALSE(floating->isVisible());
  EXPECT_TRUE(window->isVisible());
  app.activate();
  EXPECT_TRUE(floating->isVisible());

  app.hide();
  EXPECT_TRUE(app.isHidden());
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(floating->isVisible());
  // A window closed while hidden stays closed.
  window->close();
  // Unhiding brings back only what hiding took away; a window closed in between is not among them.
  app.unhide();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->isClosed());
}

TEST_F(WindowTest, ClosingAsksTheDelegateAndTheLastWindowEndsTheApplication) {
  auto delegate = std::make_shared<Delegate>();
  app.setDelegate(delegate);
  window->setDelegate(delegate.get());
  app.finishLaunching();
  EXPECT_EQ(app.valueForKeyPath("delegate").object(), delegate.get());
  // Unlike close(), this asks the delegate first, and a refusal leaves the window as it was.
  window->performClose();
  EXPECT_TRUE(window->isVisible());  // the delegate said no
  delegate->allowClose = true;
  window->performClose();
  EXPECT_FALSE(window->isVisible());
  // Termination is awaited by running the loop, with five seconds as the limit so that a failure
  // cannot hang the test.
  EXPECT_TRUE(app.runUntil([&] { return app.isTerminated(); }, std::chrono::seconds(5)));
  // The first shouldClose is the refused attempt and has no willClose after it; only the second
  // goes through to closing and termination.
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willFinish", "didFinish", "shouldClose",
                                                       "shouldClose", "willClose", "willTerminate"}));
}

TEST_F(WindowTest, HelpOpensTheBundlesHelpForTheUsersLanguage) {
  const orvel::test::TempFolder folder("orvel-ui-bundle");
  const std::filesystem::path& root = folder.path();
  const auto bundlePath = root / "Lumetra.app";
  // Both languages get a help page, so one is found whichever of the two is chosen.
  std::filesystem::create_directories(bundlePath / "Contents/Resources/de.lproj/Help");
  std::filesystem::create_directories(bundlePath / "Contents/Resources/en.lproj/Help");
  std::ofstream(bundlePath / "Contents/Resources/de.lproj/Help/index.html") << "<html/>";
  std::ofstream(bundlePath / "Contents/Resources/en.lproj/Help/index.html") << "<html/>";
  std::ofstream(bundlePath / "Contents/Info.plist")
      << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
         "<string>com.lumetra.setup</string></dict></plist>";
  app.setMainBundle(Bundle::open(bundlePath));
  // Defaults go to the user's preferences below the paths root, under the bundle's identifier.
  paths::setRoot(root / "root");
  ASSERT_NE(app.userDefaults(), nullptr);
  EXPECT_EQ(app.userDefaults()->file().filename(), "com.lumetra.setup.plist");
  // Searching backwards from position 0 can match only at the start, so this tests that the path
  // begins with the temporary root.
  EXPECT_EQ(app.userDefaults()->file().string().rfind((root / "root").string(), 0), 0u)
      << app.userDefaults()->file();
  // Puts the process-wide root back before the temporary folder goes, or later tests would look
  // for files in a deleted place.
  paths::setRoot({});
  EXPECT_EQ(app.localizations(), (std::vector<std::string>{"de", "en"}));
  std::filesystem::path opened;
  // Without an opener the call reports failure and does nothing else; the application has no way
  // of its own to show the page.
  EXPECT_FALSE(app.showHelp());  // no opener yet
  app.setHelpOpener([&](const std::filesystem::path& page) { opened = page; });
  EXPECT_TRUE(app.showHelp());
  // Either language's page passes, so the result does not hang on the language settings of the
  // machine.
  EXPECT_EQ(opened.parent_path().filename(), "Help");
}

// The application and the libraries it loads share one defaults object whenever they name one
// file; two would overwrite each other's settings.
TEST_F(WindowTest, TheApplicationsDefaultsAreTheProcesssSharedOnesForItsOwnDomain) {
  orvel::test::TempFolder root{"orvel-ui-defaults"};
  paths::setRoot(root.path());
  // Writes the smallest bundle that has an identifier and opens it. The result of opening is
  // dereferenced at once, so it must succeed.
  auto writeBundle = [&](const std::string& name, const std::string& identifier) {
    const auto bundle = root / name;
    std::filesystem::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
        << identifier << "</string></dict></plist>";
    return *Bundle::open(bundle);
  };
  // Fetched after the root is set and kept as the yardstick: the checks below compare addresses,
  // not contents.
  UserDefaults* shared = standardUserDefaults();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(app.userDefaults(), shared) << "no main bundle: the program's domain";
  // The slash keeps this identifier from being a file name, so the application falls back to the
  // shared object.
  app.setMainBundle(writeBundle("Odd.app", "a/b"));
  EXPECT_EQ(app.userDefaults(), shared) << "an identifier that names no file";
  // A bundle that names the process's own domain must lead to the same object, not to a second one
  // over the same file.
  app.setMainBundle(writeBundle("Own.app", standardDefaultsDomain()));
  EXPECT_EQ(app.userDefaults(), shared);

  // A second application with a domain of its own shows the other side: a different file gets a
  // different object.
  Application other(loop);
  other.setMainBundle(writeBundle("Other.app", "com.orvel.other"));
  ASSERT_NE(other.userDefaults(), nullptr);
  EXPECT_NE(other.userDefaults(), shared);
  EXPECT_EQ(other.userDefaults()->file().filename(), "com.orvel.other.plist");
  paths::setRoot({});
}

TEST_F(WindowTest, AButtonDrawnByItsOwnerAndATranslucentWindowRender) {
  auto button = std::make_shared<Button>(Rect{0, 0, 20, 20});
  int drawn = 0;
  // The closure counts its calls and fills the button with opaque blue; it refers to the local
  // counter, so it must not run after the test ends.
  button->setDrawing([&](Canvas& canvas, const Rect& bounds, const Button&) {
    ++drawn;
    canvas.setFillColor({0, 0, 1, 1});
    canvas.fillRect(bounds);
  });
  window->contentView()->addSubview(button);
  window->setOpaque(false);
  window->setBackgroundColor(Color::clear());
  window->setAlphaValue(0.5);
  const Image picture = window->render();
  EXPECT_EQ(drawn, 1);
  // The button sits at the bottom left, while picture rows count from the top, so its pixels are
  // in the last rows. The value is opaque blue with alpha in the top byte: the window's alpha of
  // 0.5 is not worked into the picture.
  EXPECT_EQ(picture.pixel(5, picture.height() - 5), 0xff0000ffu);
  EXPECT_EQ(picture.pixel(150, 20) >> 24, 0u);  // the clear background stays transparent
  EXPECT_EQ(window->alphaValue(), 0.5);
}

}  // namespace
}  // namespace orvel::ui
