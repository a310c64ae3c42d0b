// The feed window's body.
#include "ui/QNFeedContentView.h"

#include "ui/QNConstants.h"

namespace qn {

void QNFeedContentView::awakeFromNib() {
    if (awakened_) return;
    awakened_ = true;
    // The member's present colour is passed as the fallback, so a missing or malformed key leaves
    // it unchanged.
    contentColor_ = QNConstantColor(resources_, "Feed.plist", "ContentColor", contentColor_);
    lineColorTop_ = QNConstantColor(resources_, "Feed.plist", "LineColorTop", lineColorTop_);
    lineColorBottom_ = QNConstantColor(resources_, "Feed.plist", "LineColorBottom", lineColorBottom_);
}

void QNFeedContentView::draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect& dirty) {
    View::draw(canvas, dirty);
    const orvel::ui::Rect f = frame();
    canvas.setFillColor(contentColor_);
    // The fill has to precede the lines, or it would cover them.
    canvas.fillRect(f);
    const double headerY = headerView_ ? headerView_->frame().y() : 0;
    // The two lines lie directly below the header: with its y at 300, the strokes run at 299.5 and
    // 298.5 and fill the rows 299 to 300 and 298 to 299.
    draw(canvas, {f.x(), headerY - 1}, {f.x() + f.width(), headerY - 1});
}

void QNFeedContentView::draw(orvel::ui::Canvas& canvas, orvel::ui::Point from, orvel::ui::Point to) const {
    canvas.save();
    canvas.setAntialiasing(false);
    // One pixel wide, through the middle of the pixel row whose lower edge is the line's y.
    canvas.setLineWidth(1);
    // Without the added 0.5 a stroke would straddle two pixel rows.
    const auto line = [&](double down, const orvel::ui::Color& color) {
        canvas.setStrokeColor(color);
        canvas.stroke(
            orvel::ui::Path().moveTo({from.x, from.y - down + 0.5}).lineTo({to.x, to.y - down + 0.5}));
    };
    line(0, lineColorTop_);
    line(1, lineColorBottom_);
    canvas.setAntialiasing(true);
    canvas.restore();
}

}  // namespace qn
