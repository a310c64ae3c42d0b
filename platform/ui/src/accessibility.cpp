#include "orvel/ui/accessibility.h"

#include <cmath>
#include <limits>

#include "orvel/ui/button.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {

namespace {

bool isLabel(const View& view) {
  const auto* field = dynamic_cast<const TextField*>(&view);
  return field && !field->isEditable() && !field->isBezeled() && !field->isHiddenOrHasHiddenAncestor() &&
         !field->stringValue().empty();
}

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
  if (const auto* scroll = dynamic_cast<const ScrollView*>(&view); scroll && scroll->documentView())
    return accessibleFacts(*scroll->documentView());
  AccessibleFacts facts;
  facts.usable = view.canBecomeKeyView() && !view.isHiddenOrHasHiddenAncestor();
  if (const auto* table = dynamic_cast<const TableView*>(&view)) {
    facts.role = AccessibleRole::List;
    if (table->selectedRow() >= 0)
      facts.name = rowText(*table, static_cast<std::size_t>(table->selectedRow()));
    if (facts.name.empty())
      for (const auto& column : table->tableColumns())
        if (!column->isHidden()) facts.name = joined(std::move(facts.name), column->headerCell()->title());
  } else if (dynamic_cast<const PopUpButton*>(&view)) {
    facts.role = AccessibleRole::PushButton;
    facts.name = static_cast<const Button&>(view).visibleTitle();
  } else if (const auto* button = dynamic_cast<const Button*>(&view)) {
    facts.role = buttonRole(*button);
    facts.name = button->visibleTitle();
    facts.checked = facts.role != AccessibleRole::PushButton && button->state() != 0;
  } else if (const auto* field = dynamic_cast<const TextField*>(&view); field && !isLabel(view)) {
    facts.role = field->isSecure() ? AccessibleRole::PasswordText : AccessibleRole::Text;
    if (const TextField* label = labelOf(view)) facts.name = label->stringValue();
    if (facts.name.empty()) facts.name = field->placeholder();
  }
  if (facts.name.empty()) facts.name = view.toolTip();
  return facts;
}

const TextField* labelOf(const View& field) {
  const View* parent = field.superview();
  if (!parent) return nullptr;
  const Rect at = field.frame();
  const double middle = at.y() + at.height() / 2;
  const TextField* before = nullptr;
  const TextField* above = nullptr;
  double nearestBefore = std::numeric_limits<double>::max(), nearestAbove = nearestBefore;
  for (const auto& sibling : parent->subviews()) {
    if (sibling.get() == &field || !isLabel(*sibling)) continue;
    const Rect r = sibling->frame();
    const double labelMiddle = r.y() + r.height() / 2;
    // On the field's row: its middle within the field's height, its end before the field's start.
    if (std::abs(labelMiddle - middle) <= at.height() / 2 && r.maxX() <= at.x() + 1) {
      if (const double gap = at.x() - r.maxX(); gap < nearestBefore) {
        nearestBefore = gap;
        before = static_cast<const TextField*>(sibling.get());
      }
      continue;
    }
    // Just above it (the y axis points up), starting within its width.
    const double gap = r.y() - at.maxY();
    if (gap >= -1 && gap <= 2 * at.height() && r.x() >= at.x() - at.height() && r.x() < at.maxX() &&
        gap < nearestAbove) {
      nearestAbove = gap;
      above = static_cast<const TextField*>(sibling.get());
    }
  }
  return before ? before : above;
}

std::string rowText(const TableView& table, std::size_t row) {
  std::string text;
  if (row >= table.numberOfRows()) return text;
  for (const auto& column : table.tableColumns()) {
    const Cell& cell = *column->dataCell();
    if (column->isHidden() || cell.type() != CellType::Text || cell.isButton()) continue;
    text = joined(std::move(text), table.valueAt(*column, row).toString());
  }
  return text;
}

}  // namespace orvel::ui
