/*
 * Runs a text control that keeps its committed value apart from the edit in progress: while
 * editing_ is set, editText_ and selection_ hold the working text, and endEditing() turns it into
 * the value. becomeFirstResponder() has to open an edit before typing, deleting, cutting or
 * pasting has an effect. Those changes meet in replaceCharacters(), which asks the formatter,
 * moves the insertion point and tells the bound controller and the delegate. Selections count
 * characters while the string is cut at byte offsets, so edits convert between the two. Measuring
 * and drawing start from displayedText(), which masks secure text.
 */
#include "orvel/ui/text_field.h"

#include <algorithm>
#include <cmath>

#include "orvel/text.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/cell.h"
#include "orvel/ui/clipboard.h"
#include "orvel/ui/window.h"

namespace orvel::ui {

namespace {

std::string bullets(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "\u2022";
  return out;
}

// Text from the clipboard for a one-line field: up to its first line break.
std::string_view firstLine(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

}  // namespace

TextField::TextField(Rect frame, std::string text) : Control(frame) {
  value_ = PropertyValue(std::move(text));
  defineProperty(
      "editable", [this] { return PropertyValue(editable_); },
      [this](const PropertyValue& v) { editable_ = v.toBool(); });
  defineProperty(
      "textColor", [this] { return PropertyValue(textColor_); },
      [this](const PropertyValue& v) {
        // A value that holds no color resets the text to black instead of keeping the previous
        // color.
        if (const Color* c = v.color())
          textColor_ = *c;
        else
          textColor_ = Color::black();
      });
}

// A label can't be selected, so becomeFirstResponder() turns it away and no edit starts. Without a
// bezel it is also measured with the label metrics.
std::shared_ptr<TextField> TextField::label(Rect frame, std::string text) {
  auto field = std::make_shared<TextField>(frame, std::move(text));
  field->setEditable(false);
  field->setSelectable(false);
  field->setBezeled(false);
  field->setDrawsBackground(false);
  return field;
}

// Null both when "value" is unbound and when it is bound to something other than an
// ObjectController; callers then apply no controller rules.
ObjectController* TextField::boundController() const {
  const BindingInfo* info = bindingInfo("value");
  return info ? dynamic_cast<ObjectController*>(info->source) : nullptr;
}

// editable_ is only the field's own setting: a marker on show or a bound controller that isn't
// editable overrules it.
bool TextField::isEditable() const {
  if (!editable_ || showsMarker_) return false;
  const ObjectController* controller = boundController();
  return !controller || controller->isEditable();
}

// During an edit this is the uncommitted text; Control::stringValue() still gives the committed
// one.
std::string TextField::stringValue() const { return editing_ ? editText_ : Control::stringValue(); }

void TextField::setObjectValue(const PropertyValue& value) {
  showsMarker_ = value.marker().has_value();
  Control::setObjectValue(value);
  if (!editing_) return;
  // Bound values come back on every keystroke: the same text leaves the edit alone, another one
  // replaces it but keeps the person's insertion point or selection where it still fits. An
  // insertion point at the end (as focusing leaves it) stays at the end, a whole selection whole.
  std::string text = Control::stringValue();
  if (text == editText_) return;
  // Counted before editText_ is replaced, since both tests below compare the selection with the
  // old text. In an empty field the insertion point counts as being at the end, so it lands after
  // a text that arrives.
  const std::size_t before = characterCount(editText_);
  const bool atEnd = selection_.length == 0 && selection_.location >= before;
  const bool whole = before > 0 && selection_.location == 0 && selection_.length >= before;
  editText_ = std::move(text);
  const std::size_t count = characterCount(editText_);
  if (atEnd) {
    selection_ = {count, 0};
  } else if (whole) {
    selection_ = {0, count};
  } else {
    // The location is clamped first, so the subtraction can't wrap. With {3, 4} selected in eight
    // characters and a new text of five, the selection becomes {3, 2}.
    const std::size_t location = std::min(selection_.location, count);
    selection_ = {location, std::min(selection_.length, count - location)};
  }
  setNeedsDisplay();
}

std::string TextField::displayedText() const {
  const std::string text = stringValue();
  return secure_ ? bullets(characterCount(text)) : text;
}

// A selectable field that can't be edited still accepts focus, but opens no edit, so the editing
// methods and the clipboard actions refuse to work on it.
bool TextField::becomeFirstResponder() {
  if (!isSelectable()) return false;
  editing_ = isEditable() && isEnabled();
  changedInEdit_ = false;
  if (editing_) editText_ = Control::stringValue();
  selection_ = {characterCount(editText_), 0};
  return true;
}

// abortEditing() closes the edit without moving focus, so the field can be first responder with no
// edit open. A click then starts one.
void TextField::mouseDown(const MouseEvent&) {
  if (!editing_ && window() && window()->firstResponder() == this) becomeFirstResponder();
}

// When endEditing() refuses, its false is passed on, so the field asks to keep the focus and the
// edit stays open.
bool TextField::resignFirstResponder() { return endEditing(TextMovement::Other); }

// Out-of-range input is cut to the text rather than refused: {4, 10} in six characters becomes {4,
// 2}.
void TextField::setSelectedRange(TextRange range) {
  if (!editing_) return;
  const std::size_t count = characterCount(editText_);
  range.location = std::min(range.location, count);
  range.length = std::min(range.length, count - range.location);
  if (range == selection_) return;
  selection_ = range;
  setNeedsDisplay();
}

// Returns false with the text unchanged when no edit is open or the formatter refuses. A text the
// formatter corrected is taken, and lastError_ then still holds its message although the result
// can be true.
bool TextField::replaceCharacters(TextRange range, const std::string& text) {
  if (!editing_) return false;
  lastError_.clear();
  const std::size_t count = characterCount(editText_);
  range.location = std::min(range.location, count);
  range.length = std::min(range.length, count - range.location);
  const std::size_t from = orvel::text::characterOffset(editText_, range.location);
  // The length is converted over the rest of the string, as characters differ in bytes. In UTF-8
  // "aéb" the range {1, 1} gives from = 1 and to = 3.
  const std::size_t to =
      from + orvel::text::characterOffset(std::string_view(editText_).substr(from), range.length);
  // This view points into editText_, so it must be counted before editText_ is assigned below.
  const std::string_view after = std::string_view(editText_).substr(to);
  std::string candidate = editText_.substr(0, from) + text + std::string(after);
  if (const auto& f = formatter()) {
    std::optional<std::string> replacement;
    std::string error;
    // An invalid text without a replacement ends here, before the selection or the text is
    // touched; one with a replacement goes on as the new candidate.
    if (!f->isPartialStringValid(candidate, replacement, error)) {
      if (!replacement) {
        lastError_ = error.empty() ? "refused by the formatter" : error;
        return false;
      }
      lastError_ = error;
      candidate = *replacement;
    }
  }
  // The insertion point keeps the text that followed the edit after it, also where the formatter
  // cleaned the text.
  const std::size_t length = characterCount(candidate);
  const std::size_t following = characterCount(after);
  // Typing "x" between "ab" and "cd" gives length 5 and following 2, so the insertion point goes
  // to 3. If the formatter left no more than what followed, it goes to 0.
  selection_ = {length > following ? length - following : 0, 0};
  setNeedsDisplay();
  // An edit that changes nothing sends no notifications. It fails if the formatter had a
  // complaint, for example when it cleaned away the typed character.
  if (candidate == editText_) return lastError_.empty();
  editText_ = std::move(candidate);
  // Only the first real change announces the edit. The flag is set before the calls, so a change
  // made from inside them doesn't announce it again.
  if (!changedInEdit_) {
    changedInEdit_ = true;
    if (ObjectController* controller = boundController()) controller->objectDidBeginEditing(*this);
    if (delegate_) delegate_->controlTextDidBeginEditing(*this);
  }
  if (delegate_) delegate_->controlTextDidChange(*this);
  return true;
}

bool TextField::insertText(const std::string& text) { return replaceCharacters(selection_, text); }

bool TextField::deleteBackward() {
  if (!editing_) return false;
  if (selection_.length > 0) return replaceCharacters(selection_, {});
  // At the start there is nothing to delete, and location - 1 would wrap around to a huge value.
  if (selection_.location == 0) return false;
  return replaceCharacters({selection_.location - 1, 1}, {});
}

bool TextField::deleteForward() {
  if (!editing_) return false;
  if (selection_.length > 0) return replaceCharacters(selection_, {});
  // Without this check replaceCharacters() would clamp the range to nothing and could report
  // success for a deletion that did nothing.
  if (selection_.location >= characterCount(editText_)) return false;
  return replaceCharacters({selection_.location, 1}, {});
}

bool TextField::paste(std::string_view text) {
  if (!editing_) return false;
  std::string_view line = firstLine(text);
  // A maximum of 0 means no limit. With a maximum of 10 and eight characters of which three are
  // selected, five stay and five more fit.
  if (maximumLength_ > 0) {
    // What fits beside the text that stays, cut between characters.
    const std::size_t staying = characterCount(editText_) - selection_.length;
    const std::size_t room = maximumLength_ > staying ? maximumLength_ - staying : 0;
    line = line.substr(0, orvel::text::characterOffset(line, room));
  }
  return replaceCharacters(selection_, std::string(line));
}

bool TextField::copy() {
  // This check also rules out secure text and an empty selection, so the clipboard isn't
  // overwritten with nothing.
  if (!canPerformResponderAction(kCopyAction)) return false;
  const std::size_t from = orvel::text::characterOffset(editText_, selection_.location);
  const std::size_t to =
      from + orvel::text::characterOffset(std::string_view(editText_).substr(from), selection_.length);
  Clipboard::general().setText(editText_.substr(from, to - from));
  return true;
}

bool TextField::cut() {
  if (!canPerformResponderAction(kCutAction)) return false;
  // The text leaves only when the edit is taken: a refused deletion keeps it and the clipboard.
  const std::size_t from = orvel::text::characterOffset(editText_, selection_.location);
  const std::size_t to =
      from + orvel::text::characterOffset(std::string_view(editText_).substr(from), selection_.length);
  // A copy, because replaceCharacters() rewrites both editText_ and selection_.
  const std::string taken = editText_.substr(from, to - from);
  if (!replaceCharacters(selection_, {})) return false;
  Clipboard::general().setText(taken);
  return true;
}

bool TextField::canPerformResponderAction(std::string_view action) const {
  if (!editing_) return false;
  const bool selected = selection_.length > 0;
  if (action == kCopyAction) return selected && !secure_;
  if (action == kCutAction) return selected && !secure_;
  // Asking the desktop's clipboard what it holds takes a round trip: an empty one pastes nothing.
  if (action == kPasteAction) return true;
  // Offered only while part of the text is unselected, so not in an empty field.
  if (action == kSelectAllAction) return selection_.length < characterCount(editText_);
  return false;
}

bool TextField::performResponderAction(std::string_view action) {
  if (!canPerformResponderAction(action)) return false;
  if (action == kCopyAction) return copy();
  if (action == kCutAction) return cut();
  if (action == kPasteAction) {
    const auto text = Clipboard::general().text();
    return text && paste(*text);
  }
  // Only select-all can get here: the check at the top has turned away unknown actions.
  selectAllText();
  return true;
}

// Commits in a fixed order: the formatter parses the text, the delegate may veto, then the bound
// value must accept. A refusal at any of these steps sets lastError_ and leaves the edit open.
// With no edit open there is nothing to refuse, so the result is true.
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
  // The delegate is asked only if the text changed, so merely passing through the field can't be
  // vetoed by it.
  if (delegate_ && changedInEdit_ && !delegate_->controlTextShouldEndEditing(*this)) {
    lastError_ = "the delegate keeps the edit going";
    return false;
  }
  std::string error;
  if (!pushBoundValue("value", value, &error)) {
    lastError_ = error.empty() ? "refused by the bound value" : error;
    return false;
  }
  // Cleared before the value is stored, so stringValue() gives the committed text to the callbacks
  // and the action below.
  editing_ = false;
  Control::setObjectValue(value);
  if (ObjectController* controller = boundController()) controller->objectDidEndEditing(*this);
  // Kept in a local because the flag has to be reset before the delegate and the action run; they
  // may begin another edit.
  const bool changed = changedInEdit_;
  changedInEdit_ = false;
  if (delegate_ && changed) delegate_->controlTextDidEndEditing(*this, movement);
  // Return sends the action even for an unchanged text; other ways of leaving need both the
  // setting and a change.
  if (movement == TextMovement::Return || (sendsActionOnEndEditing_ && changed)) sendAction();
  // Focus stays with the field; a later edit starts from the committed text.
  if (window() && window()->firstResponder() == this && movement == TextMovement::Return) {
    editing_ = isEditable() && isEnabled();
    editText_ = Control::stringValue();
    selection_ = {characterCount(editText_), 0};
  }
  return true;
}

// Drops the working text without asking the formatter or the delegate, and leaves the committed
// value in place. The controller is still told that editing ended.
void TextField::abortEditing() {
  if (ObjectController* controller = boundController()) controller->objectDidEndEditing(*this);
  editing_ = false;
  changedInEdit_ = false;
  editText_.clear();
  selection_ = {};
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
  // Rounded up so that a fraction of a unit doesn't cut the text. A bezeled field takes its height
  // from the metrics, whatever the text measures.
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
    // A stroke lies centered on its path, so half a unit inward keeps the one-unit line inside the
    // bounds.
    canvas.strokeRect(insetBy(b, 0.5, 0.5));
  }
  const double inset = bezeled_ ? 4 : 2;
  std::string text = displayedText();
  Color color = isEnabled() ? textColor_ : Color{0.55, 0.55, 0.55, 1};
  // The placeholder is only drawn: displayedText() stays empty, so sizeToFit() doesn't make room
  // for it.
  if (text.empty() && !placeholder_.empty()) {
    text = placeholder_;
    color = {0.6, 0.6, 0.6, 1};
  }
  const TextStyle style{font(), color, false, alignment(), wraps_};
  // Measured on a fixed sample rather than on the text, so the line doesn't shift as characters
  // change. In bounds 22 high from 0, a line height of 16 puts the box at y = 3.
  const double lineHeight = measureText("Xg", font()).height;
  const Rect box = wraps_ ? insetBy(b, inset, 0)
                          : Rect{inset, b.midY() - lineHeight / 2, b.width() - 2 * inset, lineHeight};
  canvas.drawText(text, box, style);
}

