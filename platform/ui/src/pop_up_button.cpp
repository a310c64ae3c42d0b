/*
 * Shows one selected item of a menu and keeps that selection in step with properties, bindings and
 * item states. Changes of the selection pass through selectItemAt, which limits the index, marks
 * the chosen item and announces the change. A choice made through chooseItemAt goes further: it
 * pushes the new selection to the bound sources, performs the item and sends the button's own
 * action.
 */
#include "orvel/ui/pop_up_button.h"

#include <cmath>

namespace orvel::ui {

PopUpButton::PopUpButton(Rect frame) : Button(frame), menu_(std::make_shared<Menu>()) {
  defineProperty(
      "selectedIndex", [this] { return PropertyValue(selected_); },
      [this](const PropertyValue& v) { selectItemAt(static_cast<int>(v.toInt().value_or(-1))); });
  defineProperty(
      "selectedValue", [this] { return PropertyValue(titleOfSelectedItem()); },
      [this](const PropertyValue& v) { selectItemWithTitle(v.toString()); });
  // The item titles from a list of values (or objects' descriptions).
  defineProperty(
      "contentValues",
      [this] {
        orvel::Value::Array titles;
        for (const auto& t : itemTitles()) titles.emplace_back(t);
        return PropertyValue(orvel::Value(std::move(titles)));
      },
      [this](const PropertyValue& v) {
        // Remembered because emptying the list resets the selection. With index 2 selected, a new
        // list of three items keeps 2, and a list of two falls back to 0. Observers of the index
        // may see the steps in between.
        const int keep = selected_;
        removeAllItems();
        if (const auto* value = v.value(); value && value->asArray()) {
          for (const auto& item : *value->asArray()) addItemWithTitle(PropertyValue(item).toString());
        }
        selectItemAt(keep < static_cast<int>(numberOfItems()) ? keep : (numberOfItems() ? 0 : -1));
      });
}

void PopUpButton::setMenu(std::shared_ptr<Menu> menu) {
  // The menu is never null, so the other methods use it unchecked.
  menu_ = menu ? std::move(menu) : std::make_shared<Menu>();
  selectItemAt(menu_->numberOfItems() ? 0 : -1);
}

void PopUpButton::addItemWithTitle(std::string title) {
  menu_->addItem(std::make_shared<MenuItem>(std::move(title)));
  // The first item added to an empty button becomes the selection.
  if (selected_ < 0) selectItemAt(0);
}

void PopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
  for (const auto& t : titles) addItemWithTitle(t);
}

void PopUpButton::removeAllItems() {
  // Emptied before the selection is cleared, so that observers of the change already find no
  // items.
  menu_->removeAllItems();
  selectItemAt(-1);
}

std::vector<std::string> PopUpButton::itemTitles() const {
  std::vector<std::string> titles;
  for (const auto& item : menu_->items()) titles.push_back(item->title());
  return titles;
}

MenuItem* PopUpButton::selectedItem() const {
  return selected_ < 0 ? nullptr : menu_->itemAt(std::size_t(selected_));
}

std::string PopUpButton::titleOfSelectedItem() const {
  const MenuItem* item = selectedItem();
  return item ? item->title() : "";
}

void PopUpButton::selectItemAt(int index) {
  // An index out of range means no selection, kept as -1.
  if (index < 0 || index >= static_cast<int>(menu_->numberOfItems())) index = -1;
  // Nothing is announced when the index stays the same, so a value that comes back from a bound
  // source causes no second round.
  if (index == selected_) return;
  willChangeValueForKey("selectedIndex");
  willChangeValueForKey("value");
  selected_ = index;
  for (std::size_t i = 0; i < menu_->numberOfItems(); ++i)
    menu_->itemAt(i)->setState(int(i) == index ? 1 : 0);
  didChangeValueForKey("value");
  didChangeValueForKey("selectedIndex");
}

// With duplicate titles the first one is selected; an unknown title leaves the selection alone and
// gives false.
bool PopUpButton::selectItemWithTitle(std::string_view title) {
  const int index = menu_->indexOfItemWithTitle(title);
  if (index >= 0) selectItemAt(index);
  return index >= 0;
}

bool PopUpButton::selectItemWithTag(int tag) {
  const int index = menu_->indexOfItemWithTag(tag);
  if (index >= 0) selectItemAt(index);
  return index >= 0;
}

void PopUpButton::chooseItemAt(std::size_t index) {
  MenuItem* item = menu_->itemAt(index);
  // The item's isEnabled also looks for a responder, so an item whose action nobody takes cannot
  // be chosen.
  if (!item || !isEnabled() || !item->isEnabled() || item->isSeparator()) return;
  // Selected and pushed before any action runs, so that handlers find the new selection here and
  // in the bound sources. Choosing the selected item again still performs it and sends the action.
  selectItemAt(static_cast<int>(index));
  pushBoundValue("selectedIndex", PropertyValue(selected_));
  pushBoundValue("selectedValue", PropertyValue(titleOfSelectedItem()));
  item->perform();
  sendAction();
}

void PopUpButton::sizeToFit() {
  const ControlMetrics metrics = metricsFor(ControlKind::PopUpButton, controlSize());
  if (imagePosition() == ImagePosition::ImageOnly) return;
  const double width = measureText(titleOfSelectedItem(), font()).width + metrics.horizontalPadding;
  // Rounded up so that a fraction of a unit does not cut the title. The width fits the selected
  // title, not the widest one.
  setFrameSize({std::ceil(width), metrics.height});
}

void PopUpButton::draw(Canvas& canvas, const Rect&) {
  const Rect b = bounds();
  // The bezel is at most 22 high and centred: a button 26 high loses 2 above and below, and one
  // under 22 loses nothing.
  const Rect bezel = insetBy(b, 2, std::max(0.0, (b.height() - 22) / 2));
  const Path shape = Path().roundedRect(bezel, 4);
  canvas.setFillColor(Color::white());
  canvas.fill(shape);
  canvas.setStrokeColor({0.6, 0.6, 0.6, 1});
  canvas.stroke(shape);
  // Measured on a fixed sample with a capital and a descender, so that the text's position does
  // not shift with the title.
  const double lineHeight = measureText("Xg", font()).height;
  // The text ends 26 before the right edge and the arrows begin 20 before it, which leaves a gap
  // of 6.
  canvas.drawText(titleOfSelectedItem(), Rect{10, b.midY() - lineHeight / 2, b.width() - 36, lineHeight},
                  TextStyle{font(), isEnabled() ? Color::black() : Color{0.55, 0.55, 0.55, 1}, false,
                            TextAlignment::Left, false});
  // The up and down arrows at the right end.
  const double ax = b.maxX() - 16, ay = b.midY();
  canvas.setFillColor({0.3, 0.3, 0.3, 1});
  canvas.fill(Path().moveTo({ax - 4, ay + 2}).lineTo({ax + 4, ay + 2}).lineTo({ax, ay + 6}).close());
  canvas.fill(Path().moveTo({ax - 4, ay - 2}).lineTo({ax + 4, ay - 2}).lineTo({ax, ay - 6}).close());
}

std::string PopUpButton::dumpDetails() const {
  std::string out = "selected=\"" + titleOfSelectedItem() + "\" items=(";
  const auto titles = itemTitles();
  // Two items A and B give items=("A", "B"), and an empty menu gives items=(). Quotes inside a
  // title are not escaped.
  for (std::size_t i = 0; i < titles.size(); ++i) out += (i ? ", \"" : "\"") + titles[i] + "\"";
  return out + ")";
}

}  // namespace orvel::ui
