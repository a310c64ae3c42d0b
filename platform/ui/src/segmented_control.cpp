/*
 * Keeps a row of segments with at most one selected, and measures, draws and hit-tests them. An
 * index of -1 means no selection, and resizing, the bound property and clicks all change it
 * through one setter, which turns a bad index into -1 and sends the change notices. A click passes
 * from hit test to enabled check to that setter, then to the bound value and the action. Drawing,
 * sizing and hit testing share one width calculation, so a click lands on the segment seen under
 * it.
 */
#include "orvel/ui/segmented_control.h"

#include <cmath>

#include "orvel/ui/canvas.h"

namespace orvel::ui {

namespace {
// The getters return references, so an out-of-range index needs an object that outlives the call;
// a temporary would dangle.
const std::string kNoLabel;
const std::shared_ptr<Menu> kNoMenu;
}  // namespace

SegmentedControl::SegmentedControl(Rect frame) : Control(frame) {
  defineProperty(
      "selectedIndex", [this] { return PropertyValue(selected_); },
      [this](const PropertyValue& v) { setSelectedSegment(static_cast<int>(v.toInt().value_or(-1))); });
}

void SegmentedControl::setSegmentCount(std::size_t count) {
  segments_.resize(count);
  // Shrinking from 4 to 2 with segment 3 selected clears the selection; with segment 1 selected it
  // stays.
  if (selected_ >= static_cast<int>(count)) setSelectedSegment(-1);
}

const std::string& SegmentedControl::labelForSegment(std::size_t i) const {
  return i < segments_.size() ? segments_[i].label : kNoLabel;
}
void SegmentedControl::setLabel(std::string label, std::size_t i) {
  if (i < segments_.size()) segments_[i].label = std::move(label);
}
float SegmentedControl::widthForSegment(std::size_t i) const {
  return i < segments_.size() ? segments_[i].width : 0;
}
void SegmentedControl::setWidth(float width, std::size_t i) {
  if (i < segments_.size()) segments_[i].width = std::max(0.0f, width);
}
const std::shared_ptr<Menu>& SegmentedControl::menuForSegment(std::size_t i) const {
  return i < segments_.size() ? segments_[i].menu : kNoMenu;
}
void SegmentedControl::setMenu(std::shared_ptr<Menu> menu, std::size_t i) {
  if (i < segments_.size()) segments_[i].menu = std::move(menu);
}
bool SegmentedControl::isEnabledForSegment(std::size_t i) const {
  return i < segments_.size() && segments_[i].enabled;
}
void SegmentedControl::setEnabled(bool on, std::size_t i) {
  if (i < segments_.size()) segments_[i].enabled = on;
}
int SegmentedControl::tagForSegment(std::size_t i) const {
  return i < segments_.size() ? segments_[i].tag : 0;
}
void SegmentedControl::setTag(int tag, std::size_t i) {
  if (i < segments_.size()) segments_[i].tag = tag;
}

void SegmentedControl::setSelectedSegment(int i) {
  // With 3 segments, 2 is kept, while 3 and -5 both become -1.
  if (i < 0 || i >= static_cast<int>(segments_.size())) i = -1;
  willChangeValueForKey("value");
  changeMember("selectedIndex", selected_, i);
  didChangeValueForKey("value");
}

void SegmentedControl::clickSegment(std::size_t i) {
  if (!isEnabled() || !isEnabledForSegment(i)) return;
  setSelectedSegment(static_cast<int>(i));
  // Setting the index from code stops short of these two steps. The binding goes first, so the new
  // index is pushed before any action handler runs.
  pushBoundValue("selectedIndex", PropertyValue(selected_));
  sendAction();
}

double SegmentedControl::drawnWidth(std::size_t i) const {
  if (i >= segments_.size()) return 0;
  if (segments_[i].width > 0) return segments_[i].width;
  // A width of 0 means fit the label: text 41.3 wide with padding 20 gives 62.
  return std::ceil(measureText(segments_[i].label, font()).width +
                   metricsFor(ControlKind::Segment, controlSize()).horizontalPadding);
}

void SegmentedControl::sizeToFit() {
  double width = 0;
  for (std::size_t i = 0; i < segments_.size(); ++i) width += drawnWidth(i);
  setFrameSize({width, metricsFor(ControlKind::Segment, controlSize()).height});
}

void SegmentedControl::draw(Canvas& canvas, const Rect&) {
  const Rect b = bounds();
  const double lineHeight = measureText("Xg", font()).height;
  double x = 0;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const Rect cell{x, b.y() + 1, drawnWidth(i), b.height() - 2};
    canvas.setFillColor(static_cast<int>(i) == selected_ ? Color{0.35, 0.55, 0.95, 1} : Color::white());
    canvas.fillRect(cell);
    canvas.setStrokeColor({0.6, 0.6, 0.6, 1});
    canvas.strokeRect(insetBy(cell, 0.5, 0.5));
    // A segment looks enabled only if the whole control is enabled too. Selection wins over this
    // in the text colour.
    const bool on = isEnabled() && segments_[i].enabled;
    canvas.drawText(segments_[i].label,
                    Rect{cell.x(), cell.midY() - lineHeight / 2, cell.width(), lineHeight},
                    TextStyle{font(),
                              static_cast<int>(i) == selected_ ? Color::white()
                              : on                             ? Color::black()
                                                               : Color{0.55, 0.55, 0.55, 1},
                              false, TextAlignment::Center, false});
    x += cell.width();
  }
}

void SegmentedControl::mouseUp(const MouseEvent& event) {
  const Point local = convertPointFromView(event.locationInWindow, nullptr);
  double x = 0;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const double w = drawnWidth(i);
    // The range is half open: with widths 40 and 60, x = 40 belongs to the second segment and x =
    // 100 hits nothing.
    if (local.x >= x && local.x < x + w) return clickSegment(i);
    x += w;
  }
}

std::string SegmentedControl::dumpDetails() const {
  std::string out = "selected=" + std::to_string(selected_) + " segments=(";
  for (std::size_t i = 0; i < segments_.size(); ++i) out += (i ? ", \"" : "\"") + segments_[i].label + "\"";
  return out + ")";
}

}  // namespace orvel::ui
