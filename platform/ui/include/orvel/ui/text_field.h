// Text fields and labels. An editable field edits through its own field editor: every
// keystroke, paste and deletion passes the formatter, and the delegate hears of each change and
// of the end of the edit. Edits happen at the insertion point or replace the selection.
#pragma once

#include <string>
#include <string_view>

#include "orvel/text.h"
#include "orvel/ui/control.h"
#include "orvel/ui/controllers.h"
#include "orvel/ui/property_value.h"

namespace orvel::ui {

class TextField;

// Fields count characters (code points) as the base does.
using text::characterCount;

// A stretch of text counted in characters (code points): where it starts and how many it holds.
// An empty one is an insertion point.
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  std::size_t end() const { return location + length; }
  bool operator==(const TextRange&) const = default;
};

// The edit-menu actions a focused field takes (View::performResponderAction).
inline constexpr std::string_view kCutAction = "cut:";
inline constexpr std::string_view kCopyAction = "copy:";
inline constexpr std::string_view kPasteAction = "paste:";
inline constexpr std::string_view kSelectAllAction = "selectAll:";

// How an edit ended.
enum class TextMovement { Other, Return, Tab, Backtab, Cancel };

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual void controlTextDidBeginEditing(TextField&) {}
  virtual void controlTextDidChange(TextField&) {}
  // False keeps the edit going.
  virtual bool controlTextShouldEndEditing(TextField&) { return true; }
  virtual void controlTextDidEndEditing(TextField&, TextMovement) {}
};

class TextField : public Control, public Editor {
 public:
  explicit TextField(Rect frame = {}, std::string text = {});
  // A label: not editable, no bezel, no background.
  static std::shared_ptr<TextField> label(Rect frame, std::string text);
  std::string className() const override { return secure_ ? "SecureTextField" : "TextField"; }

  // Also false while the value is bound through a controller that takes no edits, or shows
  // a selection marker.
  bool isEditable() const;
  void setEditable(bool on) { changeMember("editable", editable_, on); }
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool on) { selectable_ = on; }
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool on) { bezeled_ = on; }
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool on) { drawsBackground_ = on; }
  // Shows every character as a bullet; the dump does as well.
  bool isSecure() const { return secure_; }
  void setSecure(bool on) { secure_ = on; }
  // The most characters the field holds (0: no limit); a longer paste is cut to fit.
  std::size_t maximumLength() const { return maximumLength_; }
  void setMaximumLength(std::size_t characters) { maximumLength_ = characters; }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string text) { placeholder_ = std::move(text); }
  Color textColor() const { return textColor_; }
  void setTextColor(Color color) { changeMember("textColor", textColor_, color); }
  Color backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(Color color) { backgroundColor_ = color; }
  // A wrapping label breaks its text into lines at its width; size-to-fit then sets its height.
  bool wraps() const { return wraps_; }
  void setWraps(bool on) { wraps_ = on; }
  bool sendsActionOnEndEditing() const { return sendsActionOnEndEditing_; }
  void setSendsActionOnEndEditing(bool on) { sendsActionOnEndEditing_ = on; }
  TextFieldDelegate* delegate() const { return delegate_; }
  void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

  // While editing, the text being edited.
  std::string stringValue() const override;
  void setObjectValue(const PropertyValue& value) override;
  // The text as shown: bullets for a secure field.
  std::string displayedText() const;

  // Editing, as the keyboard does it (the driver's way in). A click puts the insertion point at
  // the end; after focus by Tab the whole text is selected.
  bool isEditing() const { return editing_; }
  // The selection (an insertion point when empty) in the text being edited.
  TextRange selectedRange() const { return selection_; }
  // Kept within the text; ignored while not editing.
  void setSelectedRange(TextRange range);
  void selectAllText() { setSelectedRange({0, characterCount(editText_)}); }
  // The one edit every other is made of: the characters of `range` become `text`, and the
  // insertion point follows it. The formatter judges the whole resulting text; false when it
  // refused (text and selection stay as they were).
  bool replaceCharacters(TextRange range, const std::string& text);
  // A keystroke: replaces the selection.
  bool insertText(const std::string& text);
  // Backspace and Delete: the selection, else the character before or after the insertion point.
  bool deleteBackward();
  bool deleteForward();
  // Text from the clipboard: its first line, cut to the field's maximum length, replaces the
  // selection.
  bool paste(std::string_view text);
  // The selection's text goes to the clipboard (never from a secure field); cut also deletes it.
  bool copy();
  bool cut();
  bool canPerformResponderAction(std::string_view action) const override;
  bool performResponderAction(std::string_view action) override;
  // Ends the edit: the formatter reads the text, the delegate may object, the value goes to the
  // binding (whose validation may refuse it). False keeps the edit going.
  bool endEditing(TextMovement movement = TextMovement::Other);
  // Drops the edit: the value shows again.
  void abortEditing();
  // The same, for the controller the value is bound through.
  bool commitEditing() override { return endEditing(TextMovement::Other); }
  void discardEditing() override { abortEditing(); }
  // The reason of the last refused edit or commit.
  const std::string& lastError() const { return lastError_; }

  bool acceptsFirstResponder() const override { return isEnabled() && isSelectable(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  // A click into a focused field that is not editing (its edit ended) starts a new edit.
  void mouseDown(const MouseEvent& event) override;

  void sizeToFit() override;
  void draw(Canvas& canvas, const Rect& dirty) override;
  std::optional<Cursor> cursorAt(Point local) const override;
  std::string dumpDetails() const override;
  std::string visibleTitle() const override { return editable_ ? placeholder_ : stringValue(); }

 protected:
  std::shared_ptr<ControlCell> makeCell() override;

 private:
  ObjectController* boundController() const;
  bool showsMarker_ = false;

  bool editable_ = true;
  bool selectable_ = true;
  bool bezeled_ = true;
  bool drawsBackground_ = true;
  bool secure_ = false;
  bool wraps_ = false;
  bool sendsActionOnEndEditing_ = false;
  std::string placeholder_;
  Color textColor_ = Color::black();
  Color backgroundColor_ = Color::white();
  TextFieldDelegate* delegate_ = nullptr;
  bool editing_ = false;
  bool changedInEdit_ = false;
  TextRange selection_;
  std::size_t maximumLength_ = 0;
  std::string editText_;
  std::string lastError_;
};

}  // namespace orvel::ui
