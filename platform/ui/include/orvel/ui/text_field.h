// Text fields and labels. An editable field edits through its own field editor: every
// keystroke, paste and deletion passes the formatter, and the delegate hears of each change and
// of the end of the edit.
#pragma once

#include <string>

#include "orvel/ui/control.h"
#include "orvel/ui/controllers.h"
#include "orvel/ui/property_value.h"

namespace orvel::ui {

class TextField;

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

  // Editing, as the keyboard does it (the driver's way in). The insertion point is at the end;
  // after focus by Tab the whole text is selected and the first edit replaces it.
  bool isEditing() const { return editing_; }
  // A keystroke or a paste: false when the formatter refused it (the text stays).
  bool insertText(const std::string& text);
  // Backspace: the selection, or the last character.
  bool deleteBackward();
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
  void selectAllText() { allSelected_ = true; }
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
  bool applyEdit(std::string candidate);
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
  bool allSelected_ = false;
  std::string editText_;
  std::string lastError_;
};

// The number of characters (code points) of UTF-8 text.
std::size_t characterCount(std::string_view utf8);

}  // namespace orvel::ui
