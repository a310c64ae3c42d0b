#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "../../tests/code_formatter.h"
#include "../../tests/sample_owner.h"
#include "gtk_test_support.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/segmented_control.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui::gtk {
namespace {

using support::blankControls;
using support::rgb;
using support::screensDir;
using support::Swatch;
using support::waitUntilShown;

// A press and release of button 1 at a point of the widget (y down), as GTK hands them on.
void click(GtkWidget* widget, double x, double y) {
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->button.button = 1;
    event->button.x = x;
    event->button.y = y;
    gdk_event_set_device(event,
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
  }
}

class GtkWindowTest : public ::testing::Test {
 protected:
  GtkWindowTest() : app(RunLoop::main()) {
    window = std::make_shared<Window>(Rect{100, 100, 300, 160});
    window->setTitle("Sample");
    auto& content = *window->contentView();
    label = std::make_shared<TextField>(Rect{20, 128, 200, 17});
    label->setEditable(false);
    label->setBezeled(false);
    label->setStringValue("Network name:");
    code = std::make_shared<TextField>(Rect{20, 96, 200, 24});
    code->setFormatter(std::make_shared<test::CodeFormatter>());
    check = std::make_shared<Button>(Rect{20, 66, 200, 22}, "Remember");
    check->setButtonType(ButtonType::CheckBox);
    radio = std::make_shared<Button>(Rect{20, 40, 150, 22}, "Wireless");
    radio->setButtonType(ButtonType::Radio);
    swatch = std::make_shared<Swatch>(Rect{240, 90, 40, 40});
    segments = std::make_shared<SegmentedControl>(Rect{20, 10, 150, 24});
    segments->setSegmentCount(2);
    segments->setLabel("Near", 0);
    segments->setLabel("Far", 1);
    segments->setAction([this](Object&) { ++segmentClicks; });
    next = std::make_shared<Button>(Rect{190, 10, 100, 34}, "Next");
    next->setKeyEquivalent("\r");
    next->setAction([this](Object&) { ++nextClicks; });
    for (auto v :
         std::initializer_list<std::shared_ptr<View>>{label, code, check, radio, swatch, segments, next})
      content.addSubview(v);
    window->makeKeyAndOrderFront();
    joinRunLoop();
  }
  ~GtkWindowTest() override { RunLoop::main().setOutsidePollSource(nullptr); }

  // Turns the run loop until GTK has nothing more to do.
  void settle() {
    for (int i = 0; i < 50; ++i) RunLoop::main().runOnce(std::chrono::milliseconds(10));
  }

