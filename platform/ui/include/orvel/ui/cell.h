// Cells: the light parts of matrices, forms and tables (a title or value, a state, a tag) that
// draw inside a frame their control gives them.
#pragma once

#include <memory>
#include <string>

#include "orvel/ui/canvas.h"
#include "orvel/ui/control.h"
#include "orvel/ui/object.h"

namespace orvel::ui {

class Menu;
enum class ButtonType;

enum class CellType { Null = 0, Text = 1, Image = 2 };

class Cell : public Object {
 public:
  explicit Cell(std::string title = {});
  std::string className() const override { return "Cell"; }

  CellType type() const { return type_; }
  void setType(CellType type) { type_ = type; }
  // Virtual, so that the cell of a button or text field reads and writes its control.
  virtual std::string title() const { return title_; }
  virtual void setTitle(std::string title) { changeMember("title", title_, std::move(title)); }
  const PropertyValue& objectValue() const { return value_; }
  void setObjectValue(PropertyValue value) { changeMember("value", value_, std::move(value)); }
  std::string stringValue() const { return value_.toString(); }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  int state() const { return state_; }
  void setState(int state) { changeMember("state", state_, state); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on) { changeMember("enabled", enabled_, on); }
  bool isEditable() const { return editable_; }
  void setEditable(bool on) { editable_ = on; }
  const std::string& toolTip() const { return toolTip_; }
  void setToolTip(std::string tip) { toolTip_ = std::move(tip); }
  Font font() const { return font_; }
  void setFont(Font font) { font_ = std::move(font); }
  // Where the text sits across the cell (a table's delegate centres a heading).
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment alignment) { alignment_ = alignment; }
  // How a title wider than the cell ends (a table's long titles end in "…").
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode) { lineBreakMode_ = mode; }
  const std::shared_ptr<Menu>& menu() const { return menu_; }
  void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }
  // 1 image only: no title is shown.
  virtual int imagePosition() const { return imagePosition_; }
  void setImagePosition(int position) { imagePosition_ = position; }
  // Check box and radio cells of a matrix.
  ButtonType buttonType() const;
  void setButtonType(ButtonType type);
  bool isButton() const { return isButton_; }
  // A check box or radio cell: its value is its state, shown as a mark.
  bool isChoiceButton() const;

  // The natural size of the cell's content in its font (title, or value for a value cell).
  virtual Size cellSize() const;
  // The size the content needs inside `bounds`: a wrapping text field's lines at the bounds' width.
  virtual Size cellSizeForBounds(const Rect& bounds) const {
    (void)bounds;
    return cellSize();
  }
  virtual void draw(Canvas& canvas, const Rect& frame) const;
  // The line the text is drawn in for a frame: one line of the font, centred in the frame's
  // height (taller than a frame too low for the font).
  Rect textRectForFrame(const Rect& frame) const;
  // What the dump says of the cell.
  virtual std::string dumpDetails() const;

  // The text the cell shows: its title, or for a value cell without one its value.
  std::string shownText() const;

 private:
  CellType type_ = CellType::Text;
  std::string title_;
  PropertyValue value_;
  int tag_ = 0;
  int state_ = 0;
  bool enabled_ = true;
  bool editable_ = false;
  std::string toolTip_;
  Font font_;
  TextAlignment alignment_ = TextAlignment::Left;
  LineBreakMode lineBreakMode_ = LineBreakMode::Clipping;
  std::shared_ptr<Menu> menu_;
  int imagePosition_ = 0;
  bool isButton_ = false;
  int buttonType_ = 0;
};

// The cell through which a control shows its text (a button's title, a field's text): it reads
// and writes its control while the control lives, and holds nothing afterwards. Its menu is its
// own (a button's pop-up menu).
class ControlCell : public Cell {
 public:
  explicit ControlCell(Control& control) : control_(&control) {}
  std::string className() const override { return "ControlCell"; }
  void detach() { control_ = nullptr; }

 protected:
  Control* control() const { return control_; }

 private:
  Control* control_;
};

// A cell of a form: a title on the left and an editable value on the right.
class FormCell : public Cell {
 public:
  explicit FormCell(std::string title = {}) : Cell(std::move(title)) { setEditable(true); }
  std::string className() const override { return "FormCell"; }
  double titleWidth() const;
  Size cellSize() const override;
  void draw(Canvas& canvas, const Rect& frame) const override;
  std::string dumpDetails() const override;
};

}  // namespace orvel::ui
