// Scroll views (a document seen through a clip view), text views (many lines of text) and image
// views.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "orvel/ui/control.h"
#include "orvel/ui/image.h"
#include "orvel/ui/view.h"

namespace orvel::ui {

class ScrollView : public View {
 public:
  static constexpr double kScrollerWidth = 15;
  explicit ScrollView(Rect frame = {});
  std::string className() const override { return "ScrollView"; }

  const std::shared_ptr<View>& documentView() const { return document_; }
  void setDocumentView(std::shared_ptr<View> view);
  // The clip view through which the document shows; its bounds origin is the scroll position.
  const std::shared_ptr<View>& contentView() const { return clip_; }
  bool hasVerticalScroller() const { return vertical_; }
  void setHasVerticalScroller(bool on);
  bool hasHorizontalScroller() const { return horizontal_; }
  void setHasHorizontalScroller(bool on);
  // The part of the document shown, in the document's coordinates.
  Rect documentVisibleRect() const;
  // Scrolls so that the document's point lies at the clip view's origin, kept within the document.
  // Observable as "documentVisibleRect".
  void scrollToPoint(Point documentPoint);
  // The vertical scroller's knob, in this view's coordinates; empty when the document fits.
  Rect knobRect() const;

  void setFrame(const Rect& frame) override;
  void draw(Canvas& canvas, const Rect& dirty) override;
  // The document is seen only through the clip view, cut at its edges.
  bool drawsSubviews() const override { return true; }
  // The wheel scrolls the document; pressing the scroller pages toward the point, dragging its
  // knob scrolls along.
  void scrollWheel(const ScrollEvent& event) override;
  void mouseDown(const MouseEvent& event) override;
  void mouseDragged(const MouseEvent& event) override;
  bool mouseDownCanMoveWindow() const override { return false; }
  // While there is something to scroll, a click in it (on its document too, when that takes no
  // focus itself) gives it the keys: the arrows scroll by a line, Page Up and Down by the visible
  // height less a line, Home and End to the top and bottom. Tab passes it by.
  bool acceptsFirstResponder() const override { return vertical_ && scrollableHeight() > 0; }
  bool canBecomeKeyView() const override { return false; }
  void keyDown(const KeyEvent& event) override;

 private:
  void tile();
  // How far down the document is scrolled, in points from its top, and how far it can be.
  double scrolledDown() const;
  double scrollableHeight() const;
  void scrollDownTo(double fromTop);
  Rect trackRect() const;
  std::shared_ptr<View> clip_;
  std::shared_ptr<View> document_;
  bool vertical_ = true;
  bool horizontal_ = false;
  // While the knob is dragged: the pointer's distance below the knob's top.
  std::optional<double> knobGrip_;
};

class TextView : public View {
 public:
  explicit TextView(Rect frame = {});
  std::string className() const override { return "TextView"; }
  bool isFlipped() const override { return true; }
  const std::string& string() const { return text_; }
  void setString(std::string text) { changeMember("string", text_, std::move(text)); }
  bool isEditable() const { return editable_; }
  void setEditable(bool on) { editable_ = on; }
  Font font() const { return font_; }
  void setFont(Font font) { font_ = std::move(font); }
  bool acceptsFirstResponder() const override { return editable_; }
  // Typing appends at the end when editable.
  bool insertText(const std::string& text);
  // Grows its height to hold its wrapped text.
  void sizeToFit() override;
  // A page ends below its last whole line.
  double adjustPageHeight(double top, double proposedBottom) const override;
  void draw(Canvas& canvas, const Rect& dirty) override;
  std::string dumpDetails() const override;

 private:
  std::string text_;
  bool editable_ = true;
  Font font_;
};

enum class ImageScaling {
  ProportionallyDown = 0,
  AxesIndependently = 1,
  None = 2,
  ProportionallyUpOrDown = 3
};

class ImageView : public Control {
 public:
  explicit ImageView(Rect frame = {});
  std::string className() const override { return "ImageView"; }
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
  ImageScaling imageScaling() const { return scaling_; }
  void setImageScaling(ImageScaling scaling) { scaling_ = scaling; }
  // Where the image lands in the bounds, centred.
  Rect imageRect() const;
  void draw(Canvas& canvas, const Rect& dirty) override;
  std::string dumpDetails() const override;

 private:
  std::shared_ptr<Image> image_;
  ImageScaling scaling_ = ImageScaling::ProportionallyDown;
};

}  // namespace orvel::ui
