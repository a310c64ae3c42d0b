// The feed list's table: opening rows by double click and by Return.
#include "QNTableView.h"

#include "orvel/ui/class_registry.h"

namespace qn {

// Makes the table creatable by its class name and turns mouse and key events into requests to open
// rows. Points are resolved to row numbers first, and both the double click and the Return key end
// in delegateOpenRowIndexes, which hands the rows to the opener. The opener is a plain pointer
// that this class does not own, so it must stay alive while it is set.
void QNTableView::registerInterfaceClass() {
    orvel::ui::ClassRegistry::shared().addSubclass("QNTableView", "TableView",
                                                   [] { return std::make_shared<QNTableView>(); });
}

int QNTableView::rowAtCursorLocation(orvel::ui::Point inWindow) const {
    // The null view stands for window coordinates, the space in which events report their
    // location.
    const auto row = rowAtPoint(convertPointFromView(inWindow, nullptr));
    // Row 0 is a valid row, so a miss has to be -1.
    return row ? static_cast<int>(*row) : -1;
}

int QNTableView::selectedRowAtCursorLocation(orvel::ui::Point inWindow) const {
    const int row = rowAtCursorLocation(inWindow);
    return row >= 0 && isRowSelected(static_cast<std::size_t>(row)) ? row : -1;
}

int QNTableView::rowAtCursorOfEvent(const orvel::ui::MouseEvent& event) const {
    return rowAtCursorLocation(event.locationInWindow);
}

int QNTableView::selectedRowAtCursorOfEvent(const orvel::ui::MouseEvent& event) const {
    return selectedRowAtCursorLocation(event.locationInWindow);
}

void QNTableView::delegateOpenRowIndexes(const std::set<std::size_t>& rows) {
    // Without an opener the request is dropped. The set may be empty, as when Return is pressed
    // with nothing selected.
    if (opener_ != nullptr) opener_->openRowIndexes(*this, rows);
}

void QNTableView::selectEmpty() {
    if (allowsEmptySelection()) {
        selectRowIndexes({}, false);
    } else if (numberOfRows() > 0) {
        selectRowIndexes({0}, false);
        scrollRowToVisible(0);
    }
}

void QNTableView::mouseDown(const orvel::ui::MouseEvent& event) {
    // Read before the base class handles the press, since that may change the selection. If row 3
    // was selected by the first click, before is 3 on the second; on an unselected row it is -1
    // and nothing opens.
    const int before = selectedRowAtCursorOfEvent(event);
    TableView::mouseDown(event);
    const int after = selectedRowAtCursorOfEvent(event);
    // A double click opens the row its first click selected, never empty space.
    if (event.clickCount > 1 && before >= 0 && before == after) {
        // Narrows a multiple selection to the clicked row, so that the selection matches what is
        // opened.
        selectRowIndexes({static_cast<std::size_t>(after)}, false);
        delegateOpenRowIndexes({static_cast<std::size_t>(after)});
    }
}

void QNTableView::keyDown(const orvel::ui::KeyEvent& event) {
    if (event.keyCode == orvel::ui::kKeyCodeReturn || event.keyCode == orvel::ui::kKeyCodeKeypadEnter) {
        // Only noted here, so a held key that repeats its key-down still opens the rows once, on
        // release.
        returnKeyDown_ = true;
        return;
    }
    TableView::keyDown(event);
}

void QNTableView::keyUp(const orvel::ui::KeyEvent& event) {
    if (returnKeyDown_) {
        // Cleared before the opener runs, so a key release handled during that call does not open
        // the rows again.
        returnKeyDown_ = false;
        delegateOpenRowIndexes(selectedRowIndexes());
        return;
    }
    TableView::keyUp(event);
}

}  // namespace qn
