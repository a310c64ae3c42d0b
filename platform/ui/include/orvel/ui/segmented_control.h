// Segmented controls: a row of labelled segments, one (or several) chosen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/control.h"
#include "orvel/ui/menu.h"

namespace orvel::ui {

class SegmentedControl : public Control {
 public:
  explicit SegmentedControl(Rect frame = {});
  std::string className() const override { return "SegmentedControl"; }

  std::size_t segmentCount() const { return segments_.size(); }
  void setSegmentCount(std::size_t count);
  const std::string& labelForSegment(std::size_t i) const;
  void setLabel(std::string label, std::size_t i);
  // 0: the segment sizes itself to its label.
  float widthForSegment(std::size_t i) const;
  void setWidth(float width, std::size_t i);
  const std::shared_ptr<Menu>& menuForSegment(std::size_t i) const;
  void setMenu(std::shared_ptr<Menu> menu, std::size_t i);
  bool isEnabledForSegment(std::size_t i) const;
  void setEnabled(bool on, std::size_t i);
  int tagForSegment(std::size_t i) const;
  void setTag(int tag, std::size_t i);
  // -1 without a selection.
  int selectedSegment() const { return selected_; }
  void setSelectedSegment(int i);
  // A person's click on a segment.
  void clickSegment(std::size_t i);
  // The width a segment takes as drawn: its own, or its label's plus padding.
  double drawnWidth(std::size_t i) const;

  PropertyValue objectValue() const override { return PropertyValue(selected_); }
  void setObjectValue(const PropertyValue& v) override {
    setSelectedSegment(static_cast<int>(v.toInt().value_or(-1)));
  }
  void sizeToFit() override;
  void draw(Canvas& canvas, const Rect& dirty) override;
  void mouseUp(const MouseEvent& event) override;
  std::string dumpDetails() const override;

 private:
  struct Segment {
    std::string label;
    float width = 0;
    std::shared_ptr<Menu> menu;
    bool enabled = true;
    int tag = 0;
  };
  std::vector<Segment> segments_;
  int selected_ = -1;
};

}  // namespace orvel::ui
