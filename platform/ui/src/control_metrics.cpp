#include "orvel/ui/control_metrics.h"

#include <array>
#include <optional>

namespace orvel::ui {

namespace {

constexpr std::size_t kKinds = static_cast<std::size_t>(ControlKind::BoxTitle) + 1;
constexpr std::size_t kSizes = static_cast<std::size_t>(ControlSize::Mini) + 1;

// A row a backend set or measured; empty metrics fall back to the built-in table.
struct MeasuredRow {
  bool settled = false;  // set, or asked of the measurer once
  std::optional<ControlMetrics> metrics;
};

std::array<std::array<MeasuredRow, kSizes>, kKinds> g_measured;
ControlMeasurer g_measurer;

MeasuredRow& measuredRow(ControlKind kind, ControlSize size) {
  return g_measured[static_cast<std::size_t>(kind)][static_cast<std::size_t>(size)];
}

}  // namespace

Font systemFont(ControlSize size) {
  switch (size) {
    case ControlSize::Small:
      return {"Sans 8"};
    case ControlSize::Mini:
      return {"Sans 7"};
    case ControlSize::Regular:
      break;
  }
  return {"Sans 10"};
}

ControlMetrics metricsFor(ControlKind kind, ControlSize size) {
  MeasuredRow& row = measuredRow(kind, size);
  if (!row.settled && g_measurer) {
    row.settled = true;
    row.metrics = g_measurer(kind, size);
  }
  if (row.metrics) return *row.metrics;
  return builtInMetricsFor(kind, size);
}

void setMetricsFor(ControlKind kind, ControlSize size, const ControlMetrics& metrics) {
  measuredRow(kind, size) = {true, metrics};
}

void setControlMeasurer(ControlMeasurer measurer) { g_measurer = std::move(measurer); }

ControlMetrics builtInMetricsFor(ControlKind kind, ControlSize size) {
  // Regular sizes; smaller controls scale paddings and heights down.
  struct Row {
    double padding, height;
  };
  Row row{};
  switch (kind) {
    case ControlKind::Label:
      row = {4, 17};
      break;  // 2 points of inset each side
    case ControlKind::TextField:
      row = {8, 22};
      break;  // bezel and inset
    case ControlKind::PushButton:
      row = {28, 32};
      break;  // rounded bezel
    case ControlKind::CheckBox:
      row = {24, 18};
      break;  // box of 16, gap of 4, insets of 2
    case ControlKind::RadioButton:
      row = {24, 18};
      break;
    case ControlKind::PopUpButton:
      row = {36, 26};
      break;  // inset 10, arrows 26
    case ControlKind::ComboBox:
      row = {30, 26};
      break;  // inset 6, button 24
    case ControlKind::Segment:
      row = {16, 24};
      break;
    case ControlKind::TabLabel:
      row = {20, 24};
      break;
    case ControlKind::BoxTitle:
      row = {14, 17};
      break;  // title inset 7 each side
  }
  const double scale = size == ControlSize::Small ? 0.8 : size == ControlSize::Mini ? 0.7 : 1.0;
  return {systemFont(size), row.padding * scale, row.height * scale};
}

}  // namespace orvel::ui
