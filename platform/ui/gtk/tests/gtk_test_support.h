// What the GTK backend's tests share: a private Xvfb for the test process, screenshots' place,
// waiting for a window to be drawn, and judges of a window's pixels and widgets.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "orvel/ui/canvas.h"
#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/image.h"
#include "orvel/ui/view.h"

namespace orvel::ui::gtk::support {

inline std::uint32_t rgb(std::uint32_t argb) { return argb & 0xffffff; }

// Draws itself red with a blue square in its lower left corner (y up); keeps where it was pressed
// and let go, in window points.
class Swatch : public View {
 public:
  using View::View;
  void draw(Canvas& canvas, const Rect&) override {
    canvas.setFillColor(Color{1, 0, 0, 1});
    canvas.fillRect(bounds());
    canvas.setFillColor(Color{0, 0, 1, 1});
    canvas.fillRect({0, 0, 10, 10});
  }
  void mouseDown(const MouseEvent& event) override { pressedAt.push_back(event.locationInWindow); }
  void mouseUp(const MouseEvent& event) override { pressedAt.push_back(event.locationInWindow); }
  std::vector<Point> pressedAt;
};

// build/screens, kept by CI for people to look at; a folder of its own in it for a run on another
// screen size (ORVEL_TEST_SCREEN_SIZE) or at GDK_SCALE or GDK_DPI_SCALE.
std::filesystem::path screensDir();

// Turns the run loop until the window is on the screen and GTK has drawn it.
void waitUntilShown(const WindowMirror& mirror);
// Turns the run loop until GTK has drawn the window again, its styles and sizes brought up to date
// (a changed style sheet or font resolution shows in the frame after).
void waitUntilDrawnAgain(const WindowMirror& mirror);
// Waits until the X server has the mirror's window at `size` (a model's new size reaches it some time
// after GTK asked for it).
void waitUntilSized(const WindowMirror& mirror, Size size);

// Runs an X client (argv[0] looked up along PATH), turning the loop until it ended, so that the
// test's windows take its input and answer its requests (xclip asking for the clipboard); its
// standard output. A client that fails or does not end fails the test.
std::string xClient(const std::vector<std::string>& argv);
// Runs xdotool with the arguments, turning the loop (GTK takes the input meanwhile) until it ended.
void xdotool(const std::vector<std::string>& arguments);

// The middle of a view's widget on the X screen, as xdotool takes it.
std::pair<std::string, std::string> screenPoint(const WindowMirror& mirror, const View& view);

// Moves the X pointer to the middle of the view's widget.
void pointAt(const WindowMirror& mirror, const View& view);

// What the X server shows where the GTK window is: the root window's pixels there, as a person
// sees them (not GTK's own drawing into an image).
Image screenArea(GtkWidget* window);
// The same for any X window of the test's server (another program's), by its id.
Image screenArea(unsigned long window);

// The children of a GTK container, in its order.
std::vector<GtkWidget*> childrenOf(GtkWidget* container);

enum class SizeWanted { Minimum, Natural };

// GTK's own size of the widget, without the frame the mirror asks for; a wrapping label at `width`.
GtkRequisition ownSize(GtkWidget* widget, SizeWanted wanted, int width = -1);

// The pixels of the view's rectangle that differ in colour between two pictures of its window
// (the screen's and the headless rendering, say).
int differingPixels(const Image& one, const Image& other, const View& view);

// The pixels of a rectangle's outermost three rows and columns (in window coordinates, y up from
// the picture's bottom) that differ between two pictures of its window: where a focus ring lies.
int ringPixels(const Image& one, const Image& other, const Rect& inWindow);
int ringPixels(const Image& one, const Image& other, const View& view);

// Every visible control of the window whose rectangle in the shot (a snapshot, at the layout's
// scale) is nothing but `background`.
std::vector<std::string> blankControls(const View& view, const Image& shot, std::uint32_t background);

// Every mirrored view whose GTK allocation is not its model frame (in window coordinates, y down),
// as "<class> tag <n>: GTK {x, y, w, h}, model {...}".
std::vector<std::string> misplacedWidgets(const WindowMirror& mirror, const View& root);

// Mirrored labels, buttons (check boxes, radio buttons, toggles, a matrix's cells), pop-ups, box
// titles and tabs whose text GTK cuts: GTK's natural size of the widget, without the frame the
// mirror asks for, is larger than the model frame ("<class> tag <n>: GTK wants w x h, frame w x h";
// a pop-up shows its chosen item only), or a tab's label has less than its natural width
// ("<class> tag <n>: tab <i> GTK wants w, has w"); and self-drawn tables' cells whose text is
// cut at the row's edges or runs past the table's (testing::cutTableTexts).
std::vector<std::string> cutTexts(const WindowMirror& mirror, const View& root);

// Mirrored labels, buttons, matrix cells and pop-ups whose GTK minimum size (however short GTK cuts
// the text) is larger than the model frame: such a widget would grow over its neighbours.
std::vector<std::string> oversizedMinimums(const WindowMirror& mirror, const View& root);

// Mirrored labels, buttons, matrix cells and pop-ups whose text GTK lays out at another width
// (a wrapping label: another height at the frame's width) than the model measures it in the
// control's font: headless frames would then not be GTK's.
std::vector<std::string> mismeasuredTexts(const WindowMirror& mirror, const View& root);

// The window's X id, for X clients of the test's server (xdotool windowmove).
unsigned long xWindowOf(GtkWidget* window);
// Where the window lies among the root window's children, bottom first; -1 when the X server
// does not list it.
std::ptrdiff_t stackingPlace(GtkWidget* window);
// What an X client of the test's server prints about the window (xwininfo, xprop).
std::string xOutput(const std::string& command, GtkWidget* window);
// The number after "<label>" in xwininfo's report, -1 when it has none.
int xwininfoValue(const std::string& report, const std::string& label);

// What a screen reader finds nameless among the controls a person can use: every shown accessible
// of the mirrored widgets (and their parts: a matrix's buttons) that takes the focus or offers an
// action, has a role a person acts on and no name ("<class> tag <n>: <role> without a name"); and
// every view that draws itself and that Tab reaches whose accessible is a mere drawing area.
std::vector<std::string> unnamedControls(const WindowMirror& mirror, const View& root);

// An XSETTINGS manager of the test's own on its X server, as a desktop's settings daemon: it gives
// the font resolution (Xft/DPI) and changes it while the programs run. GTK follows it through the
// turns of the run loop; the settings go with the object.
class DesktopSettings {
 public:
  explicit DesktopSettings(int dpi);
  ~DesktopSettings();
  DesktopSettings(const DesktopSettings&) = delete;
  DesktopSettings& operator=(const DesktopSettings&) = delete;
  // A new resolution, told as a desktop's large-text switch tells it; turns the loop until GTK has
  // it (with GDK_DPI_SCALE on top).
  void setDpi(int dpi);

 private:
  void publish();
  void* display_;
  unsigned long owner_ = 0;
  int dpi_;
  unsigned serial_ = 0;
};

// The window's frame (the window manager's with it) where it is not inside its monitor's work area,
// as "frame {x, y, w, h} outside the work area {...}"; empty when the window lies inside.
std::vector<std::string> outsideWorkArea(const WindowMirror& mirror);

// The resolution GTK lays texts out at, dots per inch (the desktop's times GDK_DPI_SCALE).
double gtkResolution();

// Pairs of mirrored views whose GTK allocations overlap where their model frames do not.
std::vector<std::string> overlappingWidgets(const WindowMirror& mirror, const View& root);

}  // namespace orvel::ui::gtk::support
