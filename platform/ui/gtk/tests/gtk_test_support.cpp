#include "gtk_test_support.h"
#include "TestPlaces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

#include "RunProgram.h"
#include "TempFolder.h"
#include "orvel/processes.h"
#include "orvel/run_loop.h"
#include "orvel/ui/accessibility.h"
#include "orvel/ui/control.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_metrics.h"
#include "orvel/ui/window.h"
#include "orvel/unique_fd.h"
// Last: Xlib's macros (None, Status) would clash with names above.
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace orvel::ui::gtk::support {

namespace {

// A private X server on a display it picks itself, for this test process only; it dies with the
// process even when a fatal GTK warning aborts it.
class Xvfb : public ::testing::Environment {
 public:
  void SetUp() override {
    const auto program = programOnPath("Xvfb");
    ASSERT_TRUE(program) << "no Xvfb";
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const UniqueFd reading(pipeFds[0]);
    UniqueFd writing(pipeFds[1]);
    SpawnRequest request;
    request.program = *program;
    // A test run on a screen of another size (a laptop's 1366 x 768) names it.
    const char* size = std::getenv("ORVEL_TEST_SCREEN_SIZE");
    request.arguments = {"-displayfd", std::to_string(writing.get()), "-nolisten", "tcp",
                         // No autorepeat: a key the tests press is held as long as the machine keeps
                         // xdotool or the server from running between its press and its release, on a
                         // loaded machine past the repeat delay (Page Down going two pages).
                         "-r", "-screen", "0", std::string(size ? size : "800x600") + "x24"};
    request.environment = ownEnvironment();
    request.inheritedDescriptors = {writing.get()};
    request.endsWithStarter = true;
    try {
      pid_ = spawnProcess(request);
    } catch (const std::system_error& error) {
      FAIL() << "Xvfb did not start: " << error.what();
    }
    writing.reset();  // the display number's line then ends the reading, or Xvfb's end does
    std::string display;
    char c;
    while (read(reading.get(), &c, 1) == 1 && c != '\n') display += c;
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + display).c_str(), 1);
    // GTK reads and writes the user's folders (bookmarks, recent files): a home of the test's own.
    home_.emplace("orvel-gtk-home");
    setenv("HOME", home_->path().c_str(), 1);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      setenv(variable, (home_->path() / variable).c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // Any GTK warning (a bad property, an under-allocation) fails the test.
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL));
    prepareToolkit();
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    home_.reset();
  }

 private:
  pid_t pid_ = -1;
  std::optional<orvel::test::TempFolder> home_;
};

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new Xvfb);

// The view's frame in GTK's window coordinates (pixels, top left, y down).
GdkRectangle gtkFrame(const View& view, double windowHeight) {
  return contentPixels(view.convertRectToView(view.bounds(), nullptr), windowHeight);
}

std::string describe(const GdkRectangle& r) {
  return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
         std::to_string(r.height) + "}";
}

std::string name(const View& view) { return view.className() + " tag " + std::to_string(view.tag()); }

struct Placed {
  const View* view;
  GtkAllocation allocation;
  GdkRectangle model;
};

void collect(const WindowMirror& mirror, const View& view, double height, std::vector<Placed>& out) {
  if (view.isHiddenOrHasHiddenAncestor()) return;
  // An empty frame shows nothing; GTK gives every widget at least a pixel.
  GtkWidget* widget =
      view.frame().width() > 0 && view.frame().height() > 0 ? mirror.widgetFor(view) : nullptr;
  if (widget) {
    // Allocations of a GtkFixed's children count from the window; the content starts below the menu bar.
    GtkAllocation a, content;
    gtk_widget_get_allocation(widget, &a);
    gtk_widget_get_allocation(gtk_widget_get_parent(widget), &content);
    a.x -= content.x;
    a.y -= content.y;
    out.push_back({&view, a, gtkFrame(view, height)});
  }
  for (const auto& subview : view.subviews()) collect(mirror, *subview, height, out);
}

std::vector<Placed> placedWidgets(const WindowMirror& mirror, const View& root) {
  // Widgets added since GTK last laid the window out are given their places first.
  gtk_container_check_resize(GTK_CONTAINER(mirror.gtkWindow()));
  std::vector<Placed> placed;
  collect(mirror, root, root.window() ? root.window()->contentRect().height() : root.frame().height(),
          placed);
  return placed;
}

