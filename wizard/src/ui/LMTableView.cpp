/*
 * Draws a table in which the rows named by the delegate run across all columns as one centred
 * text. The two drawing overrides and the frame lookup all ask spans(), which puts the question to
 * the delegate afresh each time, so its answer for a row must not change during a drawing pass.
 * Rows that do not span go through the inherited TableView drawing unchanged.
 */
#include "LMTableView.h"

#include "Adapter/AppUtilities.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/cell.h"
#include "orvel/ui/class_registry.h"
#include "orvel/ui/control_metrics.h"

namespace lumetra {

using orvel::ui::Rect;

// The static local runs the registration on the first call only, so further calls are harmless.
void LMTableView::registerInterfaceClass() {
    static const bool registered = [] {
        orvel::ui::ClassRegistry::shared().addSubclass("LMTableView", "TableView",
                                                       [] { return std::make_shared<LMTableView>(); });
        return true;
    }();
    (void)registered;
}

void LMTableView::awakeFromInterface() {
    for (const auto& column : tableColumns()) {
        const auto& header = column->headerCell();
        if (header) header->setTitle(Rc2LocalizedString(header->title()).value_or(header->title()));
    }
}

// A delegate that does not implement LMTableViewSpanDelegate, or no delegate at all, gives false:
// no row spans.
bool LMTableView::spans(std::size_t row) const {
    const auto* asker = dynamic_cast<const LMTableViewSpanDelegate*>(delegate());
    return asker && asker->isColumnSpanRow(*this, row);
}

// For a spanning row the column is ignored: columns 0 and 2 of the same row give the same
// rectangle.
Rect LMTableView::frameOfCellAtColumnRow(std::size_t column, std::size_t row) const {
    if (tableColumns().empty() || !spans(row)) return frameOfCellAt(column, row);
    Rect frame = frameOfCellAt(0, row);
    for (std::size_t i = 1; i < tableColumns().size(); ++i)
        frame = orvel::ui::unionOf(frame, frameOfCellAt(i, row));
    return frame;
}

void LMTableView::drawGrid(orvel::ui::Canvas& canvas, const Rect& clip) {
    canvas.save();
    // Column lines leave spanning rows alone; the line under each row stays.
    orvel::ui::Path outside;
    // Row rectangles added inside this one become holes in which the grid is not drawn.
    outside.rect(clip);
    bool any = false;
    for (std::size_t row = 0; row < numberOfRows(); ++row) {
        Rect rowRect = rectOfRow(row);
        if (!spans(row) || !orvel::ui::intersects(rowRect, clip)) continue;
        // One unit less keeps the line under the row out of the hole: a row 20 high is cut out for
        // 19.
        rowRect.size.height -= 1;
        outside.rect(rowRect);
        any = true;
    }
    if (any) canvas.clip(outside, true);
    TableView::drawGrid(canvas, clip);
    canvas.restore();
}

void LMTableView::drawRow(orvel::ui::Canvas& canvas, std::size_t row, const Rect& clip) {
    if (!spans(row) || tableColumns().empty()) return TableView::drawRow(canvas, row, clip);
    // A spanning row's text (a heading) is centred across the table: the toolkit's cells have no
    // alignment of their own, so the row draws it here.
    const auto& first = *tableColumns().front();
    // Only the first column's value is drawn; values the data source gives for the other columns
    // of a spanning row do not appear.
    const std::string text = valueAt(first, row).toString();
    if (text.empty()) return;
    orvel::ui::TextStyle style;
    style.font = first.dataCell() ? first.dataCell()->font() : orvel::ui::systemFont();
    style.alignment = orvel::ui::TextAlignment::Center;
    canvas.drawText(text, frameOfCellAtColumnRow(0, row), style);
}

}  // namespace lumetra
