/*
 * Draws a rounded bar filled in proportion to a value between two limits, or just the empty track
 * when indeterminate.
 */
#include "orvel/ui/progress_indicator.h"

#include <algorithm>

#include "orvel/ui/canvas.h"

namespace orvel::ui {

ProgressIndicator::ProgressIndicator(Rect frame) : View(frame) {
  // Setting the property goes through setDoubleValue() and is clamped too; a value that is no
  // number becomes min_.
  defineProperty(
      "value", [this] { return PropertyValue(value_); },
      [this](const PropertyValue& v) { setDoubleValue(v.toDouble().value_or(min_)); });
}

void ProgressIndicator::setDoubleValue(double v) {
  // std::clamp needs its lower bound first, so the limits are sorted in case min_ exceeds max_.
  changeMember("value", value_, std::clamp(v, std::min(min_, max_), std::max(min_, max_)));
}

void ProgressIndicator::draw(Canvas& canvas, const Rect&) {
  const Rect b = bounds();
  const Rect track{b.x() + 1, b.midY() - 3, b.width() - 2, 6};
  canvas.setFillColor({0.85, 0.85, 0.85, 1});
  canvas.fill(Path().roundedRect(track, 3));
  if (indeterminate_) return;
  const double span = max_ - min_;
  // An empty or reversed range counts as no progress, which avoids dividing by zero. A value of 30
  // in 0 to 120 fills a quarter of the track.
  const double fraction = span > 0 ? (value_ - min_) / span : 0;
  if (fraction <= 0) return;
  canvas.setFillColor({0.2, 0.45, 0.9, 1});
  canvas.fill(Path().roundedRect({track.x(), track.y(), track.width() * fraction, track.height()}, 3));
}

std::string ProgressIndicator::dumpDetails() const {
  if (indeterminate_) return "indeterminate";
  return "value=" + formatNumber(value_) + " of " + formatNumber(min_) + "-" + formatNumber(max_);
}

}  // namespace orvel::ui