// A widget that shows a text of the model, judged against the frame the model gives it.
struct Judged {
  std::string what;
  GtkWidget* widget;
  GdkRectangle frame;
  std::string text = {};
  GtkWidget* textWidget = nullptr;  // where GTK lays the text out
  int wrapsAt = 0;                  // a wrapping label's width
};

// The label a button shows its title in: its child, or the first label in a row of parts (a
// pull-down's title beside its arrow).
GtkWidget* labelOf(GtkWidget* button) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(button));
  if (!child || GTK_IS_LABEL(child)) return child;
  if (!GTK_IS_BOX(child)) return nullptr;
  for (GtkWidget* part : childrenOf(child))
    if (GTK_IS_LABEL(part)) return part;
  return nullptr;
}

std::string buttonText(GtkWidget* button) {
  GtkWidget* label = labelOf(button);
  return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

// A pop-up's chosen item as GTK shows it.
std::string chosenText(GtkComboBox* combo) {
  GtkTreeIter iter;
  gchar* text = nullptr;
  if (gtk_combo_box_get_active_iter(combo, &iter))
    gtk_tree_model_get(gtk_combo_box_get_model(combo), &iter, 0, &text, -1);
  std::string chosen = text ? text : "";
  g_free(text);
  return chosen;
}

// A pop-up's own size while it holds only its chosen item: GTK sizes it for its widest item,
// the model for the chosen one, which is all a person sees of it.
GtkRequisition ownSizeOfChosen(GtkWidget* combo, SizeWanted wanted) {
  GtkWidget* shown = gtk_bin_get_child(GTK_BIN(combo));
  const bool fits = GTK_IS_CELL_VIEW(shown) && gtk_cell_view_get_fit_model(GTK_CELL_VIEW(shown));
  if (fits) gtk_cell_view_set_fit_model(GTK_CELL_VIEW(shown), FALSE);
  const GtkRequisition size = ownSize(combo, wanted);
  if (fits) gtk_cell_view_set_fit_model(GTK_CELL_VIEW(shown), TRUE);
  return size;
}

// The labels, buttons, a matrix's cells and pop-ups among the view's widgets, each with its text.
std::vector<Judged> textWidgets(const View& view, GtkWidget* widget, const GdkRectangle& frame) {
  std::vector<Judged> judged;
  if (!widget) return judged;
  if (GTK_IS_LABEL(widget)) {
    const bool wraps = gtk_label_get_line_wrap(GTK_LABEL(widget));
    judged.push_back(
        {name(view), widget, frame, gtk_label_get_text(GTK_LABEL(widget)), widget, wraps ? frame.width : 0});
  } else if (GTK_IS_BUTTON(widget)) {
    judged.push_back({name(view), widget, frame, buttonText(widget), labelOf(widget)});
  } else if (GTK_IS_COMBO_BOX(widget) && !gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget))) {
    judged.push_back(
        {name(view), widget, frame, chosenText(GTK_COMBO_BOX(widget)), gtk_bin_get_child(GTK_BIN(widget))});
  } else if (GTK_IS_FIXED(widget) || GTK_IS_BOX(widget)) {
    // A matrix's cells or a segmented control's segments: buttons at the frames the model gives them.
    const char* part = GTK_IS_FIXED(widget) ? " cell " : " segment ";
    int index = -1;
    for (GtkWidget* button : childrenOf(widget)) {
      ++index;
      if (!GTK_IS_BUTTON(button) || !gtk_widget_get_visible(button)) continue;
      GdkRectangle cell{0, 0, 0, 0};
      gtk_widget_get_size_request(button, &cell.width, &cell.height);
      judged.push_back(
          {name(view) + part + std::to_string(index), button, cell, buttonText(button), labelOf(button)});
    }
  }
  return judged;
}

GtkRequisition ownSizeOf(const Judged& j, SizeWanted wanted) {
  return GTK_IS_COMBO_BOX(j.widget) ? ownSizeOfChosen(j.widget, wanted)
                                    : ownSize(j.widget, wanted, j.frame.width);
}

}  // namespace

std::vector<GtkWidget*> childrenOf(GtkWidget* container) {
  std::vector<GtkWidget*> children;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* i = list; i; i = i->next) children.push_back(GTK_WIDGET(i->data));
  g_list_free(list);
  return children;
}

