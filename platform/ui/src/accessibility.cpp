#include "orvel/ui/accessibility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace orvel::ui {

namespace {

// How far above a view its label may end: a line's gap, not the next row of the form.
constexpr double kNearAbove = 24;

// A label's text, or a check box's title (a check box before a field turns the field on); empty for
// any other view.
std::string labelText(const View& view) {
  if (view.isHiddenOrHasHiddenAncestor()) return {};
  if (const auto* field = dynamic_cast<const TextField*>(&view))
    return field->isEditable() || field->isBezeled() ? std::string() : field->stringValue();
  if (const auto* box = dynamic_cast<const Button*>(&view); box && box->buttonType() == ButtonType::CheckBox)
    return box->visibleTitle();
  return {};
}

bool isLabel(const View& view) { return !labelText(view).empty(); }

std::string joined(std::string into, const std::string& more) {
  if (more.empty()) return into;
  if (!into.empty()) into += ", ";
  return into + more;
}

AccessibleRole buttonRole(const Button& button) {
  switch (button.buttonType()) {
    case ButtonType::Toggle:
      return AccessibleRole::ToggleButton;
    case ButtonType::CheckBox:
      return AccessibleRole::CheckBox;
    case ButtonType::Radio:
      return AccessibleRole::RadioButton;
    case ButtonType::MomentaryPush:
      break;
  }
  return AccessibleRole::PushButton;
}

}  // namespace

AccessibleFacts accessibleFacts(const View& view) {
  if (const auto* scroll = dynamic_cast<const ScrollView*>(&view); scroll && scroll->documentView()) {
    AccessibleFacts shown = accessibleFacts(*scroll->documentView());
    if (const View* label = labelOf(view);
        label && shown.role == AccessibleRole::List &&
        static_cast<const TableView&>(*scroll->documentView()).selectedRow() < 0)
      shown.name = labelText(*label);
    return shown;
  }
  AccessibleFacts facts;
  facts.usable = view.canBecomeKeyView() && !view.isHiddenOrHasHiddenAncestor();
  if (const auto* table = dynamic_cast<const TableView*>(&view)) {
    facts.role = AccessibleRole::List;
    if (table->selectedRow() >= 0)
      facts.name = rowText(*table, static_cast<std::size_t>(table->selectedRow()));
    if (const View* label = labelOf(view); facts.name.empty() && label) facts.name = labelText(*label);
    if (facts.name.empty())
      for (const auto& column : table->tableColumns())
        if (!column->isHidden()) facts.name = joined(std::move(facts.name), column->headerCell()->title());
  } else if (const auto* popUp = dynamic_cast<const PopUpButton*>(&view)) {
    facts.role = AccessibleRole::ComboBox;
    const View* label = labelOf(view);
    facts.name = label ? labelText(*label) : popUp->visibleTitle();
  } else if (const auto* button = dynamic_cast<const Button*>(&view)) {
    facts.role = buttonRole(*button);
    facts.name = button->visibleTitle();
    facts.checked = facts.role != AccessibleRole::PushButton && button->state() != 0;
  } else if (const auto* field = dynamic_cast<const TextField*>(&view);
             field && (field->isEditable() || field->isBezeled())) {
    facts.role = field->isSecure() ? AccessibleRole::PasswordText : AccessibleRole::Text;
    if (const View* label = labelOf(view)) facts.name = labelText(*label);
    if (facts.name.empty()) facts.name = field->placeholder();
  }
  if (facts.name.empty()) facts.name = view.toolTip();
  // A list without a label or headings (a page's summary), or a view of no kind of control that still
  // takes the keys (an about box's), is its window.
  if (facts.name.empty() && facts.usable &&
      (facts.role == AccessibleRole::Other || facts.role == AccessibleRole::List) && view.window()) {
    // A window without a title shows the application's name.
    facts.name = view.window()->title();
    if (facts.name.empty()) facts.name = Application::shared().applicationName();
  }
  return facts;
}

namespace {

// The labels of the window (or of the view tree) the view lies in.
void collectLabels(const View& view, std::vector<const View*>& into) {
  if (view.isHiddenOrHasHiddenAncestor()) return;
  if (isLabel(view)) into.push_back(&view);
  for (const auto& subview : view.subviews()) collectLabels(*subview, into);
}

Rect inWindow(const View& view) { return view.convertRectToView(view.bounds(), nullptr); }

}  // namespace

const View* labelOf(const View& field) {
  const View* root = &field;
  while (root->superview()) root = root->superview();
  if (root == &field) return nullptr;
  std::vector<const View*> labels;
  collectLabels(*root, labels);
  // Forms lay labels and fields out in containers of their own: they meet in the window.
  const Rect at = inWindow(field);
  const double middle = at.y() + at.height() / 2;
  const View* before = nullptr;
  const View* above = nullptr;
  double nearestBefore = std::numeric_limits<double>::max(), nearestAbove = nearestBefore;
  for (const View* label : labels) {
    if (label == &field) continue;
    const Rect r = inWindow(*label);
    const double labelMiddle = r.y() + r.height() / 2;
    // On the field's row: its middle within the field's height, its end before the field's start.
    if (std::abs(labelMiddle - middle) <= at.height() / 2 && r.maxX() <= at.x() + 1) {
      if (const double gap = at.x() - r.maxX(); gap < nearestBefore) {
        nearestBefore = gap;
        before = label;
      }
      continue;
    }
    // Just above it (the y axis points up), starting within its width.
    const double gap = r.y() - at.maxY();
    if (gap >= -1 && gap <= std::min(2 * at.height(), kNearAbove) && r.x() >= at.x() - at.height() &&
        r.x() < at.maxX() && gap < nearestAbove) {
      nearestAbove = gap;
      above = label;
    }
  }
  return before ? before : above;
}

namespace {

// The column's data cell as it shows the row: the cell is the column's scratch for drawing, set up
// for each row it draws, so setting it up for another row changes nothing a person sees.
const Cell& shownCell(const TableView& table, std::size_t column, std::size_t row) {
  return const_cast<TableView&>(table).preparedCell(column, row);
}

}  // namespace

std::string rowText(const TableView& table, std::size_t row) {
  std::string text;
  if (row >= table.numberOfRows()) return text;
  const auto& columns = table.tableColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Cell& cell = *columns[i]->dataCell();
    if (columns[i]->isHidden() || cell.type() != CellType::Text) continue;
    if (!cell.isButton())
      text = joined(std::move(text), table.valueAt(*columns[i], row).toString());
    else if (cell.isChoiceButton())
      text = joined(std::move(text), shownCell(table, i, row).title());
  }
  return text;
}

std::optional<bool> rowChecked(const TableView& table, std::size_t row) {
  if (row >= table.numberOfRows()) return std::nullopt;
  const auto& columns = table.tableColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Cell& cell = *columns[i]->dataCell();
    if (!columns[i]->isHidden() && cell.isButton() && cell.buttonType() == ButtonType::CheckBox)
      return shownCell(table, i, row).state() == OnState;
  }
  return std::nullopt;
}

}  // namespace orvel::ui
