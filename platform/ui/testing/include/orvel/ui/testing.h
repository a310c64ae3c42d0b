// The headless driver: tests use a window as a person would (find controls by tag or visible
// title, type, click, choose, answer alerts and panels) and are refused what a person could not
// do. Waits turn the application's run loop.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvel/ui/application.h"
#include "orvel/ui/geometry.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
class Control;
class TextField;
}  // namespace orvel::ui

namespace orvel::ui::testing {

// An action a person could not take; the message names the control and the reason.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No control matches; the message holds the window's dump.
class NotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A control by its tag or by the title (or label text) a person sees.
struct Locator {
  std::variant<int, std::string> key;
  Locator(int tag) : key(tag) {}
  Locator(const char* title) : key(std::string(title)) {}
  Locator(std::string title) : key(std::move(title)) {}
  std::string describe() const;
};

// The text form of a window: one line per visible or hidden view with class, tag, frame, state
// and the view's own details; secure fields show bullets.
std::string dumpWindow(const Window& window);

// Judges of self-drawn tables (the visible ones below `root`, every row): each cell whose text is
// taller than its cell (cut at the row's edges, or drawn over the next row) or runs past the
// table's edge, as "<class> tag <n> row <r> column \"<id>\": <reason>".
std::vector<std::string> cutTableTexts(const View& root);

class Driver {
 public:
  explicit Driver(Window& window);

  Window& window() const { return window_; }
  // The first view (depth first) with the tag or title; NotFound otherwise.
  View& find(const Locator& which) const;
  template <typename T>
  T& find(const Locator& which) const {
    auto* typed = dynamic_cast<T*>(&find(which));
    if (!typed) throw NotFound(which.describe() + " is not of the kind asked for\n" + dump());
    return *typed;
  }
  bool exists(const Locator& which) const;

  // Mouse: a click in the middle of the control (press and release).
  void click(const Locator& which);
  // A check box or toggle to the wanted state (clicks until there; refused for other controls).
  void setChecked(const Locator& which, bool on);
  // typeKeys also types into a table cell being edited, deleteBackward deletes there (Return and
  // Escape end that edit).
  // Types keystroke by keystroke into a field (or text view): a field not being edited is clicked
  // into first (the insertion point at the end of its text); one being edited takes the keys at
  // its insertion point, replacing its selection.
  void type(const Locator& which, std::string_view text);
  // The insertion point, or a selection, in a field (clicked into first when not being edited);
  // counted in characters.
  void placeCursor(const Locator& which, std::size_t position);
  void selectText(const Locator& which, std::size_t location, std::size_t length);
  // Keystrokes into whatever has the focus.
  void typeKeys(std::string_view text);
  // The text arrives as one edit, as from the clipboard: its first line, cut to the field's
  // maximum length, replaces the selection.
  void paste(const Locator& which, std::string_view text);
  // Backspace or Delete `count` times in the field.
  void deleteBackward(const Locator& which, int count = 1);
  void deleteForward(const Locator& which, int count = 1);
  void pressReturn();
  void pressEscape();
  void pressTab();
  void pressBacktab();
  // Chooses by title: an item of a pop-up or combo box, a segment, a cell of a matrix, a tab.
  void choose(const Locator& which, std::string_view itemTitle);
  // Selects a row of a table view, as a click on it does.
  void selectRow(const Locator& which, int row);
  // Clicks the first row, then Control-clicks the others (a table with multiple selection).
  void selectRows(const Locator& which, const std::vector<int>& rows);
  // Two clicks on a row, the second a double click.
  void doubleClickRow(const Locator& which, int row);
  // Clicks the middle of one cell (column by place, hidden ones counted): a check box there turns.
  void clickCell(const Locator& which, std::size_t column, int row);
  // Clicks the header of the column with that identifier.
  void clickColumnHeader(const Locator& which, std::string_view identifier);
  // Presses and releases a key in the window (Return: kKeyCodeReturn, "\r").
  void pressKey(int keyCode, std::string characters = {}, unsigned modifierFlags = 0);
  // An item of the main menu by its path of titles ("File/Open…").
  void chooseMenuItem(std::string_view path);
  // An item of the context menu the application shows (Application::popUpContextMenu).
  void chooseContextMenuItem(std::string_view path);
  // The pointer over the control's middle, or over a point of the window.
  void hover(const Locator& which);
  void hoverAt(Point inWindow);
  // Raw mouse at points of the window: press, drag, release.
  void pressAt(Point inWindow);
  void dragTo(Point inWindow);
  void releaseAt(Point inWindow);

  // Turns the run loop until the condition holds; false when `limit` ran out.
  bool waitUntil(const std::function<bool()>& condition, Duration limit = std::chrono::seconds(5));
  // Turns the run loop until nothing more is due.
  void settle();

  std::string dump() const { return dumpWindow(window_); }

 private:
  // Throws Refused unless a person could use the view now.
  void checkUsable(const View& view, std::string_view what) const;
  TextField& focusField(const Locator& which);
  TextField& focusedField(std::string_view what);
  Point centreInWindow(const View& view) const;
  Window& window_;
};

// Runs `answer` with a driver for the next alert, panel or sheet that is shown (inside its modal
// loop, as a person answers it). Removes itself once it ran, or when destroyed.
class WhenShown {
 public:
  WhenShown(std::function<void(Driver&)> answer, Application& app = Application::shared());
  ~WhenShown();
  WhenShown(const WhenShown&) = delete;
  WhenShown& operator=(const WhenShown&) = delete;
  bool ran() const { return *ran_; }
  // Why the answer failed (a refusal, a control not found); empty when it did not. A failed
  // answer ends the modal session or sheet with ModalResponseAbort.
  const std::string& failure() const { return *failure_; }

 private:
  Application& app_;
  int hook_;
  std::shared_ptr<bool> ran_;
  std::shared_ptr<std::string> failure_;
};

}  // namespace orvel::ui::testing