GtkRequisition ownSize(GtkWidget* widget, SizeWanted wanted, int width) {
  int askedWidth = 0, askedHeight = 0, least = 0, natural = 0;
  GtkRequisition size{};
  gtk_widget_get_size_request(widget, &askedWidth, &askedHeight);
  gtk_widget_set_size_request(widget, -1, -1);
  const bool wraps = GTK_IS_LABEL(widget) && gtk_label_get_line_wrap(GTK_LABEL(widget)) && width > 0;
  if (wraps) {
    // A wrapping label takes the frame's width; only its lines' height can be too much. It shows
    // no more lines than fit, so its natural height is that of all its text's lines.
    size.width = width;
    gtk_widget_get_preferred_height_for_width(widget, width, &least, &natural);
    if (wanted == SizeWanted::Natural) {
      PangoLayout* layout = gtk_widget_create_pango_layout(widget, gtk_label_get_text(GTK_LABEL(widget)));
      pango_layout_set_width(layout, width * PANGO_SCALE);
      pango_layout_set_wrap(layout, gtk_label_get_line_wrap_mode(GTK_LABEL(widget)));
      pango_layout_get_pixel_size(layout, nullptr, &natural);
      g_object_unref(layout);
    }
  } else {
    gtk_widget_get_preferred_width(widget, &least, &natural);
    size.width = wanted == SizeWanted::Minimum ? least : natural;
    gtk_widget_get_preferred_height(widget, &least, &natural);
  }
  size.height = wanted == SizeWanted::Minimum ? least : natural;
  gtk_widget_set_size_request(widget, askedWidth, askedHeight);
  return size;
}

int differingPixels(const Image& one, const Image& other, const View& view) {
  const Rect r = view.convertRectToView(view.bounds(), nullptr);
  int differing = 0;
  for (int y = static_cast<int>(one.height() - r.maxY()); y < one.height() - r.y(); ++y)
    for (int x = static_cast<int>(r.x()); x < r.maxX(); ++x)
      differing += rgb(one.pixel(x, y)) != rgb(other.pixel(x, y));
  return differing;
}

std::filesystem::path screensDir() {
  // A run on another screen or at another scale keeps its screenshots apart, named by them.
  std::string shownAt;
  for (const char* variable : {"ORVEL_TEST_SCREEN_SIZE", "GDK_SCALE", "GDK_DPI_SCALE"})
    if (const char* value = std::getenv(variable))
      shownAt += (shownAt.empty() ? "" : "-") + std::string(variable) + "=" + value;
  auto dir = std::filesystem::path(orvel::test::stageFolder()).parent_path() / "screens";
  if (!shownAt.empty()) dir /= shownAt;
  std::filesystem::create_directories(dir);
  return dir;
}

void waitUntilShown(const WindowMirror& mirror) {
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return gtk_widget_get_mapped(mirror.gtkWindow()); },
                                       std::chrono::seconds(10)));
  RunLoop::main().runUntilIdle();
}

void waitUntilDrawnAgain(const WindowMirror& mirror) {
  int draws = 0;
  const gulong handler = g_signal_connect_after(
      mirror.gtkWindow(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer counted) -> gboolean {
        ++*static_cast<int*>(counted);
        return FALSE;
      }),
      &draws);
  gtk_widget_queue_draw(mirror.gtkWindow());
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return draws > 0; }, std::chrono::seconds(10)))
      << "GTK never drew the window again";
  g_signal_handler_disconnect(mirror.gtkWindow(), handler);
}

void waitUntilSized(const WindowMirror& mirror, Size size) {
  const auto sized = [&] {
    GdkWindow* shown = gtk_widget_get_window(mirror.gtkWindow());
    return shown != nullptr && gdk_window_get_width(shown) == static_cast<int>(std::ceil(size.width)) &&
           gdk_window_get_height(shown) == static_cast<int>(std::ceil(size.height));
  };
  ASSERT_TRUE(RunLoop::main().runUntil(sized, std::chrono::seconds(10))) << "the window never took its size";
  RunLoop::main().runUntilIdle();
}

