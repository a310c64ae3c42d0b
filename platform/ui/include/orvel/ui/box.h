// Boxes: a titled, bordered group with a content view, or a separator line.
#pragma once

#include <memory>
#include <string>

#include "orvel/ui/text_metrics.h"
#include "orvel/ui/view.h"

namespace orvel::ui {

enum class BoxType { Primary = 0, Secondary = 1, Separator = 2, OldStyle = 3, Custom = 4 };
enum class BorderType { None = 0, Line = 1, Bezel = 2, Groove = 3 };
enum class TitlePosition {
  NoTitle = 0,
  AboveTop = 1,
  AtTop = 2,
  BelowTop = 3,
  AboveBottom = 4,
  AtBottom = 5,
  BelowBottom = 6
};

class Box : public View {
 public:
  explicit Box(Rect frame = {});
  std::string className() const override { return "Box"; }

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { changeMember("title", title_, std::move(title)); }
  Font titleFont() const { return titleFont_; }
  void setTitleFont(Font font) { titleFont_ = std::move(font); }
  // Subclasses may keep their look fixed by not taking these.
  virtual void setBoxType(BoxType type) { boxType_ = type; }
  BoxType boxType() const { return boxType_; }
  virtual void setBorderType(BorderType type) { borderType_ = type; }
  BorderType borderType() const { return borderType_; }
  virtual void setTitlePosition(TitlePosition position) { titlePosition_ = position; }
  TitlePosition titlePosition() const { return titlePosition_; }
  // Where the title is drawn, in the box's coordinates; its x is the title's inset.
  Rect titleRect() const;

  // Views placed in a box go into its content view, inside the border.
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  void setContentView(std::shared_ptr<View> view);
  Size contentViewMargins() const { return margins_; }
  void setContentViewMargins(Size margins);
  // The content area for the present frame.
  Rect contentRect() const;

  void setFrame(const Rect& frame) override;
  // Holds the content's subviews with the margins, and at least the title.
  void sizeToFit() override;
  void draw(Canvas& canvas, const Rect& dirty) override;
  std::string dumpDetails() const override;
  std::string visibleTitle() const override { return titlePosition_ == TitlePosition::NoTitle ? "" : title_; }

 private:
  void placeContent();

  std::string title_;
  Font titleFont_{"Sans 8"};
  BoxType boxType_ = BoxType::Primary;
  BorderType borderType_ = BorderType::Line;
  TitlePosition titlePosition_ = TitlePosition::AtTop;
  std::shared_ptr<View> contentView_;
  Size margins_{5, 5};
};

}  // namespace orvel::ui
