#include "ProfileInformationViewController.h"

#include <algorithm>
#include <cmath>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMMainWindowController.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/ui/cell.h"
#include "orvel/ui/control_metrics.h"
#include "orvel/ui/window.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<ProfileInformationViewController> kRegistration;

constexpr int kSavingPage = 1410;
constexpr int kTableTag = 1001;
constexpr double kRegularPitch = 13;

}  // namespace

ProfileInformationViewController::~ProfileInformationViewController() {
    // The table lives as long as the page's view; without the view it may be gone already.
    if (view()) detachTable();
}

void ProfileInformationViewController::detachTable() {
    if (!table_) return;
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
    table_ = nullptr;
}

void ProfileInformationViewController::pageWillUnload(LMMainWindowController&) { detachTable(); }

void ProfileInformationViewController::pageWillLoad(LMMainWindowController& controller) {
    if (controller.movementDirection() == kMovedNext && controller.currentViewController())
        setBackPageIdentifier(controller.currentViewController()->identifier());
    setNextPageIdentifier(kSavingPage);
    const auto& session = AdapterController::instance();
    if (const ConnectionProfile* profile = session.editProfile())
        data_ = summaryRows(*profile, session.settingMode());
}

void ProfileInformationViewController::pageDidLoad(LMMainWindowController& controller) {
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    setCaption(localizedText("PAGE1400_CAPTION"));
    table_ = dynamic_cast<orvel::ui::TableView*>(controller.window()->contentView()->viewWithTag(kTableTag));
    if (!table_) return;
    if (auto* spanning = dynamic_cast<LMTableView*>(table_)) spanning->awakeFromInterface();
    table_->setDataSource(this);
    table_->setDelegate(this);
    // Every row must show at once (a person cannot scroll a table here): the rows take the height
    // the page has for them, in small text, or in mini text for the longest profiles.
    const double pitch = data_.empty()
                             ? kRegularPitch
                             : std::min(kRegularPitch, std::floor(table_->frame().height() / data_.size()));
    const double spacing = table_->intercellSpacing().height;
    table_->setRowHeight(pitch - spacing);
    const auto size = pitch >= kRegularPitch ? orvel::ui::ControlSize::Small : orvel::ui::ControlSize::Mini;
    for (const auto& column : table_->tableColumns())
        if (column->dataCell()) column->dataCell()->setFont(orvel::ui::systemFont(size));
    table_->reloadData();
    fitColumns(*table_);
}

void ProfileInformationViewController::fitColumns(orvel::ui::TableView& table) const {
    for (const auto& column : table.tableColumns()) {
        const auto& cell = column->dataCell();
        if (!cell) continue;
        const PropertyValue kept = cell->objectValue();
        for (std::size_t row = 0; row < data_.size(); ++row) {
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
