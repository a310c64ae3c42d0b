/*
 * Implements push buttons, toggles, check boxes and radio buttons in one class, with type_
 * choosing the behavior and look. A mouse release or the space key leads to performClick, which
 * changes the state through setState and then sends the action. setState is where a state is
 * checked, announced to observers and pushed to a binding. The cell made at the end keeps no data
 * of its own and forwards to the button.
 */
#include "orvel/ui/button.h"

#include <algorithm>
#include <cmath>

#include "choice_mark.h"
#include "orvel/ui/cell.h"

namespace orvel::ui {

Button::Button(Rect frame, std::string title, ButtonType type)
    : Control(frame), title_(std::move(title)), type_(type) {
  defineProperty(
      "title", [this] { return PropertyValue(title_); },
      [this](const PropertyValue& v) { title_ = v.toString(); });
  defineProperty(
      "state", [this] { return PropertyValue(state_); },
      [this](const PropertyValue& v) { setState(static_cast<int>(v.toInt().value_or(0))); });
  defineProperty(
      "keyEquivalent", [this] { return PropertyValue(keyEquivalent_); },
      [this](const PropertyValue& v) { keyEquivalent_ = v.toString(); });
}

// Unknown values become OffState, and MixedState becomes OnState unless mixed is allowed, so
// state_ holds only permitted values. An unchanged state returns early, which spares observers and
// the binding a needless message.
void Button::setState(int state) {
  if (state != OnState && state != MixedState) state = OffState;
  if (state == MixedState && !allowsMixed_) state = OnState;
  if (state == state_) return;
  // The state is also known as "value", so both keys are announced, nested around the one
  // assignment.
  willChangeValueForKey("state");
  willChangeValueForKey("value");
  state_ = state;
  didChangeValueForKey("value");
  didChangeValueForKey("state");
  pushBoundValue("value", PropertyValue(state_));
}

void Button::performClick() {
  if (!isEnabled()) return;
  switch (type_) {
    case ButtonType::CheckBox:
    case ButtonType::Toggle:
      // With mixed allowed the cycle is off, mixed, on, off; without it, off and on alternate.
      setState(state_ == OffState     ? (allowsMixed_ ? MixedState : OnState)
               : state_ == MixedState ? OnState
                                      : OffState);
      break;
    case ButtonType::Radio:
      setState(OnState);
      if (View* parent = superview()) {
        // The group is made up of the radio buttons directly under the same superview; other
        // button types and deeper views are left alone. Separate groups therefore need separate
        // superviews.
        for (const auto& sibling : parent->subviews()) {
          auto* other = dynamic_cast<Button*>(sibling.get());
          if (other && other != this && other->type_ == ButtonType::Radio) other->setState(OffState);
        }
      }
      break;
    case ButtonType::MomentaryPush:
      break;
  }
  // Sent last, so the receiver sees the new state, and sent even when a radio button was already
  // on.
  sendAction();
}

ControlKind Button::kind() const {
  switch (type_) {
    case ButtonType::CheckBox:
      return ControlKind::CheckBox;
    case ButtonType::Radio:
      return ControlKind::RadioButton;
    default:
      return ControlKind::PushButton;
  }
}

void Button::sizeToFit() {
  const ControlMetrics metrics = metricsFor(kind(), controlSize());
  double width = 0;
  double height = metrics.height;
  if (imagePosition_ == ImagePosition::ImageOnly) {
    // Without an image there is nothing to measure, so the present width stays.
    width = image_ ? image_->width() + 8 : frame().width();
  } else {
    const Size text = measureText(title_, font());
    width = text.width + metrics.horizontalPadding;
    if (image_ && imagePosition_ != ImagePosition::NoImage) width += image_->width() + 4;
    // A check box or radio button has no bezel around its text: a taller script (Japanese) makes it taller.
    if (type_ == ButtonType::CheckBox || type_ == ButtonType::Radio) height = std::max(height, text.height);
  }
  setFrameSize({std::ceil(width), height});
}

void Button::mouseUp(const MouseEvent& event) {
  // A click counts when the button is released over the button.
  const Point local = convertPointFromView(event.locationInWindow, nullptr);
  if (containsPoint(bounds(), local)) performClick();
}

void Button::keyDown(const KeyEvent& event) {
  // Shift does not prevent the click. Space with Control, Command or Alternate goes on to Control,
  // like other keys.
  if (event.characters == " " &&
      !(event.modifierFlags & (ControlKeyMask | CommandKeyMask | AlternateKeyMask))) {
    performClick();
    return;
  }
  Control::keyDown(event);
}

void Button::draw(Canvas& canvas, const Rect&) {
  const Rect b = bounds();
  // A custom drawer replaces everything below, including the disabled look, so it must handle that
  // itself.
  if (ownerDraw_) return ownerDraw_(canvas, b, *this);
  const Color text = isEnabled() ? Color::black() : Color{0.55, 0.55, 0.55, 1};
  TextStyle style{font(), text, false, TextAlignment::Left, false};
  const double lineHeight = measureText("Xg", font()).height;
  if (type_ == ButtonType::CheckBox || type_ == ButtonType::Radio) {
    const double box = detail::kChoiceMarkSize;
    detail::drawChoiceMark(canvas, {2, b.midY() - box / 2, box, box}, type_, state_);
    canvas.drawText(title_, Rect{box + 6, b.midY() - lineHeight / 2, b.width() - box - 6, lineHeight}, style);
    return;
  }
  if (bordered_) {
    // The bezel is at most 22 high and centred: a height of 32 gives an inset of 5, while a height
    // of 20 gives 0 and the bezel fills it.
    const Rect bezel = insetBy(b, 4, std::max(0.0, (b.height() - 22) / 2));
    const Path shape = Path().roundedRect(bezel, 4);
    const bool isDefault = keyEquivalent_ == "\r";
    canvas.setFillColor(state_ == OnState && type_ == ButtonType::Toggle ? Color{0.8, 0.8, 0.8, 1}
                        : isDefault                                      ? Color{0.35, 0.55, 0.95, 1}
                                                                         : Color::white());
    canvas.fill(shape);
    canvas.setStrokeColor({0.6, 0.6, 0.6, 1});
    canvas.setLineWidth(1);
    canvas.stroke(shape);
    if (isDefault && isEnabled()) style.color = Color::white();
  }
  // The image is drawn at half opacity when disabled. ImageOnly without an image falls through and
  // shows the title instead.
  if (image_ && imagePosition_ != ImagePosition::NoImage) {
    const Rect imageBox =
        imagePosition_ == ImagePosition::ImageOnly
            ? Rect{b.midX() - image_->width() / 2.0, b.midY() - image_->height() / 2.0,
                   double(image_->width()), double(image_->height())}
            : Rect{6, b.midY() - image_->height() / 2.0, double(image_->width()), double(image_->height())};
    canvas.drawImage(*image_, {}, imageBox, isEnabled() ? 1.0 : 0.5);
    if (imagePosition_ == ImagePosition::ImageOnly) return;
  }
  style.alignment = TextAlignment::Center;
  canvas.drawText(title_, Rect{0, b.midY() - lineHeight / 2, b.width(), lineHeight}, style);
}

std::string Button::dumpDetails() const {
  std::string details = "title=\"" + title_ + "\"";
  // A momentary button's state is not changed by clicks, so it is left out.
  if (type_ != ButtonType::MomentaryPush) details += " state=" + std::to_string(state_);
  if (keyEquivalent_ == "\r")
    details += " key=Return";
  else if (keyEquivalent_ == "\x1b")
    details += " key=Escape";
  else if (!keyEquivalent_.empty())
    details += " key=\"" + keyEquivalent_ + "\"";
  return details;
}

namespace {

// A button's title and image position, as its cell shows them.
class ButtonCell : public ControlCell {
 public:
  using ControlCell::ControlCell;
  std::string className() const override { return "ButtonCell"; }
  std::string title() const override { return button() ? button()->title() : std::string(); }
  void setTitle(std::string title) override {
    if (button()) button()->setTitle(std::move(title));
  }
  int imagePosition() const override { return button() ? static_cast<int>(button()->imagePosition()) : 0; }

 private:
  Button* button() const { return static_cast<Button*>(control()); }
};

}  // namespace

std::shared_ptr<ControlCell> Button::makeCell() { return std::make_shared<ButtonCell>(*this); }

}  // namespace orvel::ui
