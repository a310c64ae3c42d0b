#include "orvel/ui/text_field.h"

#include <cmath>

#include "orvel/ui/canvas.h"
#include "orvel/ui/cell.h"
#include "orvel/ui/window.h"

namespace orvel::ui {

std::size_t characterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

namespace {

std::string bullets(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "\u2022";
  return out;
}

// Cuts the last UTF-8 character off.
void dropLastCharacter(std::string& text) {
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

}  // namespace

TextField::TextField(Rect frame, std::string text) : Control(frame) {
  value_ = PropertyValue(std::move(text));
  defineProperty(
      "editable", [this] { return PropertyValue(editable_); },
      [this](const PropertyValue& v) { editable_ = v.toBool(); });
  defineProperty(
      "textColor", [this] { return PropertyValue(textColor_); },
      [this](const PropertyValue& v) {
        if (const Color* c = v.color())
          textColor_ = *c;
        else
          textColor_ = Color::black();
      });
}

std::shared_ptr<TextField> TextField::label(Rect frame, std::string text) {
  auto field = std::make_shared<TextField>(frame, std::move(text));
  field->setEditable(false);
  field->setSelectable(false);
  field->setBezeled(false);
  field->setDrawsBackground(false);
  return field;
}

ObjectController* TextField::boundController() const {
  const BindingInfo* info = bindingInfo("value");
  return info ? dynamic_cast<ObjectController*>(info->source) : nullptr;
}

bool TextField::isEditable() const {
  if (!editable_ || showsMarker_) return false;
  const ObjectController* controller = boundController();
  return !controller || controller->isEditable();
}

std::string TextField::stringValue() const { return editing_ ? editText_ : Control::stringValue(); }

void TextField::setObjectValue(const PropertyValue& value) {
  showsMarker_ = value.marker().has_value();
  Control::setObjectValue(value);
  if (editing_) {
    // A value set from outside during an edit replaces the text being edited.
    editText_ = Control::stringValue();
    allSelected_ = false;
  }
}

std::string TextField::displayedText() const {
  const std::string text = stringValue();
  return secure_ ? bullets(characterCount(text)) : text;
}

bool TextField::becomeFirstResponder() {
  if (!isSelectable()) return false;
  editing_ = isEditable() && isEnabled();
  changedInEdit_ = false;
  allSelected_ = false;
  if (editing_) editText_ = Control::stringValue();
  return true;
}

void TextField::mouseDown(const MouseEvent&) {
  if (!editing_ && window() && window()->firstResponder() == this) becomeFirstResponder();
}

bool TextField::resignFirstResponder() { return endEditing(TextMovement::Other); }

bool TextField::applyEdit(std::string candidate) {
  lastError_.clear();
  if (const auto& f = formatter()) {
    std::optional<std::string> replacement;
    std::string error;
    if (!f->isPartialStringValid(candidate, replacement, error)) {
      if (!replacement) {
        lastError_ = error.empty() ? "refused by the formatter" : error;
        return false;
      }
      lastError_ = error;
      candidate = *replacement;
    }
  }
  allSelected_ = false;
  if (candidate == editText_) return lastError_.empty();
  editText_ = std::move(candidate);
  if (!changedInEdit_) {
    changedInEdit_ = true;
    if (ObjectController* controller = boundController()) controller->objectDidBeginEditing(*this);
    if (delegate_) delegate_->controlTextDidBeginEditing(*this);
  }
  setNeedsDisplay();
  if (delegate_) delegate_->controlTextDidChange(*this);
  return true;
}

bool TextField::insertText(const std::string& text) {
  if (!editing_) return false;
  return applyEdit(allSelected_ ? text : editText_ + text);
}

bool TextField::deleteBackward() {
  if (!editing_) return false;
  std::string candidate = editText_;
  if (allSelected_)
    candidate.clear();
  else if (candidate.empty())
    return false;
  else
    dropLastCharacter(candidate);
  return applyEdit(std::move(candidate));
}

bool TextField::endEditing(TextMovement movement) {
  if (!editing_) return true;
  lastError_.clear();
  PropertyValue value(editText_);
  if (const auto& f = formatter()) {
    std::string error;
    if (!f->objectValueForString(editText_, value, error)) {
      lastError_ = error.empty() ? "the text is not valid" : error;
      return false;
    }
  }
  if (delegate_ && changedInEdit_ && !delegate_->controlTextShouldEndEditing(*this)) {
    lastError_ = "the delegate keeps the edit going";
    return false;
  }
  std::string error;
  if (!pushBoundValue("value", value, &error)) {
    lastError_ = error.empty() ? "refused by the bound value" : error;
    return false;
  }
  editing_ = false;
  Control::setObjectValue(value);
  if (ObjectController* controller = boundController()) controller->objectDidEndEditing(*this);
  const bool changed = changedInEdit_;
  changedInEdit_ = false;
  if (delegate_ && changed) delegate_->controlTextDidEndEditing(*this, movement);
  if (movement == TextMovement::Return || (sendsActionOnEndEditing_ && changed)) sendAction();
  // Focus stays with the field; a later edit starts from the committed text.
  if (window() && window()->firstResponder() == this && movement == TextMovement::Return) {
    editing_ = isEditable() && isEnabled();
    editText_ = Control::stringValue();
  }
  return true;
}

void TextField::abortEditing() {
  if (ObjectController* controller = boundController()) controller->objectDidEndEditing(*this);
  editing_ = false;
  changedInEdit_ = false;
  editText_.clear();
}

void TextField::sizeToFit() {
  const ControlMetrics metrics =
      metricsFor(bezeled_ ? ControlKind::TextField : ControlKind::Label, controlSize());
  const std::string text = displayedText();
  if (wraps_) {
    // A wrapping label keeps its width and takes the height of its lines.
    const double height = wrappedTextHeight(text, font(), frame().width() - metrics.horizontalPadding);
    setFrameSize({frame().width(), std::ceil(height)});
    return;
  }
  const Size size = measureText(text, font());
  setFrameSize({std::ceil(size.width + metrics.horizontalPadding),
                bezeled_ ? metrics.height : std::ceil(size.height)});
}

void TextField::draw(Canvas& canvas, const Rect&) {
  const Rect b = bounds();
  if (drawsBackground_ || bezeled_) {
    canvas.setFillColor(backgroundColor_);
    canvas.fillRect(b);
  }
  if (bezeled_) {
    canvas.setStrokeColor(window() && window()->firstResponder() == this ? Color{0.3, 0.5, 0.9, 1}
                                                                         : Color{0.62, 0.62, 0.62, 1});
    canvas.setLineWidth(1);
    canvas.strokeRect(insetBy(b, 0.5, 0.5));
  }
  const double inset = bezeled_ ? 4 : 2;
  std::string text = displayedText();
  Color color = isEnabled() ? textColor_ : Color{0.55, 0.55, 0.55, 1};
  if (text.empty() && !placeholder_.empty()) {
    text = placeholder_;
    color = {0.6, 0.6, 0.6, 1};
  }
  const TextStyle style{font(), color, false, alignment(), wraps_};
  const double lineHeight = measureText("Xg", font()).height;
  const Rect box = wraps_ ? insetBy(b, inset, 0)
                          : Rect{inset, b.midY() - lineHeight / 2, b.width() - 2 * inset, lineHeight};
  canvas.drawText(text, box, style);
}

std::optional<Cursor> TextField::cursorAt(Point local) const {
  if (auto own = View::cursorAt(local)) return own;
  if (isSelectable() && isEnabled()) return Cursor::IBeam;
  return std::nullopt;
}

std::string TextField::dumpDetails() const {
  std::string details = "text=\"" + displayedText() + "\"";
  if (!editable_) details += " label";
  if (editing_) details += " editing";
  return details;
}

namespace {

// A text field's cell shows the field's text as its title.
class TextFieldCell : public ControlCell {
 public:
  using ControlCell::ControlCell;
  std::string className() const override { return "TextFieldCell"; }
  std::string title() const override { return control() ? control()->stringValue() : std::string(); }
  void setTitle(std::string title) override {
    if (control()) control()->setStringValue(std::move(title));
  }
};

}  // namespace

std::shared_ptr<ControlCell> TextField::makeCell() { return std::make_shared<TextFieldCell>(*this); }

}  // namespace orvel::ui
