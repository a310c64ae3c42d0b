/*
 * Lists the edit profile's settings as rows of names and values before the saving page.
 * pageWillLoad builds data_ from the profile and the setting mode; pageDidLoad finds the table,
 * makes this page its data source and delegate, and sizes rows, frame and columns. The table then
 * asks back through objectValue, isColumnSpanRow and shouldSelectRow, which check the row against
 * data_. Since the table is given this page's address, detachTable has to take it back before the
 * page goes.
 */
#include "ProfileInformationViewController.h"

#include <algorithm>
#include <cmath>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMMainWindowController.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/ui/cell.h"
#include "orvel/ui/control_metrics.h"
#include "orvel/ui/text_metrics.h"
#include "orvel/ui/window.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<ProfileInformationViewController> kRegistration;

constexpr int kTableTag = 1001;
constexpr double kRowPadding = 2;

}  // namespace

ProfileInformationViewController::~ProfileInformationViewController() {
    // The table lives as long as the page's view; without the view it may be gone already.
    if (view()) detachTable();
}

void ProfileInformationViewController::detachTable() {
    // Both pageWillUnload and the destructor come here; the cleared pointer turns the second call
    // into nothing.
    if (!table_) return;
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
    table_ = nullptr;
}

void ProfileInformationViewController::pageWillUnload(LMMainWindowController&) { detachTable(); }

void ProfileInformationViewController::pageWillLoad(LMMainWindowController& controller) {
    // Only a move forward makes the current page the Back page. After a move back the current page
    // is a later one, and Back would lead forward.
    if (controller.movementDirection() == kMovedNext && controller.currentViewController())
        setBackPageIdentifier(controller.currentViewController()->identifier());
    setNextPageIdentifier(pages::kSavingProfile);
    const auto& session = adapter();
    if (const ConnectionProfile* profile = session.editProfile())
        data_ = summaryRows(*profile, session.settingMode());
}

void ProfileInformationViewController::pageDidLoad(LMMainWindowController& controller) {
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    setCaption(localizedText("PAGE1400_CAPTION"));
    setExplanation(localizedText("PAGE1400_EXPLANATION"));
    // The cast gives null when the tag is missing or belongs to another kind of view; the page
    // then shows its caption and explanation only.
    table_ = dynamic_cast<orvel::ui::TableView*>(controller.window()->contentView()->viewWithTag(kTableTag));
    if (!table_) return;
    if (auto* spanning = dynamic_cast<LMTableView*>(table_)) spanning->awakeFromInterface();
    table_->setDataSource(this);
    table_->setDelegate(this);
    // Rows keep the regular font and a height that holds it whole; a summary longer than the page
    // scrolls (the table lies in a scroll view and grows to hold every row).
    const orvel::ui::Font font = orvel::ui::systemFont(orvel::ui::ControlSize::Regular);
    // The font is set before fitColumns runs, because the column widths are measured with these
    // cells.
    for (const auto& column : table_->tableColumns())
        if (column->dataCell()) column->dataCell()->setFont(font);
    // A measured height of 16.3 is rounded up to 17 and gives rows of 19.
    table_->setRowHeight(std::ceil(orvel::ui::measureText("Ag", font).height) + kRowPadding);
    const double pitch = table_->rowHeight() + table_->intercellSpacing().height;
    orvel::ui::Rect frame = table_->frame();
    const double shown = table_->superview() ? table_->superview()->frame().height() : frame.height();
    // With a pitch of 21 and 300 visible, 20 rows need 420 and scroll, while 5 rows need 105 and
    // the table still fills the 300.
    frame.size.height = std::max(shown, pitch * static_cast<double>(data_.size()));
    table_->setFrame(frame);
    table_->reloadData();
    // Fitting comes first: it widens columns to their content, and only the width left after that
    // goes to the last one.
    fitColumns(*table_);
    fillWithLastColumn(*table_);
    // Brings a long summary to its top; with no rows there is no row 0 to show.
    if (!data_.empty()) table_->scrollRowToVisible(0);
}

void ProfileInformationViewController::fillWithLastColumn(orvel::ui::TableView& table) const {
    // Headers are off, so a person cannot resize a column: filling once after fitting holds.
    const auto& columns = table.tableColumns();
    if (columns.empty()) return;
    double used = 0;
    // Sums every column but the last. In a table 400 wide with columns of 150 and 180 and a
    // spacing of 3, used is 156 and the last column grows to 244; had it been 260 already, it
    // would stay.
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) used += columns[i]->width();
    used += table.intercellSpacing().width * static_cast<double>(columns.size());
    const double rest = table.frame().width() - used;
    if (rest > columns.back()->width()) columns.back()->setWidth(rest);
}

// Measures by putting each data row's value into the column's own cell and asking for its size.
// Columns only grow: at 80, a value needing 95.2 makes the column 96, and one needing 60 changes
// nothing.
void ProfileInformationViewController::fitColumns(orvel::ui::TableView& table) const {
    for (const auto& column : table.tableColumns()) {
        const auto& cell = column->dataCell();
        if (!cell) continue;
        // One cell serves every row of the column, so its value is put back after measuring.
        const PropertyValue kept = cell->objectValue();
        for (std::size_t row = 0; row < data_.size(); ++row) {
            // A row that spans the table is not held to one column, so its text must not widen the
            // first.
            if (data_[row].fieldType != kDataRow) continue;
            cell->setObjectValue(objectValue(table, *column, row));
            const double width = std::ceil(cell->cellSize().width);
            if (width > column->width()) column->setWidth(width);
        }
        cell->setObjectValue(kept);
    }
}

PropertyValue ProfileInformationViewController::objectValue(const orvel::ui::TableView&,
                                                            const orvel::ui::TableColumn& column,
                                                            std::size_t row) const {
    // A row past the end or an unknown column gives an empty value.
    if (row >= data_.size()) return {};
    if (column.identifier() == "fieldName") return PropertyValue(data_[row].fieldName);
    if (column.identifier() == "fieldValue") return PropertyValue(data_[row].fieldValue);
    return {};
}

bool ProfileInformationViewController::isColumnSpanRow(const LMTableView&, std::size_t row) const {
    return row < data_.size() && spansTable(data_[row].fieldType);
}

bool ProfileInformationViewController::shouldSelectRow(orvel::ui::TableView&, std::size_t row) {
    return row < data_.size() && data_[row].fieldType == kDataRow;
}

}  // namespace lumetra
