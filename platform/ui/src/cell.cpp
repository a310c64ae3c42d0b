/*
 * Measures, paints and dumps a cell within a frame its caller passes in: a line of text or, once a
 * check box or radio type is set, a state mark with the title beside it. Sizing and drawing both
 * take their text from shownText, so the two have to keep agreeing on it. Title, value, state and
 * enabled are also reachable as named properties, whose setters write the fields directly. The
 * form variant lays out a right-aligned title followed by a white field with the value.
 */
#include "orvel/ui/cell.h"

#include <algorithm>
#include <cmath>

#include "choice_mark.h"
#include "orvel/ui/button.h"
#include "orvel/ui/control_metrics.h"

namespace orvel::ui {

Cell::Cell(std::string title) : title_(std::move(title)), font_(systemFont()) {
  defineProperty(
      "title", [this] { return PropertyValue(title_); },
      [this](const PropertyValue& v) { title_ = v.toString(); });
  defineProperty(
      "value", [this] { return value_; }, [this](const PropertyValue& v) { value_ = v; });
  // A value that does not convert to an integer sets the state to 0.
  defineProperty(
      "state", [this] { return PropertyValue(state_); },
      [this](const PropertyValue& v) { state_ = static_cast<int>(v.toInt().value_or(0)); });
  defineProperty(
      "enabled", [this] { return PropertyValue(enabled_); },
      [this](const PropertyValue& v) { enabled_ = v.toBool(); });
}

ButtonType Cell::buttonType() const { return static_cast<ButtonType>(buttonType_); }

bool Cell::isChoiceButton() const {
  return isButton_ && (buttonType() == ButtonType::CheckBox || buttonType() == ButtonType::Radio);
}

// A check box or radio cell's value is its state, never a text beside it.
std::string Cell::shownText() const {
  // With an empty title and the value "abc" a plain cell shows "abc"; a title, once set, hides the
  // value.
  return title_.empty() && !isChoiceButton() ? value_.toString() : title_;
}

// Storing the type alone would not be enough: isChoiceButton looks at isButton_ before it trusts
// buttonType_.
void Cell::setButtonType(ButtonType type) {
  isButton_ = true;
  buttonType_ = static_cast<int>(type);
}

Size Cell::cellSize() const {
  const std::string text = shownText();
  const Size measured = measureText(text, font_);
  if (isChoiceButton()) {
    const ControlMetrics m = metricsFor(ControlKind::CheckBox);
    // With a padding of 24, a title 30.2 wide gives 54.2, rounded up to 55. The height is that of
    // the control, not of the text.
    return {std::ceil(measured.width + m.horizontalPadding), m.height};
  }
  const ControlMetrics m = metricsFor(ControlKind::Label);
  return {std::ceil(measured.width + m.horizontalPadding), std::ceil(measured.height)};
}

Rect Cell::textRectForFrame(const Rect& frame) const {
  // Measuring a fixed sample keeps the line at the same height whatever the text is, even when it
  // is empty.
  const double lineHeight = measureText("Xg", font_).height;
  // The mark covers 2 to 16 from the left edge, so text starting at 22 leaves a gap of 6. In a
  // frame narrower than that the width stops at 0.
  const double x = frame.x() + 2 + (isChoiceButton() ? 20 : 0);
  return {x, frame.midY() - lineHeight / 2, std::max(0.0, frame.maxX() - x), lineHeight};
}

void Cell::draw(Canvas& canvas, const Rect& frame) const {
  const Color text = enabled_ ? Color::black() : Color{0.55, 0.55, 0.55, 1};
  if (isChoiceButton()) {
    const double box = detail::kChoiceMarkSize;
    detail::drawChoiceMark(canvas, {frame.x() + 2, frame.midY() - box / 2, box, box}, buttonType(), state_);
  }
  // Position 1 leaves out the text, so a cell that is no choice button paints nothing at all.
  if (imagePosition_ == 1) return;
  canvas.drawText(shownText(), textRectForFrame(frame),
                  TextStyle{font_, text, false, alignment_, false, lineBreakMode_});
}

std::string Cell::dumpDetails() const {
  std::string out = className();
  if (tag_ != 0) out += " #" + std::to_string(tag_);
  if (!title_.empty()) out += " title=\"" + title_ + "\"";
  if (!value_.isNone()) out += " value=\"" + value_.toString() + "\"";
  if (isButton_) out += " state=" + std::to_string(state_);
  if (!enabled_) out += " disabled";
  return out;
}

double FormCell::titleWidth() const { return std::ceil(measureText(title(), font()).width) + 4; }

Size FormCell::cellSize() const {
  const Size title = measureText(this->title(), font());
  // A title 40.3 wide takes 41 + 4 = 45, and the 60 reserved for the field makes 105.
  return {std::ceil(title.width) + 4 + 60, metricsFor(ControlKind::TextField).height};
}

void FormCell::draw(Canvas& canvas, const Rect& frame) const {
  const double lineHeight = measureText("Xg", font()).height;
  const double titleW = titleWidth();
  canvas.drawText(title(), Rect{frame.x(), frame.midY() - lineHeight / 2, titleW, lineHeight},
                  TextStyle{font(), Color::black(), false, TextAlignment::Right, false});
  // With a title width of 45 in a frame 200 wide at x 0, the field starts at 47 and is 153 wide.
  const Rect field{frame.x() + titleW + 2, frame.y() + 1, frame.width() - titleW - 2, frame.height() - 2};
  canvas.setFillColor(Color::white());
  canvas.fillRect(field);
  canvas.setStrokeColor({0.62, 0.62, 0.62, 1});
  canvas.strokeRect(insetBy(field, 0.5, 0.5));
  canvas.drawText(stringValue(),
                  Rect{field.x() + 4, field.midY() - lineHeight / 2, field.width() - 8, lineHeight},
                  TextStyle{font(), Color::black(), false, TextAlignment::Left, false});
}

std::string FormCell::dumpDetails() const {
  return "FormCell title=\"" + title() + "\" value=\"" + stringValue() + "\"";
}

}  // namespace orvel::ui
