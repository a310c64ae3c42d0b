#include "orvel/ui/control_metrics.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace orvel::ui {
namespace {

// A backend's measurer answers a row only when a program first looks it up, once; a row it cannot
// measure and a row set outright are not asked of it again.
TEST(ControlMetrics, TheMeasurerIsAskedForARowOnlyWhenItIsFirstLookedUp) {
  const ControlMetrics measured{{"Serif 12"}, 50, 40};
  std::map<std::pair<ControlKind, ControlSize>, int> asked;
  setControlMeasurer([&](ControlKind kind, ControlSize size) -> std::optional<ControlMetrics> {
    ++asked[{kind, size}];
    if (kind == ControlKind::CheckBox) return std::nullopt;
    return measured;
  });
  EXPECT_TRUE(asked.empty()) << "nothing is measured before it is looked up";

  const ControlMetrics set{{"Sans 9"}, 3, 12};
  setMetricsFor(ControlKind::Label, ControlSize::Regular, set);
  const struct {
    ControlKind kind;
    ControlSize size;
    ControlMetrics expected;
    int timesAsked;
  } cases[] = {
      {ControlKind::PushButton, ControlSize::Small, measured, 1},
      {ControlKind::CheckBox, ControlSize::Regular, builtInMetricsFor(ControlKind::CheckBox), 1},
      {ControlKind::Label, ControlSize::Regular, set, 0},
  };
  for (const auto& c : cases) {
    for (int lookUp = 0; lookUp < 3; ++lookUp)
      EXPECT_EQ(metricsFor(c.kind, c.size), c.expected) << static_cast<int>(c.kind) << " look-up " << lookUp;
    EXPECT_EQ((asked[{c.kind, c.size}]), c.timesAsked) << static_cast<int>(c.kind);
  }
  EXPECT_EQ(asked.count({ControlKind::RadioButton, ControlSize::Regular}), 0u) << "never looked up";
  setControlMeasurer(nullptr);
}

}  // namespace
}  // namespace orvel::ui
