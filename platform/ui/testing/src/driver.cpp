/*
 * Plays a person's part in front of a window. An action typically finds its view by tag or title,
 * checks that it could be used now, acts, and then turns the run loop until nothing is due, so the
 * next step sees the effects. Clicks enter through the window's mouse methods at points in window
 * coordinates; typed text and choices from lists go straight to the focused or named control. What
 * cannot be done is thrown as Refused, what cannot be found as NotFound. WhenShown lets a test
 * answer a window whose modal loop would otherwise block it.
 */
#include <algorithm>

#include "orvel/text.h"
#include "orvel/ui/button.h"
#include "orvel/ui/combo_box.h"
#include "orvel/ui/control.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/segmented_control.h"
#include "orvel/ui/tab_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui::testing {

namespace {

View* findIn(View& view, const Locator& which) {
  if (const int* tag = std::get_if<int>(&which.key)) {
    // A parent is tested before its subviews, so it wins when both match. Hidden views are found
    // too, which lets checkUsable say that the control is hidden rather than missing.
    if (view.tag() == *tag) return &view;
  } else if (view.visibleTitle() == std::get<std::string>(which.key)) {
    return &view;
  }
  for (const auto& subview : view.subviews()) {
    if (View* found = findIn(*subview, which)) return found;
  }
  return nullptr;
}

std::string describeView(const View& view) {
  std::string text = view.className();
  // Tag 0 is taken as no tag and left out of the text.
  if (view.tag() != 0) text += " #" + std::to_string(view.tag());
  if (const auto title = view.visibleTitle(); !title.empty()) text += " \"" + title + "\"";
  return text;
}

// One UTF-8 character at a time.
std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    // The length is in bytes and at least 1, so the loop moves on even if the offset comes back as
    // 0. "aé" yields two strings, of one byte and of two.
    const std::size_t length = std::max<std::size_t>(1, orvel::text::characterOffset(text.substr(i), 1));
    out.emplace_back(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace

std::string Locator::describe() const {
  if (const int* tag = std::get_if<int>(&key)) return "control with tag " + std::to_string(*tag);
  return "control titled \"" + std::get<std::string>(key) + "\"";
}

Driver::Driver(Window& window) : window_(window) {}

View& Driver::find(const Locator& which) const {
  View* found = window_.contentView() ? findIn(*window_.contentView(), which) : nullptr;
  // The dump goes into the message so that a failed test shows what the window did hold.
  if (!found) throw NotFound("no " + which.describe() + " in window \"" + window_.title() + "\"\n" + dump());
  return *found;
}

bool Driver::exists(const Locator& which) const {
  return window_.contentView() && findIn(*window_.contentView(), which);
}

void Driver::checkUsable(const View& view, std::string_view what) const {
  const std::string who = describeView(view);
  // This throws, so the first obstacle found is the one reported. The state of the window comes
  // before that of the view.
  const auto refuse = [&](const std::string& reason) {
    throw Refused("cannot " + std::string(what) + " " + who + ": " + reason);
  };
  if (!window_.isVisible()) refuse("its window is not on screen");
  if (window_.attachedSheet()) refuse("its window is behind a sheet");
  const Application& app = Application::shared();
  // A sheet of the modal window (an alert on a modal panel) is in front of it and usable.
  Window* owner = &window_;
  while (owner->sheetParent()) owner = owner->sheetParent();
  // With a modal panel showing an alert as its sheet, a driver on the alert climbs from it to the
  // panel, finds the modal window and is let through. A driver on an unrelated window is refused.
  if (Window* modal = app.modalWindow(); modal && modal != &window_ && modal != owner) {
    refuse("an alert or modal window \"" + modal->title() + "\" is in front");
  }
  if (view.isHiddenOrHasHiddenAncestor()) refuse("it is hidden");
  // Views that are not controls have no enabled state and pass this test.
  if (const auto* control = dynamic_cast<const Control*>(&view); control && !control->isEnabled())
    refuse("it is disabled");
  if (view.window() != &window_) refuse("it is not in the window");
}

Point Driver::centreInWindow(const View& view) const {
  // The window's mouse methods take window coordinates, and a null target view stands for the
  // window here.
  const Rect r = view.convertRectToView(view.bounds(), nullptr);
  return {r.midX(), r.midY()};
}

void Driver::click(const Locator& which) {
  View& view = find(which);
  checkUsable(view, "click");
  // Worked out once, so press and release fall on the same point even if the press moves the view.
  // The window does its own hit test there, so the press reaches whatever view lies at that point.
  const Point at = centreInWindow(view);
  window_.mouseDown(at);
  window_.mouseUp(at);
  settle();
}

void Driver::setChecked(const Locator& which, bool on) {
  auto* button = dynamic_cast<Button*>(&find(which));
  if (!button || (button->buttonType() != ButtonType::CheckBox &&
                  button->buttonType() != ButtonType::Toggle && button->buttonType() != ButtonType::Radio)) {
    throw Refused("cannot check " + which.describe() + ": it is no check box, toggle or radio button");
  }
  // Clicks until the state fits, at most three times, so a button that does not follow its clicks
  // cannot hold the test in an endless loop. A button already in the wanted state is not clicked.
  for (int i = 0; i < 3 && (button->state() == OnState) != on; ++i) click(which);
}

TextField& Driver::focusField(const Locator& which) {
  View& view = find(which);
  auto* field = dynamic_cast<TextField*>(&view);
  // The kind is checked before usability, so the message for a wrong locator names the real
  // mistake.
  if (!field) throw Refused("cannot type into " + describeView(view) + ": it is no text field");
  checkUsable(*field, "type into");
  if (!field->isEditable()) throw Refused("cannot type into " + describeView(view) + ": it is not editable");
  // A field already being edited is not clicked again: the click could move its insertion point or
  // drop the selection that the next keys should replace.
  if (window_.firstResponder() != field || !field->isEditing()) {
    window_.mouseDown(centreInWindow(*field));
    window_.mouseUp(centreInWindow(*field));
  }
  // The click may have failed to move the focus, for example because another field would not end
  // its edit. Without this check the text would land in the wrong field.
  if (window_.firstResponder() != field || !field->isEditing()) {
    throw Refused(
        "cannot type into " + describeView(view) + ": the field did not take the focus (" +
        (dynamic_cast<TextField*>(window_.firstResponder()) ? "the field being edited keeps it" : "refused") +
        ")");
  }
  return *field;
}

// For keys that go wherever the focus is; unlike focusField, it does not click to get it.
TextField& Driver::focusedField(std::string_view what) {
  auto* field = dynamic_cast<TextField*>(window_.firstResponder());
  if (!field || !field->isEditing())
    throw Refused("cannot " + std::string(what) + ": no text field is being edited");
  checkUsable(*field, what);
  return *field;
}

void Driver::type(const Locator& which, std::string_view text) {
  // A text view is clicked each time and then given the text directly, while a field goes through
  // focusField and keeps its insertion point if it is being edited.
  if (auto* textView = dynamic_cast<TextView*>(&find(which))) {
    checkUsable(*textView, "type into");
    if (!textView->isEditable())
      throw Refused("cannot type into " + describeView(*textView) + ": it is not editable");
    const Point at = centreInWindow(*textView);
    window_.mouseDown(at);
    window_.mouseUp(at);
    for (const auto& character : characters(text)) textView->insertText(character);
    settle();
    return;
  }
  focusField(which);
  // focusField has made this field the first responder, so the keys sent to the focus arrive in
  // it.
  typeKeys(text);
}

void Driver::typeKeys(std::string_view text) {
  // A table takes typing only while one of its cells is being edited; otherwise the call falls
  // through and focusedField refuses it.
  if (auto* table = dynamic_cast<TableView*>(window_.firstResponder()); table && table->cellEdit()) {
    for (const auto& character : characters(text)) table->insertCellText(character);
    settle();
    return;
  }
  if (auto* textView = dynamic_cast<TextView*>(window_.firstResponder())) {
    for (const auto& character : characters(text)) textView->insertText(character);
    settle();
    return;
  }
  TextField& field = focusedField("type");
  // Inserted one character at a time, so that whatever the field does on an insertion happens for
  // each, as with real typing.
  for (const auto& character : characters(text)) field.insertText(character);
  settle();
}

void Driver::placeCursor(const Locator& which, std::size_t position) { selectText(which, position, 0); }

void Driver::selectText(const Locator& which, std::size_t location, std::size_t length) {
  TextField& field = focusField(which);
  const std::size_t count = characterCount(field.stringValue());
  // Comparing with count - location avoids a sum that could overflow, and is valid because
  // location has been checked first. In a text of 5 characters, location 3 with length 3 is
  // refused, while location 5 with length 0 puts the cursor at the end.
  if (location > count || length > count - location) {
    throw Refused("cannot select characters " + std::to_string(location) + " to " +
                  std::to_string(location + length) + " of " + describeView(field) + ": it holds " +
                  std::to_string(count));
  }
  field.setSelectedRange({location, length});
  settle();
}

void Driver::paste(const Locator& which, std::string_view text) {
  TextField& field = focusField(which);
  field.paste(text);
  settle();
}

void Driver::deleteBackward(const Locator& which, int count) {
  if (auto* table = dynamic_cast<TableView*>(&find(which))) {
    // A table is not clicked into an edit here; the test has to open the cell first.
    if (!table->cellEdit())
      throw Refused("cannot delete in " + describeView(*table) + ": no cell is being edited");
    for (int i = 0; i < count; ++i) table->deleteBackwardInCell();
    settle();
    return;
  }
  // Clicks into the field if needed, so a fresh field loses characters from where that click left
  // the insertion point.
  TextField& field = focusField(which);
  for (int i = 0; i < count; ++i) field.deleteBackward();
  settle();
}

void Driver::deleteForward(const Locator& which, int count) {
  TextField& field = focusField(which);
  for (int i = 0; i < count; ++i) field.deleteForward();
  settle();
}

void Driver::pressReturn() {
  // Checked by hand because the calls below go past the mouse and checkUsable, and would reach a
  // window that a sheet covers.
  if (window_.attachedSheet())
    throw Refused("cannot press Return in \"" + window_.title() + "\": a sheet is in front");
  // The default button takes Return first; else the field being edited ends its edit.
  if (!window_.performKeyEquivalent("\r")) {
    if (auto* field = dynamic_cast<TextField*>(window_.firstResponder()))
      field->endEditing(TextMovement::Return);
    else if (auto* table = dynamic_cast<TableView*>(window_.firstResponder()))
      table->endCellEditing(true);
  }
  settle();
}

void Driver::pressEscape() {
  if (window_.attachedSheet())
    throw Refused("cannot press Escape in \"" + window_.title() + "\": a sheet is in front");
  // The order matters: a button bound to Escape comes first, then the edit under way, and the
  // window last. An Escape spent on an edit therefore leaves a sheet or about box open.
  if (!window_.performKeyEquivalent("\x1b")) {
    if (auto* field = dynamic_cast<TextField*>(window_.firstResponder()); field && field->isEditing()) {
      field->abortEditing();
    } else if (auto* table = dynamic_cast<TableView*>(window_.firstResponder()); table && table->cellEdit()) {
      table->endCellEditing(false);
    } else {
      window_.cancelByEscape();  // a sheet, an about box
    }
  }
  settle();
}

void Driver::pressTab() {
  // The window ends the current edit first. If the field refuses, the focus stays there and
  // nothing is thrown, so a test has to look at the first responder.
  window_.selectNextKeyView(false);
  settle();
}

void Driver::pressBacktab() {
  window_.selectNextKeyView(true);
  settle();
}

void Driver::choose(const Locator& which, std::string_view itemTitle) {
  View& view = find(which);
  checkUsable(view, "choose from");
  const std::string title(itemTitle);
  // These helpers build the exception and leave the throw to the caller, so that each branch
  // visibly ends there.
  const auto missing = [&] {
    return NotFound(describeView(view) + " has no item \"" + title + "\"\n" + dump());
  };
  const auto refuse = [&](const std::string& reason) {
    return Refused("cannot choose \"" + title + "\" in " + describeView(view) + ": " + reason);
  };
  if (auto* popUp = dynamic_cast<PopUpButton*>(&view)) {
    const int index = popUp->menu()->indexOfItemWithTitle(title);
    if (index < 0) throw missing();
    const MenuItem& item = *popUp->itemAt(static_cast<std::size_t>(index));
    // Checked before choosing, since the item is chosen by a direct call and not by a click that a
    // disabled item could ignore.
    if (!item.isEnabled() || item.isHidden())
      throw refuse(item.isHidden() ? "the item is hidden" : "the item is disabled");
    popUp->chooseItemAt(static_cast<std::size_t>(index));
  } else if (auto* combo = dynamic_cast<ComboBox*>(&view)) {
    // Stops at the first item with the title; an index equal to the number of items means that
    // none matched.
    std::size_t index = 0;
    while (index < combo->numberOfItems() && combo->itemObjectValueAt(index).toString() != title) ++index;
    if (index == combo->numberOfItems()) throw missing();
    combo->chooseItemAt(index);
  } else if (auto* segmented = dynamic_cast<SegmentedControl*>(&view)) {
    std::size_t index = 0;
    while (index < segmented->segmentCount() && segmented->labelForSegment(index) != title) ++index;
    if (index == segmented->segmentCount()) throw missing();
    if (!segmented->isEnabledForSegment(index)) throw refuse("the segment is disabled");
    segmented->clickSegment(index);
  } else if (auto* matrix = dynamic_cast<Matrix*>(&view)) {
    Cell* found = nullptr;
    for (const auto& cell : matrix->cells()) {
      // The loop runs on after a match, and the test on found keeps the first of several cells
      // with the same title.
      if (!found && cell->title() == title) found = cell.get();
    }
    if (!found) throw missing();
    if (!found->isEnabled()) throw refuse("the cell is disabled");
    matrix->clickCell(*found);
  } else if (auto* tabs = dynamic_cast<TabView*>(&view)) {
    int index = -1;
    // The search ends as soon as index leaves -1, so the first tab with the label is chosen.
    for (std::size_t i = 0; i < tabs->items().size() && index < 0; ++i) {
      if (tabs->items()[i]->label() == title) index = static_cast<int>(i);
    }
    if (index < 0) throw missing();
    tabs->chooseItemAt(index);
  } else {
    throw Refused("cannot choose \"" + title + "\" in " + describeView(view) +
                  ": it has nothing to choose from");
  }
  settle();
}

void Driver::selectRow(const Locator& which, int row) {
  View& view = find(which);
  auto* table = dynamic_cast<TableView*>(&view);
  if (!table) throw Refused("cannot select a row of " + describeView(view) + ": it is no table");
  checkUsable(*table, "select a row of");
  // The sign is tested before the cast, as -1 would turn into a huge unsigned row number.
  if (row < 0 || static_cast<std::size_t>(row) >= table->numberOfRows()) {
    throw Refused("cannot select row " + std::to_string(row) + " of " + describeView(view) + ": it has " +
                  std::to_string(table->numberOfRows()) + " rows");
  }
  // The row's rectangle is in the table's coordinates, so its middle is converted to the window's
  // before the click.
  const Rect r = table->rectOfRow(static_cast<std::size_t>(row));
  const Point at = table->convertPointToView({r.midX(), r.midY()}, nullptr);
  window_.mouseDown(at);
  window_.mouseUp(at);
  // The table or its delegate may turn a click down; checking the outcome makes the test fail here
  // instead of at some later step.
  if (table->selectedRow() != row) {
    throw Refused("cannot select row " + std::to_string(row) + " of " + describeView(view) +
                  ": the table refused it");
  }
  settle();
}

namespace {

// Checks the kind of view alone. Whether it can be used now is left to checkUsable, which the
// callers reach themselves or through selectRow.
TableView& usableTable(View& view, const std::string& who) {
  auto* table = dynamic_cast<TableView*>(&view);
  if (!table) throw Refused("cannot use " + who + " as a table: it is no table");
  return *table;
}

}  // namespace

void Driver::selectRows(const Locator& which, const std::vector<int>& rows) {
  // An empty list changes nothing: it does not clear the selection.
  if (rows.empty()) return;
  View& view = find(which);
  TableView& table = usableTable(view, describeView(view));
  // The plain click starts the selection with this row, and the Control-clicks below add to it.
  // For rows 2, 5 and 7, row 2 is clicked plainly, then 5 and 7 with Control.
  selectRow(which, rows.front());
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i] < 0 || static_cast<std::size_t>(rows[i]) >= table.numberOfRows())
      throw Refused("cannot select row " + std::to_string(rows[i]) + " of " + describeView(view));
    const Rect r = table.rectOfRow(static_cast<std::size_t>(rows[i]));
    const Point at = table.convertPointToView({r.midX(), r.midY()}, nullptr);
    window_.mouseDown(at, 1, ControlKeyMask);
    window_.mouseUp(at);
    // Tested after each click, so the message names the row that failed. Rows added before it stay
    // selected.
    if (!table.isRowSelected(static_cast<std::size_t>(rows[i])))
      throw Refused("cannot add row " + std::to_string(rows[i]) + " to the selection of " +
                    describeView(view));
  }
  settle();
}