  Application app;
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> label, code;
  std::shared_ptr<Button> check, radio, next;
  std::shared_ptr<Swatch> swatch;
  std::shared_ptr<SegmentedControl> segments;
  int nextClicks = 0;
  int segmentClicks = 0;
};

TEST_F(GtkWindowTest, ControlsSitAtTheModelsFramesAndCustomViewsDrawThemselves) {
  WindowMirror mirror(*window);
  mirror.show();
  waitUntilShown(mirror);
  const Image shot = mirror.snapshot();
  ASSERT_TRUE(shot.savePng(screensDir() / "gtk-controls.png"));
  ASSERT_EQ(shot.width(), 300);
  ASSERT_EQ(shot.height(), 160);

  // The model's y-up frames turned into GTK's top-left places.
  GtkAllocation a;
  gtk_widget_get_allocation(mirror.widgetFor(*next), &a);
  EXPECT_EQ(a.x, 190);
  EXPECT_EQ(a.y, 160 - 44);
  EXPECT_EQ(a.width, 100);
  gtk_widget_get_allocation(mirror.widgetFor(*code), &a);
  EXPECT_EQ(a.x, 20);
  EXPECT_EQ(a.y, 160 - 120);

  // The swatch drew itself through the toolkit's Canvas: red, with blue at its lower left.
  EXPECT_EQ(rgb(shot.pixel(260, 50)), 0xff0000u);
  EXPECT_EQ(rgb(shot.pixel(244, 65)), 0x0000ffu);
  // The button's rectangle is not plain background: GTK drew a button there.
  const std::uint32_t background = rgb(shot.pixel(5, 5));
  int differing = 0;
  for (int y = 160 - 44; y < 160 - 10; ++y)
    for (int x = 190; x < 290; ++x) differing += rgb(shot.pixel(x, y)) != background;
  EXPECT_GT(differing, 100);
  EXPECT_EQ(blankControls(*window->contentView(), shot, background), std::vector<std::string>{});
}

// A strip that shows its subviews as part of its own picture: a swatch sliding half out of it is
// cut at the strip's edge on the screen as in the headless rendering, and has no widget.
class Strip : public View {
 public:
  using View::View;
  bool drawsSubviews() const override { return true; }
  void draw(Canvas& canvas, const Rect&) override {
    canvas.setFillColor(Color{0, 1, 0, 1});
    canvas.fillRect(bounds());
  }
};

TEST_F(GtkWindowTest, AViewThatDrawsItsSubviewsClipsThemToItself) {
  auto strip = std::make_shared<Strip>(Rect{20, 140, 100, 16});
  auto sliding = std::make_shared<Swatch>(Rect{80, 2, 40, 12});
  strip->addSubview(sliding);
  window->contentView()->addSubview(strip);
  WindowMirror mirror(*window);
  mirror.show();
  waitUntilShown(mirror);
  EXPECT_NE(mirror.widgetFor(*strip), nullptr);
  EXPECT_EQ(mirror.widgetFor(*sliding), nullptr);
  const Image shot = mirror.snapshot();
  const int row = 160 - 148;
  EXPECT_EQ(rgb(shot.pixel(110, row)), 0xff0000u);              // the swatch, inside the strip
  EXPECT_EQ(rgb(shot.pixel(125, row)), rgb(shot.pixel(5, 5)));  // cut at the strip's edge
  EXPECT_EQ(rgb(shot.pixel(125, row)), rgb(window->render().pixel(125, row)));

  // A move of the swatch shows once the strip asks to be drawn again.
  sliding->setFrameOrigin({0, 2});
  strip->display();
  settle();
  EXPECT_EQ(rgb(mirror.snapshot().pixel(45, row)), 0xff0000u);
}

// Draws itself in its colour; a new colour asks to be drawn again (display), as a view whose look
// is state of its own does.
class Lamp : public View {
 public:
  using View::View;
  void setColour(Color colour) {
    colour_ = colour;
    display();
  }
  void draw(Canvas& canvas, const Rect&) override {
    canvas.setFillColor(colour_);
    canvas.fillRect(bounds());
  }

 private:
  Color colour_{1, 0, 0, 1};
};

// Rows without texts: what the screen shows of them is the same as the headless rendering to the
// pixel (GTK's X surface lays glyphs out otherwise than an image does).
class BlankRows : public TableDataSource {
 public:
  std::size_t numberOfRows(const TableView&) const override { return 3; }
  PropertyValue objectValue(const TableView&, const TableColumn&, std::size_t) const override {
    return PropertyValue(std::string());
  }
};

// Views a scroll view draws as part of its own picture have no widgets of their own; a change of
// one (a table's selection, a document's frame, a view asking to be drawn again) still reaches
// the X server's pixels as in the headless rendering, with nothing else changing in the window.
TEST_F(GtkWindowTest, ChangesOfViewsInsideAScrollViewReachTheScreen) {
  BlankRows rows;
  auto shown = std::make_shared<Window>(Rect{100, 100, 300, 160});
  auto tableScroll = std::make_shared<ScrollView>(Rect{10, 80, 280, 70});
  auto table = std::make_shared<TableView>(Rect{0, 0, 265, 60});
  for (const char* column : {"name", "value"})
    table->addTableColumn(std::make_shared<TableColumn>(column, 120));
  table->setDataSource(&rows);
  table->reloadData();
  tableScroll->setDocumentView(table);
  auto lampScroll = std::make_shared<ScrollView>(Rect{10, 10, 280, 60});
  auto lamp = std::make_shared<Lamp>(Rect{0, 0, 100, 40});
  lampScroll->setDocumentView(lamp);
  shown->contentView()->addSubview(tableScroll);
  shown->contentView()->addSubview(lampScroll);
  WindowMirror mirror(*shown);
  mirror.show();
  waitUntilShown(mirror);
  const auto screenIsHeadless = [&](const View& scroll) {
    return RunLoop::main().runUntil(
        [&] {
          return support::differingPixels(support::screenArea(mirror.gtkWindow()), shown->render(), scroll) ==
                 0;
        },
        std::chrono::seconds(3));
  };
  ASSERT_TRUE(screenIsHeadless(*tableScroll));
  ASSERT_TRUE(screenIsHeadless(*lampScroll));

  struct Case {
    const char* what;
    std::function<void()> change;
    const ScrollView& scroll;
  };
  for (const Case& c :
       {Case{"a table's selection", [&] { table->selectRowIndexes({1}, false); }, *tableScroll},
        Case{"a document's frame",
             [&] {
               lamp->setFrameOrigin({40, 0});
             },
             *lampScroll},
        Case{"a view drawn again",
             [&] {
               lamp->setColour({0, 0, 1, 1});
             },
             *lampScroll}}) {
    c.change();
    EXPECT_TRUE(screenIsHeadless(c.scroll)) << c.what;
  }
  ASSERT_TRUE(support::screenArea(mirror.gtkWindow()).savePng(screensDir() / "gtk-scroll-view-changes.png"));
}

// A click into a view drawn as part of a scroll view makes it the model's first responder; GTK's
// focus leaves the field it was in for the scroll view's widget.
TEST_F(GtkWindowTest, FocusFollowsTheFirstResponderIntoAScrollView) {
  auto scroll = std::make_shared<ScrollView>(Rect{240, 10, 50, 70});
  auto notes = std::make_shared<TextView>(Rect{0, 0, 35, 70});
  scroll->setDocumentView(notes);
  window->contentView()->addSubview(scroll);
  WindowMirror mirror(*window);
  mirror.show();
  waitUntilShown(mirror);
  gtk_widget_grab_focus(mirror.widgetFor(*code));
  GtkWidget* area = mirror.widgetFor(*scroll);
  ASSERT_TRUE(GTK_IS_DRAWING_AREA(area));
  click(area, 10, 20);
  EXPECT_EQ(window->firstResponder(), notes.get());
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(mirror.gtkWindow())), area);
}

