/*
 * Holds what controls share: an enabled flag, a value with text and number views of it, a cell
 * made on demand and an action. The text and number views read through objectValue, so they follow
 * whatever that returns. Actions are run through the application's dispatch and not called
 * directly.
 */
#include "orvel/ui/control.h"

#include "orvel/ui/application.h"
#include "orvel/ui/cell.h"

namespace orvel::ui {

Control::Control(Rect frame) : View(frame) {
  defineProperty(
      "enabled", [this] { return PropertyValue(enabled_); },
      [this](const PropertyValue& v) { enabled_ = v.toBool(); });
  defineProperty(
      "value", [this] { return objectValue(); }, [this](const PropertyValue& v) { setObjectValue(v); });
  // Writing stores the text as it is; the formatter takes part only when stringValue reads.
  defineProperty(
      "stringValue", [this] { return PropertyValue(stringValue()); },
      [this](const PropertyValue& v) { setObjectValue(PropertyValue(v.toString())); });
}

Control::~Control() {
  // Someone may still hold the cell; it must not reach a control that is gone.
  if (cell_) cell_->detach();
}

std::shared_ptr<Cell> Control::cell() {
  // Made on first request and then shared, so later callers get the same cell.
  if (!cell_) cell_ = makeCell();
  return cell_;
}

void Control::setObjectValue(const PropertyValue& value) {
  // A selection marker shows as no value.
  changeMember("value", value_, value.marker() ? PropertyValue() : value);
}

std::string Control::stringValue() const {
  const PropertyValue v = objectValue();
  return formatter_ ? formatter_->stringForObjectValue(v) : v.toString();
}

std::int64_t Control::intValue() const {
  const PropertyValue v = objectValue();
  if (const auto i = v.toInt()) return *i;
  // The fraction is cut off, not rounded: 3.9 gives 3 and -3.9 gives -3. A value that is no number
  // gives 0.
  if (const auto d = v.toDouble()) return static_cast<std::int64_t>(*d);
  return 0;
}

double Control::doubleValue() const { return objectValue().toDouble().value_or(0); }

void Control::sendAction() {
  if (!action_) return;
  const Action action = action_;  // the action may replace itself
  Application::shared().dispatch([this, action] { action(*this); });
}

}  // namespace orvel::ui
