/*
 * Adds a list of choices and an arrow button to a text field. Choices come from the box's own
 * items or from a data source, and the reading side goes through numberOfItems and
 * itemObjectValueAt so that both look alike. Selecting an item copies its value into the field;
 * choosing one does the same and then passes the result on to bindings and the action. The methods
 * that add or remove items work on the box's own list even while a data source is in use.
 */
#include "orvel/ui/combo_box.h"

#include <cmath>

#include "orvel/ui/canvas.h"

namespace orvel::ui {

ComboBox::ComboBox(Rect frame) : TextField(frame) {
  defineProperty(
      "selectedIndex", [this] { return PropertyValue(selected_); },
      [this](const PropertyValue& v) { selectItemAt(static_cast<int>(v.toInt().value_or(-1))); });
  defineProperty(
      "contentValues",
      [this] {
        orvel::Value::Array values;
        // Items are handed out as text, so a number in the list reads back as a string.
        for (const auto& item : items_) values.emplace_back(item.toString());
        return PropertyValue(orvel::Value(std::move(values)));
      },
      [this](const PropertyValue& v) {
        // Anything but an array leaves the list empty. The field's value is not touched.
        items_.clear();
        if (const auto* value = v.value(); value && value->asArray()) {
          for (const auto& item : *value->asArray()) items_.emplace_back(item);
        }
        // An index still within the new list is kept and now means whatever item took that place;
        // with 2 items, an old index of 2 becomes -1.
        if (selected_ >= static_cast<int>(items_.size())) selected_ = -1;
      });
}

std::size_t ComboBox::numberOfItems() const {
  if (usesDataSource_) return dataSource_ ? dataSource_->numberOfItems(*this) : 0;
  return items_.size();
}

PropertyValue ComboBox::itemObjectValueAt(std::size_t index) const {
  // This check also covers a missing data source: the count is then 0, so the line below is not
  // reached with a null pointer.
  if (index >= numberOfItems()) return {};
  if (usesDataSource_) return dataSource_->objectValueAt(*this, index);
  return items_[index];
}

void ComboBox::addItemWithObjectValue(PropertyValue value) { items_.push_back(std::move(value)); }

void ComboBox::insertItemWithObjectValue(PropertyValue value, std::size_t index) {
  // An index past the end appends.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())),
                std::move(value));
}

void ComboBox::removeItemAt(std::size_t index) {
  if (index >= items_.size()) return;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  // Keeps the selection on the same item: with 3 selected, removing item 1 makes it 2. Removing
  // the selected item clears the index but leaves the text in the field.
  if (selected_ == static_cast<int>(index))
    selected_ = -1;
  else if (selected_ > static_cast<int>(index))
    --selected_;
}

void ComboBox::removeAllItems() {
  items_.clear();
  selected_ = -1;
}

void ComboBox::selectItemAt(int index) {
  // An index outside the list, such as -1, clears the selection and keeps the field's value, as
  // for text that matches no item.
  if (index < 0 || index >= static_cast<int>(numberOfItems())) {
    changeMember("selectedIndex", selected_, -1);
    return;
  }
  changeMember("selectedIndex", selected_, index);
  setObjectValue(itemObjectValueAt(std::size_t(index)));
}

// The path for a choice that must be reported; selectItemAt by itself sends no action. The bound
// values are pushed before the action is sent, so they are not left for the action to deliver.
void ComboBox::chooseItemAt(std::size_t index) {
  if (!isEnabled() || index >= numberOfItems()) return;
  selectItemAt(static_cast<int>(index));
  pushBoundValue("value", objectValue());
  pushBoundValue("selectedIndex", PropertyValue(selected_));
  sendAction();
}

void ComboBox::sizeToFit() {
  const ControlMetrics metrics = metricsFor(ControlKind::ComboBox, controlSize());
  const double width = measureText(stringValue(), font()).width + metrics.horizontalPadding;
  // Fits the current text, not the widest item: text 50.5 wide with a padding of 30 gives 80.5,
  // rounded up to 81.
  setFrameSize({std::ceil(width), metrics.height});
}

void ComboBox::draw(Canvas& canvas, const Rect& dirty) {
  const Rect whole = bounds();
  TextField::draw(canvas, dirty);
  // The button with its arrow at the right end.
  const Rect button{whole.maxX() - 20, whole.y(), 20, whole.height()};
  canvas.setFillColor({0.9, 0.9, 0.9, 1});
  canvas.fillRect(button);
  canvas.setStrokeColor({0.62, 0.62, 0.62, 1});
  canvas.strokeRect(insetBy(button, 0.5, 0.5));
  canvas.setFillColor({0.3, 0.3, 0.3, 1});
  const double cx = button.midX(), cy = button.midY();
  // Makes the arrow point down in either orientation. With cy at 13 the tip lies at 16 when y
  // grows downwards and at 10 when it grows upwards.
  const double down = isFlipped() ? 1 : -1;
  canvas.fill(Path()
                  .moveTo({cx - 4, cy - 2 * down})
                  .lineTo({cx + 4, cy - 2 * down})
                  .lineTo({cx, cy + 3 * down})
                  .close());
}

std::string ComboBox::dumpDetails() const {
  std::string out = TextField::dumpDetails();
  // A data source is only named, not asked for its items.
  if (usesDataSource_) return out + " dataSource";
  out += " items=(";
  for (std::size_t i = 0; i < items_.size(); ++i) out += (i ? ", \"" : "\"") + items_[i].toString() + "\"";
  return out + ")";
}

}  // namespace orvel::ui