// The sample window of the toolkit's interface file, every control in it, on the screen.
TEST_F(GtkWindowTest, TheSampleInterfaceFilesWindowShowsEveryControl) {
  test::SampleOwner owner;
  const auto loaded = loadInterfaceFile(
      std::filesystem::path(orvel::test::sourceFolder()) / "platform/ui/tests/data/Sample.interface", &owner);
  ASSERT_TRUE(loaded) << loaded.error;
  app.setMainMenu(loaded.interface->object<Menu>("mainMenu"));
  owner.code->setFormatter(std::make_shared<test::CodeFormatter>());
  owner.window->makeKeyAndOrderFront();
  WindowMirror mirror(*owner.window);
  mirror.show();
  waitUntilShown(mirror);
  const Image shot = mirror.snapshot();
  ASSERT_TRUE(shot.savePng(screensDir() / "gtk-sample-window.png"));
  EXPECT_EQ(shot.size(), owner.window->contentRect().size);
  EXPECT_EQ(blankControls(*owner.window->contentView(), shot, rgb(shot.pixel(1, 1))),
            std::vector<std::string>{});
  // GTK's controls fill the model's frames, no more: none spills over a neighbour.
  EXPECT_EQ(support::misplacedWidgets(mirror, *owner.window->contentView()), std::vector<std::string>{});
  EXPECT_EQ(support::overlappingWidgets(mirror, *owner.window->contentView()), std::vector<std::string>{});

  // A person types into the code field: the formatter cleans, the delegate hears each change.
  for (const char* key : {"a", "-", "b"}) {
    gint position = -1;
    gtk_editable_insert_text(GTK_EDITABLE(mirror.widgetFor(*owner.code)), key, -1, &position);
  }
  EXPECT_EQ(owner.code->stringValue(), "ab");
  EXPECT_EQ(owner.changes, (std::vector<std::string>{"a", "ab"}));
}

