#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "../../tests/code_formatter.h"
#include "../../tests/sample_owner.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui::gtk {
namespace {

// A private X server on a display it picks itself, for this test process only.
class Xvfb : public ::testing::Environment {
 public:
  void SetUp() override {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(pipeFds[0]);
      const std::string fd = std::to_string(pipeFds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeFds[1]);
    std::string display;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') display += c;
    close(pipeFds[0]);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // Any GTK warning (a bad property, an under-allocation) fails the test.
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL));
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new Xvfb);

// Draws itself red with a blue square in its lower left corner (y up).
class Swatch : public View {
 public:
  using View::View;
  void draw(Canvas& canvas, const Rect&) override {
    canvas.setFillColor(Color{1, 0, 0, 1});
    canvas.fillRect(bounds());
    canvas.setFillColor(Color{0, 0, 1, 1});
    canvas.fillRect({0, 0, 10, 10});
  }
};

std::uint32_t rgb(std::uint32_t argb) { return argb & 0xffffff; }

std::filesystem::path screensDir() {
  const auto dir = std::filesystem::path(ORVEL_STAGE_DIR).parent_path() / "screens";
  std::filesystem::create_directories(dir);
  return dir;
}

// Turns the run loop until the window is on the screen and GTK has drawn it.
void waitUntilShown(const WindowMirror& mirror) {
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return gtk_widget_get_mapped(mirror.gtkWindow()); },
                                       std::chrono::seconds(10)));
  RunLoop::main().runUntilIdle();
}

// Every visible control of the window whose rectangle in the shot is nothing but `background`.
std::vector<std::string> blankControls(const View& view, const Image& shot, std::uint32_t background) {
  std::vector<std::string> blank;
  if (view.isHidden()) return blank;
  if (dynamic_cast<const Control*>(&view)) {
    const Rect r = view.convertRectToView(view.bounds(), nullptr);
    bool drawn = false;
    for (int y = static_cast<int>(shot.height() - r.maxY()); y < shot.height() - r.y() && !drawn; ++y)
      for (int x = static_cast<int>(r.x()); x < r.maxX() && !drawn; ++x)
        drawn = x >= 0 && y >= 0 && x < shot.width() && rgb(shot.pixel(x, y)) != background;
    if (!drawn) blank.push_back(view.className() + " tag " + std::to_string(view.tag()));
  }
  for (const auto& subview : view.subviews()) {
    const auto more = blankControls(*subview, shot, background);
    blank.insert(blank.end(), more.begin(), more.end());
  }
  return blank;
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
    next = std::make_shared<Button>(Rect{190, 10, 100, 34}, "Next");
    next->setKeyEquivalent("\r");
    next->setAction([this](Object&) { ++nextClicks; });
    for (auto v : std::initializer_list<std::shared_ptr<View>>{label, code, check, radio, swatch, next})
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
  int nextClicks = 0;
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

// The sample window of the toolkit's interface file, every control in it, on the screen.
TEST_F(GtkWindowTest, TheSampleInterfaceFilesWindowShowsEveryControl) {
  test::SampleOwner owner;
  const auto loaded = loadInterfaceFile(
      std::filesystem::path(ORVEL_SOURCE_DIR) / "platform/ui/tests/data/Sample.interface", &owner);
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

  // A press and release on a view that draws itself reach the window at the model's point.
  GtkWidget* area = mirror.widgetFor(*radio);
  ASSERT_TRUE(GTK_IS_DRAWING_AREA(area));
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
    event->button.button = 1;
    event->button.x = 10;
    event->button.y = 11;
    gdk_event_set_device(event,
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(area, event);
    gdk_event_free(event);
  }
  EXPECT_EQ(radio->state(), OnState);

  // Model changes reach the widgets.
  label->setStringValue("Camera:");
  next->setEnabled(false);
  mirror.refresh();
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(mirror.widgetFor(*label))), "Camera:");
  EXPECT_FALSE(gtk_widget_get_sensitive(mirror.widgetFor(*next)));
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
