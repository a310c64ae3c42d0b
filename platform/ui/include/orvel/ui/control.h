// Controls: views with a value, an enabled state, a formatter and an action sent to a target.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "orvel/ui/control_metrics.h"
#include "orvel/ui/view.h"

namespace orvel::ui {

class Cell;
class ControlCell;

// Turns a control's value into text and back, and checks every edit as it is made.
class Formatter {
 public:
  virtual ~Formatter() = default;
  virtual std::string stringForObjectValue(const PropertyValue& value) const { return value.toString(); }
  // The value of a finished text; false with a reason refuses the text.
  virtual bool objectValueForString(const std::string& text, PropertyValue& value, std::string& error) const {
    (void)error;
    value = PropertyValue(text);
    return true;
  }
  // Runs on every keystroke, paste and deletion with the text as it would become. False
  // refuses the edit; a refusal that sets `replacement` shows that cleaned text instead.
  virtual bool isPartialStringValid(const std::string& partial, std::optional<std::string>& replacement,
                                    std::string& error) const {
    (void)partial, (void)replacement, (void)error;
    return true;
  }
};

// What a control's action does; the sender is the control (or menu item, cell ...).
using Action = std::function<void(Object& sender)>;

class Control : public View {
 public:
  explicit Control(Rect frame = {});
  ~Control() override;
  std::string className() const override { return "Control"; }

  // The cell the control shows its text through; null for kinds without one (buttons and text
  // fields have one). The same cell every time.
  std::shared_ptr<Cell> cell();

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { changeMember("enabled", enabled_, enabled); }
  // The value; the text is the formatter's form of it.
  virtual PropertyValue objectValue() const { return value_; }
  virtual void setObjectValue(const PropertyValue& value);
  virtual std::string stringValue() const;
  void setStringValue(std::string text) { setObjectValue(PropertyValue(std::move(text))); }
  std::int64_t intValue() const;
  double doubleValue() const;
  const std::shared_ptr<Formatter>& formatter() const { return formatter_; }
  void setFormatter(std::shared_ptr<Formatter> formatter) { formatter_ = std::move(formatter); }
  Font font() const { return font_.value_or(systemFont(controlSize_)); }
  void setFont(Font font) { font_ = std::move(font); }
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment alignment) { alignment_ = alignment; }
  ControlSize controlSize() const { return controlSize_; }
  void setControlSize(ControlSize size) { controlSize_ = size; }

  void setAction(Action action) { action_ = std::move(action); }
  bool hasAction() const { return static_cast<bool>(action_); }
  // Sends the action through the application's dispatch: an exception is reported, not thrown.
  void sendAction();

 protected:
  virtual std::shared_ptr<ControlCell> makeCell() { return nullptr; }
  PropertyValue value_;

 private:
  bool enabled_ = true;
  std::shared_ptr<Formatter> formatter_;
  std::optional<Font> font_;
  TextAlignment alignment_ = TextAlignment::Left;
  ControlSize controlSize_ = ControlSize::Regular;
  Action action_;
  std::shared_ptr<ControlCell> cell_;
};

}  // namespace orvel::ui