void Driver::doubleClickRow(const Locator& which, int row) {
  View& view = find(which);
  TableView& table = usableTable(view, describeView(view));
  checkUsable(table, "double-click a row of");
  if (row < 0 || static_cast<std::size_t>(row) >= table.numberOfRows())
    throw Refused("cannot double-click row " + std::to_string(row) + " of " + describeView(view));
  const Rect r = table.rectOfRow(static_cast<std::size_t>(row));
  const Point at = table.convertPointToView({r.midX(), r.midY()}, nullptr);
  // The first click is sent in full before the one counted as second, so the table sees the same
  // sequence as from a mouse, including the single click. The loop is not settled between the two.
  for (const int clickCount : {1, 2}) {
    window_.mouseDown(at, clickCount);
    window_.mouseUp(at);
  }
  settle();
}

void Driver::clickCell(const Locator& which, std::size_t column, int row) {
  View& view = find(which);
  TableView& table = usableTable(view, describeView(view));
  checkUsable(table, "click a cell of");
  // The bounds are tested before the column is looked at, so a bad index does not reach the list.
  // Hidden columns count in the numbering but cannot be clicked: with column 1 hidden, the third
  // column is still 2.
  if (row < 0 || static_cast<std::size_t>(row) >= table.numberOfRows() ||
      column >= table.tableColumns().size() || table.tableColumns()[column]->isHidden())
    throw Refused("cannot click cell (" + std::to_string(column) + ", " + std::to_string(row) + ") of " +
                  describeView(view) + ": it shows no such cell");
  const Rect cell = table.frameOfCellAt(column, static_cast<std::size_t>(row));
  const Point at = table.convertPointToView({cell.midX(), cell.midY()}, nullptr);
  window_.mouseDown(at);
  window_.mouseUp(at);
  settle();
}

