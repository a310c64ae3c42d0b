// One font table and one padding table per kind of control: what size-to-fit adds around the
// measured text. The GTK backend shows controls at these sizes.
#pragma once

#include <functional>
#include <optional>

#include "orvel/ui/text_metrics.h"

namespace orvel::ui {

enum class ControlKind {
  Label,
  TextField,
  PushButton,
  CheckBox,
  RadioButton,
  PopUpButton,
  ComboBox,
  Segment,
  TabLabel,
  BoxTitle
};
enum class ControlSize { Regular = 0, Small = 1, Mini = 2 };

struct ControlMetrics {
  Font font;
  double horizontalPadding;  // added to the text's width, both sides together
  double height;             // the control's natural height
  bool operator==(const ControlMetrics&) const = default;
};

ControlMetrics metricsFor(ControlKind kind, ControlSize size = ControlSize::Regular);
// The table as built in: Debian 12's GTK 3, styled by the GTK backend, measures the same.
ControlMetrics builtInMetricsFor(ControlKind kind, ControlSize size = ControlSize::Regular);
// Replaces one row of the table (main thread, before windows are laid out): the GTK backend puts
// what it measured on the screen in use here, so headless frames equal real ones.
void setMetricsFor(ControlKind kind, ControlSize size, const ControlMetrics& metrics);
// Measures a row on the screen in use; nothing keeps the built-in row.
using ControlMeasurer = std::function<std::optional<ControlMetrics>(ControlKind kind, ControlSize size)>;
// Rows not yet set are measured by `measurer` when first looked up (main thread), so that a program
// pays only for the kinds it shows: measuring some kinds loads the theme's image renderers.
void setControlMeasurer(ControlMeasurer measurer);
// The font of a control size: "Sans 10", "Sans 8", "Sans 7".
Font systemFont(ControlSize size = ControlSize::Regular);

}  // namespace orvel::ui