std::optional<Cursor> TextField::cursorAt(Point local) const {
  // Cursor rectangles set on the field win over the I-beam.
  if (auto own = View::cursorAt(local)) return own;
  if (isSelectable() && isEnabled()) return Cursor::IBeam;
  return std::nullopt;
}

std::string TextField::dumpDetails() const {
  std::string details = "text=\"" + displayedText() + "\"";
  // Tests the field's own flag, not isEditable(), so a controller that forbids editing doesn't
  // turn the field into a label here.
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
  Size cellSizeForBounds(const Rect& bounds) const override {
    // The cast holds because makeCell() creates these cells for a TextField. A cell without a
    // control has size zero.
    const auto* field = static_cast<const TextField*>(control());
    return field ? textSizeWithin(*field, bounds.width()) : Size{};
  }

 private:
  // As size-to-fit measures, within `width`: a wrapping field's width never exceeds it and its
  // height is that of its lines there.
  static Size textSizeWithin(const TextField& field, double width) {
    const ControlMetrics metrics =
        metricsFor(field.isBezeled() ? ControlKind::TextField : ControlKind::Label, field.controlSize());
    const std::string text = field.displayedText();
    const Size natural = measureText(text, field.font());
    if (!field.wraps())
      return {std::ceil(natural.width + metrics.horizontalPadding),
              field.isBezeled() ? metrics.height : std::ceil(natural.height)};
    const double room = std::max(0.0, width - metrics.horizontalPadding);
    const double lines = std::ceil(wrappedTextHeight(text, field.font(), room));
    // With a width of 120 and padding of 8 there is room for 112: a text 180 wide gives 120, one
    // 50 wide gives 58.
    return {std::min(natural.width, room) + metrics.horizontalPadding,
            field.isBezeled() ? std::max(lines, metrics.height) : lines};
  }
};

}  // namespace

std::shared_ptr<ControlCell> TextField::makeCell() { return std::make_shared<TextFieldCell>(*this); }

}  // namespace orvel::ui
