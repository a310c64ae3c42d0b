/*
 * Draws a titled frame, or a plain separator line, around one content view. The bounds, the
 * margins and the title's height decide contentRect, and placeContent applies it after a new
 * frame, new margins or a new content view. sizeToFit goes the other way, from the extent of the
 * content's subviews to a frame that leaves them that room.
 */
#include "orvel/ui/box.h"

#include <algorithm>
#include <cmath>

#include "orvel/ui/canvas.h"
#include "orvel/ui/control_metrics.h"

namespace orvel::ui {

Box::Box(Rect frame) : View(frame) {
  defineProperty(
      "title", [this] { return PropertyValue(title_); },
      [this](const PropertyValue& v) { title_ = v.toString(); });
  setContentView(std::make_shared<View>());
}

Rect Box::titleRect() const {
  if (titlePosition_ == TitlePosition::NoTitle || boxType_ == BoxType::Separator) return {};
  const Size text = measureText(title_, titleFont_);
  const double inset = metricsFor(ControlKind::BoxTitle).horizontalPadding / 2;
  // y counts up here, so this places the title against the top edge.
  return {inset, bounds().height() - text.height, text.width, text.height};
}

Rect Box::contentRect() const {
  const Rect b = bounds();
  if (boxType_ == BoxType::Separator) return {};
  // In a box 100 high with a margin of 8 and a title 16 high, top is 24 and the content gets 100 -
  // 24 - 8 = 68. Boxes too small give 0, not a negative size.
  const double top =
      titlePosition_ == TitlePosition::NoTitle ? margins_.height : titleRect().height() + margins_.height;
  return {margins_.width, margins_.height, std::max(0.0, b.width() - 2 * margins_.width),
          std::max(0.0, b.height() - top - margins_.height)};
}

void Box::placeContent() {
  if (!contentView_) return;
  contentView_->setFrame(contentRect());
}

void Box::setContentView(std::shared_ptr<View> view) {
  if (contentView_) contentView_->removeFromSuperview();
  contentView_ = std::move(view);
  if (!contentView_) return;
  addSubview(contentView_);
  placeContent();
}

void Box::setContentViewMargins(Size margins) {
  margins_ = margins;
  placeContent();
}

void Box::setFrame(const Rect& frame) {
  View::setFrame(frame);
  placeContent();  // the content's own subviews follow by their masks
}

void Box::sizeToFit() {
  if (boxType_ == BoxType::Separator) return;
  Rect used;
  if (contentView_) {
    for (const auto& v : contentView_->subviews()) used = unionOf(used, v->frame());
  }
  const double titleHeight = titlePosition_ == TitlePosition::NoTitle ? 0 : titleRect().height();
  // Reverses contentRect: subviews reaching 100 by 40, with margins 10 by 8 and a title 16 high,
  // give 120 by 72.
  double width = used.maxX() + 2 * margins_.width;
  if (titlePosition_ != TitlePosition::NoTitle)
    width = std::max(width, titleRect().width() + 2 * titleRect().x());
  const double height = used.maxY() + 2 * margins_.height + titleHeight;
  setFrameSize({std::ceil(width), std::ceil(height)});
}

void Box::draw(Canvas& canvas, const Rect&) {
  const Rect b = bounds();
  canvas.setStrokeColor({0.7, 0.7, 0.7, 1});
  canvas.setLineWidth(1);
  if (boxType_ == BoxType::Separator) {
    // A line along the longer side, through the middle.
    if (b.width() >= b.height())
      canvas.stroke(Path().moveTo({0, b.midY()}).lineTo({b.width(), b.midY()}));
    else
      canvas.stroke(Path().moveTo({b.midX(), 0}).lineTo({b.midX(), b.height()}));
    return;
  }
  const Rect title = titleRect();
  if (borderType_ != BorderType::None) {
    // The top border passes behind the middle of the title. The half units keep the 1-wide stroke
    // within whole units.
    const double top = title.isEmpty() ? b.height() - 0.5 : title.midY();
    const Rect border{0.5, 0.5, b.width() - 1, top - 0.5};
    canvas.setFillColor({0, 0, 0, 0.03});
    canvas.fill(Path().roundedRect(border, 4));
    canvas.stroke(Path().roundedRect(border, 4));
  }
  if (!title.isEmpty()) {
    // Painted after the border, to cover the line behind the title.
    canvas.setFillColor({0.93, 0.93, 0.93, 1});
    canvas.fillRect({title.x() - 2, title.y(), title.width() + 4, title.height()});
    canvas.drawText(title_, title, TextStyle{titleFont_, Color::black(), false, TextAlignment::Left, false});
  }
}

std::string Box::dumpDetails() const {
  if (boxType_ == BoxType::Separator) return "separator";
  return titlePosition_ == TitlePosition::NoTitle ? std::string() : "title=\"" + title_ + "\"";
}

}  // namespace orvel::ui