std::string xClient(const std::vector<std::string>& argv) {
  int out[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
  const UniqueFd reading(out[0]);
  UniqueFd writing(out[1]);
  const pid_t pid = orvel::test::startProgram(argv, writing.get());
  writing.reset();
  EXPECT_GE(pid, 0) << argv.front() << " did not start";
  if (pid < 0) return {};
  std::string output;
  const auto drain = [&] {
    char chunk[4096];
    for (ssize_t n; (n = read(reading.get(), chunk, sizeof chunk)) > 0;) output.append(chunk, size_t(n));
  };
  // The child's end wakes the loop (a loop with nothing else to do would sleep to the deadline).
  std::optional<int> status;
  const ChildExitWatch ended(RunLoop::main(), pid, [&](int exitStatus) { status = exitStatus; });
  EXPECT_TRUE(RunLoop::main().runUntil(
      [&] {
        drain();
        return status.has_value();
      },
      std::chrono::seconds(20)))
      << argv.front() << " did not end";
  drain();
  EXPECT_EQ(status.value_or(-1), 0) << argv.front() << " failed";
  // A round trip to the server: the events the client made are then ours to take.
  gdk_display_sync(gdk_display_get_default());
  RunLoop::main().runUntilIdle();
  return output;
}

void xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  xClient(argv);
}

std::pair<std::string, std::string> screenPoint(const WindowMirror& mirror, const View& view) {
  GtkWidget* widget = mirror.widgetFor(view);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, mirror.gtkWindow(), a.width / 2, a.height / 2, &x, &y);
  int originX = 0, originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(mirror.gtkWindow()), &originX, &originY);
  return {std::to_string(originX + x), std::to_string(originY + y)};
}

void pointAt(const WindowMirror& mirror, const View& view) {
  const auto [x, y] = screenPoint(mirror, view);
  xdotool({"mousemove", "--sync", x, y});
}

Image screenArea(GtkWidget* window) { return screenArea(xWindowOf(window)); }

Image screenArea(unsigned long window) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XWindowAttributes attributes{};
  int x = 0, y = 0;
  ::Window child = 0;
  if (!XGetWindowAttributes(display, window, &attributes) ||
      !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
    return Image(0, 0);
  const int width = attributes.width, height = attributes.height;
  // The root window's image holds its children's pixels, as the screen shows them.
  XImage* pixels = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap);
  Image image(width, height);
  if (!pixels) return image;
  cairo_surface_flush(image.surface());
  unsigned char* data = cairo_image_surface_get_data(image.surface());
  const int stride = cairo_image_surface_get_stride(image.surface());
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      reinterpret_cast<std::uint32_t*>(data + row * stride)[column] =
          0xff000000u | static_cast<std::uint32_t>(XGetPixel(pixels, column, row) & 0xffffff);
  cairo_surface_mark_dirty(image.surface());
  XDestroyImage(pixels);
  return image;
}

std::vector<std::string> blankControls(const View& view, const Image& shot, std::uint32_t background) {
  std::vector<std::string> blank;
  if (view.isHidden()) return blank;
  if (dynamic_cast<const Control*>(&view)) {
    // The shot is in pixels at the layout's scale.
    const GdkRectangle r =
        contentPixels(view.convertRectToView(view.bounds(), nullptr), shot.height() / layoutScale());
    bool drawn = false;
    for (int y = r.y; y < r.y + r.height && !drawn; ++y)
      for (int x = r.x; x < r.x + r.width && !drawn; ++x)
        drawn = x >= 0 && y >= 0 && x < shot.width() && rgb(shot.pixel(x, y)) != background;
    if (!drawn) blank.push_back(name(view));
  }
  for (const auto& subview : view.subviews()) {
    const auto more = blankControls(*subview, shot, background);
    blank.insert(blank.end(), more.begin(), more.end());
  }
  return blank;
}