void Driver::clickColumnHeader(const Locator& which, std::string_view identifier) {
  View& view = find(which);
  TableView& table = usableTable(view, describeView(view));
  checkUsable(table, "click a column header of");
  const auto& columns = table.tableColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i]->identifier() != identifier) continue;
    // A column that exists but shows no header is a refusal; an identifier that matches no column
    // ends in NotFound below.
    if (!table.hasHeader() || columns[i]->isHidden())
      throw Refused("cannot click the header of column \"" + std::string(identifier) + "\": it shows none");
    const Rect h = table.headerRectOfColumn(i);
    const Point at = table.convertPointToView({h.midX(), h.midY()}, nullptr);
    window_.mouseDown(at);
    window_.mouseUp(at);
    settle();
    return;
  }
  throw NotFound("no column \"" + std::string(identifier) + "\" in " + describeView(view));
}

void Driver::pressKey(int keyCode, std::string characters, unsigned modifierFlags) {
  const KeyEvent event{keyCode, std::move(characters), modifierFlags};
  // Takes the window's full key path, with its close key, button equivalents and Escape handling,
  // where pressReturn and pressEscape call the field or cell themselves. Press and release carry
  // the same event.
  window_.keyDown(event);
  window_.keyUp(event);
  settle();
}

namespace {

// Follows the titles of `path` ("File/Export") from `menu` and performs the last item.
void chooseItemAlong(Menu* menu, std::string_view path) {
  std::string_view rest = path;
  for (;;) {
    // For "File/Export" the first round finds the slash at 4, takes "File" and leaves "Export".
    // The second finds no slash, takes the rest as the title and performs that item. A title that
    // itself contains a slash cannot be reached this way.
    const auto slash = rest.find('/');
    const std::string title(rest.substr(0, slash));
    const int index = menu->indexOfItemWithTitle(title);
    if (index < 0)
      throw NotFound("no menu item \"" + title + "\" on the way to \"" + std::string(path) + "\"");
    MenuItem& item = *menu->itemAt(static_cast<std::size_t>(index));
    // Tested at every level, so an item below a hidden or disabled menu cannot be chosen either.
    if (item.isHidden()) throw Refused("cannot choose menu item \"" + title + "\": it is hidden");
    if (!item.isEnabled()) throw Refused("cannot choose menu item \"" + title + "\": it is disabled");
    if (slash == std::string_view::npos) {
      // A false result is taken to mean that the item has nothing to perform.
      if (!item.perform()) throw Refused("cannot choose menu item \"" + title + "\": it has no action");
      break;
    }
    if (!item.submenu()) throw NotFound("menu item \"" + title + "\" has no submenu");
    menu = item.submenu().get();
    rest = rest.substr(slash + 1);
  }
}

}  // namespace