TEST_F(GtkWindowTest, InputReachesTheModelThroughTheDriversEntryPoints) {
  WindowMirror mirror(*window);
  mirror.show();
  settle();
  GtkWidget* entry = mirror.widgetFor(*code);
  // Keystrokes go through the model's formatter; GTK shows the cleaned text (the hyphen refused).
  for (const char* key : {"a", "b", "-", "c"}) {
    gint position = -1;
    gtk_editable_insert_text(GTK_EDITABLE(entry), key, -1, &position);
  }
  EXPECT_EQ(code->stringValue(), "abc");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "abc");
  gtk_editable_delete_text(GTK_EDITABLE(entry), 2, 3);
  EXPECT_EQ(code->stringValue(), "ab");

  gtk_button_clicked(GTK_BUTTON(mirror.widgetFor(*check)));
  EXPECT_EQ(check->state(), OnState);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mirror.widgetFor(*check))));

  gtk_button_clicked(GTK_BUTTON(mirror.widgetFor(*next)));
  EXPECT_EQ(nextClicks, 1);
  // Return in the field goes to the window's key-equivalent button.
  g_signal_emit_by_name(entry, "activate");
  EXPECT_EQ(nextClicks, 2);

  gtk_button_clicked(GTK_BUTTON(mirror.widgetFor(*radio)));
  EXPECT_EQ(radio->state(), OnState);

  // A press and release on a view that draws itself reach it at the model's point.
  GtkWidget* area = mirror.widgetFor(*swatch);
  ASSERT_TRUE(GTK_IS_DRAWING_AREA(area));
  click(area, 10, 11);
  EXPECT_EQ(swatch->pressedAt, (std::vector<Point>{{250, 119}, {250, 119}}));

  // A segment clicked in GTK is the model's click on it; a disabled one turns back.
  const auto segmentButtons = [&] { return support::childrenOf(mirror.widgetFor(*segments)); };
  ASSERT_EQ(segmentButtons().size(), 2u);
  gtk_button_clicked(GTK_BUTTON(segmentButtons()[1]));
  EXPECT_EQ(segments->selectedSegment(), 1);
  EXPECT_EQ(segmentClicks, 1);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(segmentButtons()[0])));
  segments->setEnabled(false, 0);
  mirror.refresh();
  EXPECT_FALSE(gtk_widget_get_sensitive(segmentButtons()[0]));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(segmentButtons()[0]), TRUE);
  EXPECT_EQ(segments->selectedSegment(), 1);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(segmentButtons()[0])));
  EXPECT_EQ(segmentClicks, 1);

  // Model changes reach the widgets.
  label->setStringValue("Camera:");
  next->setEnabled(false);
  mirror.refresh();
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(mirror.widgetFor(*label))), "Camera:");
  EXPECT_FALSE(gtk_widget_get_sensitive(mirror.widgetFor(*next)));
}

// A password typed into a secure field reaches the model; the screen shows the same pixels as a
// field holding bullets, and GTK's own text layout holds nothing else.
TEST_F(GtkWindowTest, SecureFieldsShowOnlyBulletsOnScreen) {
  auto shown = std::make_shared<Window>(Rect{100, 100, 240, 80});
  auto secure = std::make_shared<TextField>(Rect{10, 46, 200, 22});
  secure->setSecure(true);
  auto bullets = std::make_shared<TextField>(Rect{10, 10, 200, 22}, "\u2022\u2022\u2022\u2022\u2022\u2022");
  shown->contentView()->addSubview(secure);
  shown->contentView()->addSubview(bullets);
  WindowMirror mirror(*shown);
  mirror.show();
  waitUntilShown(mirror);
  GtkWidget* entry = mirror.widgetFor(*secure);
  for (const char* key : {"s", "e", "c", "r", "e", "t"}) {
    gint position = -1;
    gtk_editable_insert_text(GTK_EDITABLE(entry), key, -1, &position);
  }
  EXPECT_EQ(secure->stringValue(), "secret");
  EXPECT_STREQ(pango_layout_get_text(gtk_entry_get_layout(GTK_ENTRY(entry))),
               "\u2022\u2022\u2022\u2022\u2022\u2022");
  // Neither field has the keyboard focus, so no caret tells them apart.
  gtk_window_set_focus(GTK_WINDOW(mirror.gtkWindow()), nullptr);
  RunLoop::main().runUntilIdle();
  const Image shot = mirror.snapshot();
  ASSERT_TRUE(shot.savePng(screensDir() / "gtk-secure-field.png"));
  int differing = 0, inked = 0;
  const std::uint32_t background = rgb(shot.pixel(5, 5));
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 200; ++x) {
      const std::uint32_t top = rgb(shot.pixel(10 + x, 80 - 68 + y));
      differing += top != rgb(shot.pixel(10 + x, 80 - 32 + y));
      inked += top != background;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 0);
}

TEST_F(GtkWindowTest, TheRunLoopsTimersAndPerformsRunBesideGtk) {
  WindowMirror mirror(*window);
  mirror.show();
  int fired = 0;
  bool idleRan = false;
  auto timer =
      RunLoop::main().addTimer(std::chrono::milliseconds(10), Duration::zero(), [&](Timer&) { ++fired; });
  g_idle_add(
      [](gpointer data) {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &idleRan);
  std::thread([] { RunLoop::main().perform([] {}); }).join();
  EXPECT_TRUE(RunLoop::main().runUntil(
      [&] { return fired == 1 && idleRan && gtk_widget_get_mapped(mirror.gtkWindow()); },
      std::chrono::seconds(10)));
}

}  // namespace
}  // namespace orvel::ui::gtk