namespace {

void collectUnnamed(AtkObject* accessible, const std::string& owner, std::vector<std::string>& unnamed) {
  AtkStateSet* states = atk_object_ref_state_set(accessible);
  const bool shown = atk_state_set_contains_state(states, ATK_STATE_VISIBLE);
  const bool usable = atk_state_set_contains_state(states, ATK_STATE_FOCUSABLE) ||
                      (ATK_IS_ACTION(accessible) && atk_action_get_n_actions(ATK_ACTION(accessible)) > 0);
  g_object_unref(states);
  if (!shown) return;
  const AtkRole role = atk_object_get_role(accessible);
  const bool passive = role == ATK_ROLE_LABEL || role == ATK_ROLE_FILLER || role == ATK_ROLE_PANEL ||
                       role == ATK_ROLE_SCROLL_BAR || role == ATK_ROLE_SEPARATOR ||
                       role == ATK_ROLE_PAGE_TAB_LIST;  // its tabs are named
  const char* name = atk_object_get_name(accessible);
  if (usable && !passive && (!name || !*name))
    unnamed.push_back(owner + ": " + atk_role_get_name(role) + " without a name");
  for (int i = 0; i < atk_object_get_n_accessible_children(accessible); ++i) {
    AtkObject* child = atk_object_ref_accessible_child(accessible, i);
    if (!child) continue;
    collectUnnamed(child, owner, unnamed);
    g_object_unref(child);
  }
}

}  // namespace

std::vector<std::string> unnamedControls(const WindowMirror& mirror, const View& root) {
  std::vector<std::string> unnamed;
  for (const auto& p : placedWidgets(mirror, root)) {
    GtkWidget* widget = mirror.widgetFor(*p.view);
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    // A view that draws itself and that Tab reaches is a control, whatever GTK made of it.
    if (GTK_IS_DRAWING_AREA(widget) && accessibleFacts(*p.view).usable &&
        atk_object_get_role(accessible) == ATK_ROLE_DRAWING_AREA)
      unnamed.push_back(name(*p.view) + ": a usable control shown as a drawing area");
    collectUnnamed(accessible, name(*p.view), unnamed);
  }
  return unnamed;
}

int ringPixels(const Image& one, const Image& other, const Rect& r) {
  const int left = static_cast<int>(r.x()), right = static_cast<int>(r.maxX());
  const int top = static_cast<int>(one.height() - r.maxY()), bottom = static_cast<int>(one.height() - r.y());
  int differing = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const bool edge = x < left + 3 || x >= right - 3 || y < top + 3 || y >= bottom - 3;
      differing += edge && rgb(one.pixel(x, y)) != rgb(other.pixel(x, y));
    }
  return differing;
}

int ringPixels(const Image& one, const Image& other, const View& view) {
  return ringPixels(one, other, view.convertRectToView(view.bounds(), nullptr));
}

std::vector<std::string> misplacedWidgets(const WindowMirror& mirror, const View& root) {
  std::vector<std::string> misplaced;
  for (const auto& p : placedWidgets(mirror, root))
    if (p.allocation.x != p.model.x || p.allocation.y != p.model.y || p.allocation.width != p.model.width ||
        p.allocation.height != p.model.height)
      misplaced.push_back(name(*p.view) + ": GTK " + describe(p.allocation) + ", model " + describe(p.model));
  return misplaced;
}

std::vector<std::string> cutTexts(const WindowMirror& mirror, const View& root) {
  std::vector<std::string> cut;
  for (const auto& p : placedWidgets(mirror, root)) {
    GtkWidget* widget = mirror.widgetFor(*p.view);
    if (GTK_IS_NOTEBOOK(widget)) {
      // Tabs are cut when GTK gives their labels less than their natural width.
      for (int i = 0; i < gtk_notebook_get_n_pages(GTK_NOTEBOOK(widget)); ++i) {
        GtkWidget* label = gtk_notebook_get_tab_label(GTK_NOTEBOOK(widget),
                                                      gtk_notebook_get_nth_page(GTK_NOTEBOOK(widget), i));
        const int natural = ownSize(label, SizeWanted::Natural).width;
        if (gtk_widget_get_allocated_width(label) < natural)
          cut.push_back(name(*p.view) + ": tab " + std::to_string(i) + " GTK wants " +
                        std::to_string(natural) + ", has " +
                        std::to_string(gtk_widget_get_allocated_width(label)));
      }
      continue;
    }
    const auto judge = [&](const Judged& j) {
      const GtkRequisition wanted = ownSizeOf(j, SizeWanted::Natural);
      if (wanted.width > j.frame.width || wanted.height > j.frame.height)
        cut.push_back(j.what + ": GTK wants " + std::to_string(wanted.width) + " x " +
                      std::to_string(wanted.height) + ", frame " + std::to_string(j.frame.width) + " x " +
                      std::to_string(j.frame.height));
    };
    if (GTK_IS_FRAME(widget))
      judge({name(*p.view), widget, p.model});
    else
      for (const auto& j : textWidgets(*p.view, widget, p.model)) judge(j);
  }
  // Tables draw their text themselves: judged by what their cells draw.
  for (auto& inTable : testing::cutTableTexts(root)) cut.push_back(std::move(inTable));
  return cut;
}

