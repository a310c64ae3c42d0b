/*
 * Scrolls a document inside a clip, and shows text and images. The scroll position is the clip
 * view's bounds origin and is stored nowhere else; the knob is computed from it whenever needed.
 * Vertical input from wheel, keys and mouse becomes a distance from the document's top, which
 * scrollDownTo() turns into a clip origin and scrollToPoint() clamps, applies and announces. The
 * text view measures its wrapped lines to size itself and to place page breaks, and the image view
 * fits its image by the chosen scaling.
 */
#include "orvel/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "orvel/ui/canvas.h"
#include "orvel/ui/control_metrics.h"

namespace orvel::ui {

namespace {

// The clip view shows its document with the document's own orientation.
class ClipView : public View {
 public:
  std::string className() const override { return "ClipView"; }
  // Follows the document, its first subview, and is unflipped while there is none.
  bool isFlipped() const override { return !subviews().empty() && subviews().front()->isFlipped(); }
};

}  // namespace

ScrollView::ScrollView(Rect frame) : View(frame), clip_(std::make_shared<ClipView>()) {
  addSubview(clip_);
  tile();
  defineProperty("documentVisibleRect", [this] { return PropertyValue(toString(documentVisibleRect())); });
}

// Gives the clip what the scrollers leave. The y axis points up here, so a horizontal scroller
// takes the bottom strip and the clip starts above it. Sizes stop at zero when the frame is
// narrower than a scroller.
void ScrollView::tile() {
  const Rect b = bounds();
  const double w = std::max(0.0, b.width() - (vertical_ ? kScrollerWidth : 0));
  const double h = std::max(0.0, b.height() - (horizontal_ ? kScrollerWidth : 0));
  clip_->setFrame({0, horizontal_ ? kScrollerWidth : 0, w, h});
}

void ScrollView::setDocumentView(std::shared_ptr<View> view) {
  // The old document has to leave the clip first, because the clip takes its orientation from its
  // first subview.
  if (document_) document_->removeFromSuperview();
  document_ = std::move(view);
  if (document_) {
    clip_->addSubview(document_);
    scrollToPoint({0, 0});
  }
}

void ScrollView::setHasVerticalScroller(bool on) {
  vertical_ = on;
  tile();
}

void ScrollView::setHasHorizontalScroller(bool on) {
  horizontal_ = on;
  tile();
}

Rect ScrollView::documentVisibleRect() const {
  if (!document_) return {};
  // The clip's bounds are in the same coordinates as the document's frame, so intersecting them
  // leaves out the empty area around a document smaller than the clip.
  return intersection(clip_->bounds(), document_->frame());
}

// Keeps the clip within the document: with 1000 high and 300 visible, y stays within 0 to 700. A
// document smaller than the clip stays at 0.
void ScrollView::scrollToPoint(Point p) {
  const Size visible = clip_->bounds().size;
  const Size document = document_ ? document_->frame().size : Size{};
  const double x = std::clamp(p.x, 0.0, std::max(0.0, document.width - visible.width));
  const double y = std::clamp(p.y, 0.0, std::max(0.0, document.height - visible.height));
  // Nothing is announced when the position stays the same, such as on a further step at the end.
  // Otherwise the two notifications must enclose the change.
  if (clip_->bounds().origin == Point{x, y}) return;
  willChangeValueForKey("documentVisibleRect");
  clip_->setBoundsOrigin({x, y});
  didChangeValueForKey("documentVisibleRect");
}

double ScrollView::scrollableHeight() const {
  const double document = document_ ? document_->frame().height() : 0;
  return std::max(0.0, document - clip_->bounds().height());
}

// A flipped document counts its clip's origin from its top, an unflipped one from its bottom.
double ScrollView::scrolledDown() const {
  // With 700 to scroll, an unflipped document at y = 700 shows its top and so counts as scrolled
  // down by 0.
  const double y = clip_->bounds().y();
  return clip_->isFlipped() ? y : scrollableHeight() - y;
}

// The inverse of scrolledDown(): clamps the distance from the top and turns it back into a clip
// origin, leaving x alone.
void ScrollView::scrollDownTo(double fromTop) {
  const double down = std::clamp(fromTop, 0.0, scrollableHeight());
  scrollToPoint({clip_->bounds().x(), clip_->isFlipped() ? down : scrollableHeight() - down});
}

Rect ScrollView::trackRect() const {
  const Rect b = bounds();
  const double bottom = horizontal_ ? kScrollerWidth : 0;
  return {b.maxX() - kScrollerWidth, bottom, kScrollerWidth, std::max(0.0, b.height() - bottom)};
}

// Empty when there is no vertical scroller or nothing to scroll, which also keeps both divisions
// below away from zero. Drawing and mouse handling take the empty rectangle to mean no knob.
Rect ScrollView::knobRect() const {
  const double document = document_ ? document_->frame().height() : 0;
  const double scrollable = scrollableHeight();
  if (!vertical_ || scrollable <= 0) return {};
  const Rect track = trackRect();
  // The knob is to the track as the visible height is to the document, but at least 20 high and
  // never higher than the track. A track of 300 showing 300 of 1200 gets a knob of 75.
  const double height =
      std::min(track.height(), std::max(20.0, track.height() * clip_->bounds().height() / document));
  // The knob's top moves over the track height left free by the knob: with 225 free and 450 of 900
  // scrolled, it stands 112.5 below the track's top.
  const double top = track.maxY() - (track.height() - height) * scrolledDown() / scrollable;
  return {track.x() + 3, top - height, kScrollerWidth - 6, height};
}

// A wheel step scrolls by what GTK and others scroll: the visible height to the power 2/3.
void ScrollView::scrollWheel(const ScrollEvent& event) {
  if (!document_) return View::scrollWheel(event);
  const Size visible = clip_->bounds().size;
  // A visible height of 512 gives a step of 64, as 512 to the power 2/3 is 8 squared.
  const double stepY = std::pow(visible.height, 2.0 / 3.0), stepX = std::pow(visible.width, 2.0 / 3.0);
  scrollDownTo(scrolledDown() + event.deltaY * stepY);
  // Reads the clip's y again, after the vertical scroll, so that a diagonal wheel event keeps both
  // movements.
  if (event.deltaX != 0) scrollToPoint({clip_->bounds().x() + event.deltaX * stepX, clip_->bounds().y()});
}

void ScrollView::keyDown(const KeyEvent& event) {
  // A line is what a table's row or a text's line is near enough; a page keeps one line in view.
  constexpr double kLine = 16;
  // A clip 200 high pages by 184. In a very low clip a page is still one line, so the key always
  // asks for a movement downwards or upwards.
  const double page = std::max(kLine, clip_->bounds().height() - kLine);
  const double down = scrolledDown();
  switch (event.keyCode) {
    case kKeyCodeDownArrow:
      return scrollDownTo(down + kLine);
    case kKeyCodeUpArrow:
      return scrollDownTo(down - kLine);
    case kKeyCodePageDown:
      return scrollDownTo(down + page);
    case kKeyCodePageUp:
      return scrollDownTo(down - page);
    case kKeyCodeHome:
      return scrollDownTo(0);
    case kKeyCodeEnd:
      return scrollDownTo(scrollableHeight());
    default:
      View::keyDown(event);
  }
}

void ScrollView::mouseDown(const MouseEvent& event) {
  const Point local = convertPointFromView(event.locationInWindow, nullptr);
  const Rect knob = knobRect();
  // Forgets any earlier grip, so a drag that starts beside the knob does not move it.
  knobGrip_.reset();
  if (knob.width() <= 0 || !containsPoint(trackRect(), local)) return;
  if (containsPoint(knob, local)) {
    // The distance from the knob's top to the pointer. mouseDragged() adds it back, so the knob
    // does not jump to the pointer when a drag starts.
    knobGrip_ = knob.maxY() - local.y;
    return;
  }
  // A press beside the knob pages toward the point.
  const double page = clip_->bounds().height();
  // The y axis points up, so a point with a smaller y lies below the knob and pages down.
  scrollDownTo(scrolledDown() + (local.y < knob.y() ? page : -page));
}

void ScrollView::mouseDragged(const MouseEvent& event) {
  if (!knobGrip_) return;
  const Point local = convertPointFromView(event.locationInWindow, nullptr);
  const Rect track = trackRect(), knob = knobRect();
  // A knob as high as its track, or higher, has nowhere to go, and the division below needs a
  // positive travel.
  const double travel = track.height() - knob.height();
  if (travel <= 0) return;
  const double knobTop = local.y + *knobGrip_;
  // Reverses the formula in knobRect(): with 225 of travel and 900 to scroll, a knob top 45 below
  // the track's top scrolls to 180. Points beyond the track are clamped by scrollDownTo().
  scrollDownTo((track.maxY() - knobTop) / travel * scrollableHeight());
}

void ScrollView::setFrame(const Rect& frame) {
  View::setFrame(frame);
  // The clip's frame is computed from the bounds, so it has to be laid out again after each change
  // of size.
  tile();
}

void ScrollView::draw(Canvas& canvas, const Rect&) {
  canvas.setStrokeColor({0.7, 0.7, 0.7, 1});
  canvas.strokeRect(insetBy(bounds(), 0.5, 0.5));
  if (vertical_) {
    const Rect b = bounds();
    canvas.setFillColor({0.96, 0.96, 0.96, 1});
    canvas.fillRect({b.maxX() - kScrollerWidth, 0, kScrollerWidth, b.height()});
    if (const Rect knob = knobRect(); knob.height() > 0) {
      canvas.setFillColor({0.62, 0.62, 0.62, 1});
      canvas.fillRect(knob);
    }
  }
}

TextView::TextView(Rect frame) : View(frame), font_(systemFont()) {
  defineProperty(
      "string", [this] { return PropertyValue(text_); },
      [this](const PropertyValue& v) { text_ = v.toString(); });
}

bool TextView::insertText(const std::string& text) {
  if (!editable_) return false;
  // The text is added at the end; there is no insertion point.
  setString(text_ + text);
  return true;
}

// Only the height changes, and it only grows: text shorter than the frame leaves it as it is. The
// 4 stands for the inset of 2 on each side that draw() uses.
void TextView::sizeToFit() {
  const double height = wrappedTextHeight(text_, font_, frame().width() - 4);
  setFrameSize({frame().width(), std::max(frame().height(), std::ceil(height) + 4)});
}

double TextView::adjustPageHeight(double top, double proposedBottom) const {
  // Lines of one font are equally high, from the inset at the top.
  constexpr double kInset = 2;
  const double line = wrappedTextHeight("X", font_, frame().width() - 2 * kInset);
  const double bottom = kInset + std::floor((proposedBottom - kInset) / line) * line;
  return bottom > top ? bottom : proposedBottom;
}

void TextView::draw(Canvas& canvas, const Rect&) {
  canvas.setFillColor(Color::white());
  canvas.fillRect(bounds());
  canvas.drawText(text_, insetBy(bounds(), 2, 2),
                  TextStyle{font_, Color::black(), false, TextAlignment::Left, true});
}

std::string TextView::dumpDetails() const { return "string=\"" + text_ + "\""; }

ImageView::ImageView(Rect frame) : Control(frame) {}

// Centres the image in the bounds, except when it is stretched over them. Proportional scaling
// takes the smaller ratio, so an image of 400 by 200 in 100 by 100 becomes 100 by 50.
// ProportionallyDown leaves a smaller image at its own size, and None may reach beyond the bounds.
Rect ImageView::imageRect() const {
  if (!image_) return {};
  const Rect b = bounds();
  Size size = image_->size();
  switch (scaling_) {
    case ImageScaling::AxesIndependently:
      return b;
    case ImageScaling::None:
      break;
    case ImageScaling::ProportionallyDown:
    case ImageScaling::ProportionallyUpOrDown: {
      const double scale = std::min(b.width() / size.width, b.height() / size.height);
      if (scaling_ == ImageScaling::ProportionallyUpOrDown || scale < 1)
        size = {size.width * scale, size.height * scale};
      break;
    }
  }
  return {b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height};
}

void ImageView::draw(Canvas& canvas, const Rect&) {
  if (image_) canvas.drawImage(*image_, {}, imageRect(), isEnabled() ? 1.0 : 0.5);
}

std::string ImageView::dumpDetails() const {
  return image_ ? "image=" + std::to_string(image_->width()) + "x" + std::to_string(image_->height())
                : "no image";
}

}  // namespace orvel::ui
