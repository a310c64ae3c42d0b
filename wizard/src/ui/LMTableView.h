// A table whose delegate may ask for rows drawn across all columns (a heading row in a summary):
// such a row's text is centred across the row and no column lines cross it.
#pragma once

#include <cstddef>

#include "orvel/ui/table_view.h"

namespace lumetra {

class LMTableView;

// The optional question a table delegate answers to span rows.
class LMTableViewSpanDelegate {
public:
    virtual ~LMTableViewSpanDelegate() = default;
    virtual bool isColumnSpanRow(const LMTableView& table, std::size_t row) const = 0;
};

class LMTableView : public orvel::ui::TableView {
public:
    using TableView::TableView;
    std::string className() const override { return "LMTableView"; }
    // Makes the class known to interface files as a kind of TableView.
    static void registerInterfaceClass();

    // Every column's header title, a key, is replaced by its localised text.
    void awakeFromInterface() override;
    // The inherited frame, or for a spanning row the union of the row's cells in every column.
    orvel::ui::Rect frameOfCellAtColumnRow(std::size_t column, std::size_t row) const;
    void drawGrid(orvel::ui::Canvas& canvas, const orvel::ui::Rect& clip) override;
    void drawRow(orvel::ui::Canvas& canvas, std::size_t row, const orvel::ui::Rect& clip) override;

private:
    bool spans(std::size_t row) const;
};

}  // namespace lumetra