std::vector<std::string> oversizedMinimums(const WindowMirror& mirror, const View& root) {
  std::vector<std::string> oversized;
  for (const auto& p : placedWidgets(mirror, root))
    for (const auto& j : textWidgets(*p.view, mirror.widgetFor(*p.view), p.model)) {
      const GtkRequisition least = ownSizeOf(j, SizeWanted::Minimum);
      if (least.width > j.frame.width || least.height > j.frame.height)
        oversized.push_back(j.what + ": GTK needs at least " + std::to_string(least.width) + " x " +
                            std::to_string(least.height) + ", frame " + std::to_string(j.frame.width) +
                            " x " + std::to_string(j.frame.height));
    }
  return oversized;
}

std::vector<std::string> mismeasuredTexts(const WindowMirror& mirror, const View& root) {
  std::vector<std::string> mismeasured;
  for (const auto& p : placedWidgets(mirror, root)) {
    const auto* control = dynamic_cast<const Control*>(p.view);
    if (!control) continue;
    for (const auto& j : textWidgets(*p.view, mirror.widgetFor(*p.view), p.model)) {
      if (j.text.empty()) continue;
      PangoLayout* layout = gtk_widget_create_pango_layout(j.textWidget, j.text.c_str());
      int gtkSize = 0;
      double modelSize = 0;
      const char* measure = "wide";
      if (j.wrapsAt > 0) {
        // A wrapping label: its lines' height at the frame's width.
        pango_layout_set_width(layout, j.wrapsAt * PANGO_SCALE);
        pango_layout_set_wrap(layout, gtk_label_get_line_wrap_mode(GTK_LABEL(j.textWidget)));
        pango_layout_get_pixel_size(layout, nullptr, &gtkSize);
        modelSize = wrappedTextHeight(j.text, control->font(), p.view->frame().width());
        measure = "high";
      } else {
        pango_layout_get_pixel_size(layout, &gtkSize, nullptr);
        modelSize = measureText(j.text, control->font()).width;
      }
      g_object_unref(layout);
      // The model measures in points at the layout's scale: its pixels are GTK's.
      const double scale = layoutScale();
      if (gtkSize != std::lround(modelSize * scale))
        mismeasured.push_back(j.what + ": \"" + j.text + "\" GTK " + std::to_string(gtkSize) + " " + measure +
                              ", model " + std::to_string(static_cast<int>(modelSize)) + " at a scale of " +
                              std::to_string(scale));
    }
  }
  return mismeasured;
}

std::vector<std::string> overlappingWidgets(const WindowMirror& mirror, const View& root) {
  std::vector<std::string> overlapping;
  const auto placed = placedWidgets(mirror, root);
  for (std::size_t i = 0; i < placed.size(); ++i)
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      const auto& a = placed[i];
      const auto& b = placed[j];
      if (gdk_rectangle_intersect(&a.allocation, &b.allocation, nullptr) &&
          !gdk_rectangle_intersect(&a.model, &b.model, nullptr))
        overlapping.push_back(name(*a.view) + " " + describe(a.allocation) + " and " + name(*b.view) + " " +
                              describe(b.allocation));
    }
  return overlapping;
}

unsigned long xWindowOf(GtkWidget* window) { return gdk_x11_window_get_xid(gtk_widget_get_window(window)); }

std::ptrdiff_t stackingPlace(GtkWidget* window) {
  GdkDisplay* display = gdk_display_get_default();
  gdk_display_sync(display);
  Display* x = gdk_x11_display_get_xdisplay(display);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return -1;
  const ::Window wanted = gdk_x11_window_get_xid(gtk_widget_get_window(window));
  const auto found = std::find(children, children + count, wanted);
  const std::ptrdiff_t place = found == children + count ? -1 : found - children;
  XFree(children);
  return place;
}

std::string xOutput(const std::string& command, GtkWidget* window) {
  gdk_display_sync(gdk_display_get_default());
  std::string out;
  orvel::test::runProgram({command, "-id", std::to_string(xWindowOf(window))}, &out);
  return out;
}

