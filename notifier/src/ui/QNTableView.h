// The feed list's table: a double click opens the row the first click selected, and Return or the
// keypad's Enter opens the selected rows when the key comes up.
#pragma once

#include <set>

#include "orvel/ui/table_view.h"

namespace qn {

class QNTableView;

class QNTableViewOpener {
public:
    virtual ~QNTableViewOpener() = default;
    virtual void openRowIndexes(QNTableView& table, const std::set<std::size_t>& rows) = 0;
};

class QNTableView : public orvel::ui::TableView {
public:
    using TableView::TableView;
    std::string className() const override { return "QNTableView"; }
    static void registerInterfaceClass();

    void setOpener(QNTableViewOpener* opener) { opener_ = opener; }
    // The row under a point of the window, or -1; the selected variants give -1 for an unselected row.
    int rowAtCursorLocation(orvel::ui::Point inWindow) const;
    int selectedRowAtCursorLocation(orvel::ui::Point inWindow) const;
    // The same for where an event of the mouse happened.
    int rowAtCursorOfEvent(const orvel::ui::MouseEvent& event) const;
    int selectedRowAtCursorOfEvent(const orvel::ui::MouseEvent& event) const;
    void delegateOpenRowIndexes(const std::set<std::size_t>& rows);
    // Empties the selection where the table allows it, else selects row 0 alone and shows it.
    void selectEmpty();

    bool acceptsFirstResponder() const override { return isEnabled(); }
    void mouseDown(const orvel::ui::MouseEvent& event) override;
    void keyDown(const orvel::ui::KeyEvent& event) override;
    void keyUp(const orvel::ui::KeyEvent& event) override;

private:
    QNTableViewOpener* opener_ = nullptr;
    bool returnKeyDown_ = false;
};

}  // namespace qn
