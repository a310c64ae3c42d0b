// Progress indicators: a bar between a minimum and a maximum, or an indeterminate one.
#pragma once

#include "orvel/ui/view.h"

namespace orvel::ui {

class ProgressIndicator : public View {
 public:
  explicit ProgressIndicator(Rect frame = {});
  std::string className() const override { return "ProgressIndicator"; }

  double minValue() const { return min_; }
  void setMinValue(double v) { min_ = v; }
  double maxValue() const { return max_; }
  void setMaxValue(double v) { max_ = v; }
  double doubleValue() const { return value_; }
  // Kept between the minimum and the maximum.
  void setDoubleValue(double v);
  void incrementBy(double delta) { setDoubleValue(value_ + delta); }
  bool isIndeterminate() const { return indeterminate_; }
  void setIndeterminate(bool on) { indeterminate_ = on; }
  bool isAnimating() const { return animating_; }
  void startAnimation() { animating_ = true; }
  void stopAnimation() { animating_ = false; }

  void draw(Canvas& canvas, const Rect& dirty) override;
  std::string dumpDetails() const override;

 private:
  double min_ = 0, max_ = 100, value_ = 0;
  bool indeterminate_ = false;
  bool animating_ = false;
};

}  // namespace orvel::ui
