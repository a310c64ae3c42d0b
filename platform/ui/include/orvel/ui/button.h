// Buttons: push buttons, check boxes, radio buttons, toggles, image-only buttons and buttons
// their owner draws.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "orvel/ui/canvas.h"
#include "orvel/ui/control.h"
#include "orvel/ui/image.h"

namespace orvel::ui {

enum class ButtonType { MomentaryPush, Toggle, CheckBox, Radio };
enum ButtonState : int { OffState = 0, OnState = 1, MixedState = -1 };
// Where a button's image goes relative to its title.
enum class ImagePosition {
  NoImage = 0,
  ImageOnly = 1,
  ImageLeft = 2,
  ImageRight = 3,
  ImageAbove = 4,
  ImageBelow = 5
};

class Button : public Control {
 public:
  explicit Button(Rect frame = {}, std::string title = {}, ButtonType type = ButtonType::MomentaryPush);
  std::string className() const override { return "Button"; }

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { changeMember("title", title_, std::move(title)); }
  ButtonType buttonType() const { return type_; }
  void setButtonType(ButtonType type) { type_ = type; }
  int state() const { return state_; }
  void setState(int state);
  bool allowsMixedState() const { return allowsMixed_; }
  void setAllowsMixedState(bool on) { allowsMixed_ = on; }
  // "\r" Return, "\x1b" Escape, "" none.
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::string key) { changeMember("keyEquivalent", keyEquivalent_, std::move(key)); }
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
  ImagePosition imagePosition() const { return imagePosition_; }
  void setImagePosition(ImagePosition position) { imagePosition_ = position; }
  bool isBordered() const { return bordered_; }
  void setBordered(bool on) { bordered_ = on; }
  // A button drawn by its owner: this replaces the standard look.
  void setDrawing(std::function<void(Canvas&, const Rect& bounds, const Button&)> draw) {
    ownerDraw_ = std::move(draw);
  }

  PropertyValue objectValue() const override { return PropertyValue(state_); }
  void setObjectValue(const PropertyValue& value) override {
    setState(static_cast<int>(value.toInt().value_or(0)));
  }
  std::string stringValue() const override { return std::to_string(state_); }

  // A click: a check box or toggle changes state (on, off; mixed first when allowed), a radio
  // button turns on and its siblings off; then the action. Disabled buttons do nothing.
  void performClick();
  // Width to fit the title (and image) in this button's font, natural height; origin kept.
  void sizeToFit() override;
  void draw(Canvas& canvas, const Rect& dirty) override;
  void mouseUp(const MouseEvent& event) override;
  // Tab reaches every enabled button; Space then presses it. A click leaves the focus where it was.
  bool acceptsFirstResponder() const override { return isEnabled(); }
  void keyDown(const KeyEvent& event) override;
  std::string dumpDetails() const override;
  std::string visibleTitle() const override {
    return imagePosition_ == ImagePosition::ImageOnly ? "" : title_;
  }

 protected:
  std::shared_ptr<ControlCell> makeCell() override;

 private:
  ControlKind kind() const;

  std::string title_;
  ButtonType type_;
  int state_ = OffState;
  bool allowsMixed_ = false;
  std::string keyEquivalent_;
  std::shared_ptr<Image> image_;
  ImagePosition imagePosition_ = ImagePosition::NoImage;
  bool bordered_ = true;
  std::function<void(Canvas&, const Rect&, const Button&)> ownerDraw_;
};

}  // namespace orvel::ui