void Driver::chooseMenuItem(std::string_view path) {
  Application& app = Application::shared();
  Menu* menu = app.mainMenu().get();
  if (!menu) throw NotFound("the application has no main menu");
  // A modal window keeps a person from the main menu, so the choice is refused before the path is
  // looked at.
  if (app.modalWindow())
    throw Refused("cannot choose \"" + std::string(path) + "\": a modal window is in front");
  chooseItemAlong(menu, path);
  settle();
}

void Driver::chooseContextMenuItem(std::string_view path) {
  Application& app = Application::shared();
  const auto* shown = app.contextMenu();
  if (!shown) throw NotFound("no context menu is shown");
  // The menu closes as the item is chosen, as a person's click closes it.
  const std::shared_ptr<Menu> menu = shown->menu;
  app.dismissContextMenu();
  chooseItemAlong(menu.get(), path);
  settle();
}

void Driver::hover(const Locator& which) {
  View& view = find(which);
  checkUsable(view, "hover over");
  // hoverAt makes no check of its own, so a test can also move the pointer over empty parts of the
  // window.
  hoverAt(centreInWindow(view));
}

void Driver::hoverAt(Point inWindow) {
  window_.mouseMovedTo(inWindow);
  settle();
}

void Driver::pressAt(Point inWindow) {
  // The view under the point must be usable. Where there is none, a press on the bare window is
  // allowed unless a sheet covers it.
  if (View* target = window_.contentView() ? window_.contentView()->hitTest(inWindow) : nullptr) {
    checkUsable(*target, "press on");
  } else if (window_.attachedSheet()) {
    throw Refused("cannot press in \"" + window_.title() + "\": a sheet is in front");
  }
  // Leaves the button down: the window remembers the press until releaseAt, and calls of dragTo in
  // between belong to it.
  window_.mouseDown(inWindow);
  settle();
}