DesktopSettings::DesktopSettings(int dpi) : display_(XOpenDisplay(nullptr)), dpi_(dpi) {
  auto* display = static_cast<Display*>(display_);
  if (!display) {
    ADD_FAILURE() << "no X display for the settings manager";
    return;
  }
  const ::Window root = DefaultRootWindow(display);
  owner_ = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  publish();
  const Atom selection = XInternAtom(display, "_XSETTINGS_S0", False);
  XSetSelectionOwner(display, selection, owner_, CurrentTime);
  // Clients already running hear of the new manager from the root window.
  XEvent manager{};
  manager.xclient.type = ClientMessage;
  manager.xclient.window = root;
  manager.xclient.message_type = XInternAtom(display, "MANAGER", False);
  manager.xclient.format = 32;
  manager.xclient.data.l[0] = CurrentTime;
  manager.xclient.data.l[1] = static_cast<long>(selection);
  manager.xclient.data.l[2] = static_cast<long>(owner_);
  XSendEvent(display, root, False, StructureNotifyMask, &manager);
  XSync(display, False);
  setDpi(dpi);
}

DesktopSettings::~DesktopSettings() {
  if (!display_) return;
  XCloseDisplay(static_cast<Display*>(display_));  // its window and selection go with it
  gdk_display_sync(gdk_display_get_default());
  RunLoop::main().runUntilIdle();
}

// The settings in the XSETTINGS form: byte order, serial, the number of settings, then each as
// type, name and last change; Xft/DPI is an integer in 1024ths of a dot per inch.
void DesktopSettings::publish() {
  auto* display = static_cast<Display*>(display_);
  std::vector<unsigned char> data;
  const auto card32 = [&](std::uint32_t value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    data.insert(data.end(), bytes, bytes + 4);
  };
  const std::uint16_t one = 1;
  data.push_back(*reinterpret_cast<const unsigned char*>(&one) == 1 ? LSBFirst : MSBFirst);
  data.insert(data.end(), 3, 0);
  card32(serial_);
  card32(1);
  const std::string name = "Xft/DPI";
  data.push_back(0);  // an integer
  data.push_back(0);
  const auto length = static_cast<std::uint16_t>(name.size());
  const auto* lengthBytes = reinterpret_cast<const unsigned char*>(&length);
  data.insert(data.end(), lengthBytes, lengthBytes + 2);
  data.insert(data.end(), name.begin(), name.end());
  data.insert(data.end(), (4 - name.size() % 4) % 4, 0);
  card32(serial_);
  card32(static_cast<std::uint32_t>(dpi_ * 1024));
  const Atom settings = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
  XChangeProperty(display, owner_, settings, settings, 8, PropModeReplace, data.data(),
                  static_cast<int>(data.size()));
  XSync(display, False);
}

void DesktopSettings::setDpi(int dpi) {
  if (!display_) return;
  dpi_ = dpi;
  ++serial_;
  publish();
  double wanted = dpi;
  if (const char* scale = std::getenv("GDK_DPI_SCALE")) wanted *= std::atof(scale);
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return std::abs(gtkResolution() - wanted) < 0.01; },
                                       std::chrono::seconds(10)))
      << "GTK never took the desktop's " << dpi << " dpi";
  RunLoop::main().runUntilIdle();
}

std::vector<std::string> outsideWorkArea(const WindowMirror& mirror) {
  GdkWindow* shown = gtk_widget_get_window(mirror.gtkWindow());
  if (!shown) return {"not on the screen"};
  gdk_display_sync(gdk_display_get_default());
  GdkRectangle frame, work;
  gdk_window_get_frame_extents(shown, &frame);
  gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gdk_display_get_default(), shown), &work);
  GdkRectangle common;
  if (gdk_rectangle_intersect(&frame, &work, &common) && gdk_rectangle_equal(&common, &frame)) return {};
  return {"frame " + describe(frame) + " outside the work area " + describe(work)};
}

double gtkResolution() { return gdk_screen_get_resolution(gdk_screen_get_default()); }

int xwininfoValue(const std::string& report, const std::string& label) {
  const auto at = report.find(label);
  return at == std::string::npos ? -1 : std::stoi(report.substr(at + label.size()));
}

}  // namespace orvel::ui::gtk::support