void Driver::dragTo(Point inWindow) {
  window_.mouseDragged(inWindow);
  settle();
}

void Driver::releaseAt(Point inWindow) {
  window_.mouseUp(inWindow);
  settle();
}

bool Driver::waitUntil(const std::function<bool()>& condition, Duration limit) {
  return Application::shared().runUntil(condition, limit);
}

void Driver::settle() {
  Application& app = Application::shared();
  // Each turn handles what is due without waiting, and the first turn that finds nothing ends the
  // loop. Work that keeps queuing more work due at once would keep it turning.
  while (app.turnLoop(Duration::zero())) {
  }
}

WhenShown::WhenShown(std::function<void(Driver&)> answer, Application& app)
    : app_(app), ran_(std::make_shared<bool>(false)), failure_(std::make_shared<std::string>()) {
  // The hook holds the shared results and not this object, so it does not depend on the address of
  // WhenShown.
  auto ran = ran_;
  // The hook needs its own id to remove itself, but the id exists only after registration. The
  // shared cell is filled in right after addModalHook returns.
  auto hookId = std::make_shared<int>(0);
  auto failure = failure_;
  hook_ = app_.addModalHook([answer = std::move(answer), ran, failure, hookId, &app](Window& shown) {
    // The flag is set before the answer runs, so a further window opened by the answer itself does
    // not start it again.
    if (*ran) return;
    *ran = true;
    app.removeModalHook(*hookId);
    Driver driver(shown);
    try {
      answer(driver);
    } catch (const std::exception& e) {
      // An answer that failed would leave the session waiting for ever: it is ended instead.
      *failure = e.what();
      // A window may be run as a modal session or as a sheet, and each has its own way to end, so
      // both are tested.
      if (app.modalWindow() == &shown) app.stopModal(ModalResponseAbort);
      if (shown.sheetParent()) app.endSheet(shown, ModalResponseAbort);
    }
  });
  *hookId = hook_;
}

// Matters above all for an answer whose window did not appear: without this, the hook would answer
// some later, unrelated one.
WhenShown::~WhenShown() { app_.removeModalHook(hook_); }

}  // namespace orvel::ui::testing
