#include <cmath>

#include "desktop_clipboard.h"
#include "orvel/ui/gtk/backend.h"
#include "style.h"
#include "text_entry.h"

namespace orvel::ui::gtk {

namespace {

constexpr const char* kProbe = "Network name:";

// The width of the probe text in the font a control of that size shows.
int probeWidth(ControlSize size, const char* kindClass) {
  GtkWidget* label = g_object_ref_sink(gtk_label_new(nullptr));
  detail::styleAs(label, kindClass, size);
  PangoLayout* layout = gtk_widget_create_pango_layout(label, kProbe);
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  g_object_unref(label);
  return width;
}

// A widget showing the probe text the way the mirror shows a control of that kind; null for kinds
// without a widget of their own. `textShown` is false where the width does not follow the text.
GtkWidget* probeWidget(ControlKind kind, bool& textShown) {
  textShown = true;
  switch (kind) {
    case ControlKind::Label:
    case ControlKind::BoxTitle:
      return gtk_label_new(kProbe);
    case ControlKind::TextField: {
      textShown = false;
      GtkWidget* entry = gtk_entry_new();
      gtk_entry_set_width_chars(GTK_ENTRY(entry), 0);
      detail::followStyleFont(GTK_ENTRY(entry));
      return entry;
    }
    case ControlKind::PushButton:
      return gtk_button_new_with_label(kProbe);
    case ControlKind::CheckBox:
      return gtk_check_button_new_with_label(kProbe);
    case ControlKind::RadioButton:
      return gtk_radio_button_new_with_label(nullptr, kProbe);
    case ControlKind::PopUpButton: {
      GtkWidget* popUp = gtk_combo_box_text_new();
      gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(popUp), kProbe);
      gtk_combo_box_set_active(GTK_COMBO_BOX(popUp), 0);
      return popUp;
    }
    case ControlKind::ComboBox: {
      textShown = false;
      GtkWidget* combo = gtk_combo_box_text_new_with_entry();
      gtk_entry_set_width_chars(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), 0);
      detail::followStyleFont(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))));
      return combo;
    }
    case ControlKind::TabLabel: {
      GtkWidget* notebook = gtk_notebook_new();
      gtk_notebook_set_show_border(GTK_NOTEBOOK(notebook), FALSE);
      gtk_notebook_append_page(GTK_NOTEBOOK(notebook), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0),
                               gtk_label_new(kProbe));
      return notebook;
    }
    case ControlKind::Segment:
      return gtk_toggle_button_new_with_label(kProbe);
  }
  return nullptr;
}

const char* kindClass(ControlKind kind) {
  if (kind == ControlKind::Label) return "orvel-label";
  if (kind == ControlKind::BoxTitle) return "orvel-box-title";
  if (kind == ControlKind::Segment) return "orvel-segment";
  return nullptr;
}

}  // namespace

std::optional<ControlMetrics> measureControlMetrics(ControlKind kind, ControlSize size) {
  detail::applyStyle();
  bool textShown = true;
  GtkWidget* widget = probeWidget(kind, textShown);
  if (!widget) return std::nullopt;
  detail::styleAs(widget, kindClass(kind), size);
  // Measured inside a toplevel, where the screen's style applies as in a real window.
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), widget);
  gtk_widget_show_all(window);
  int width = 0, height = 0;
  gtk_widget_get_preferred_width(widget, nullptr, &width);
  gtk_widget_get_preferred_height(widget, nullptr, &height);
  gtk_widget_destroy(window);
  const int text = textShown ? probeWidth(size, kindClass(kind)) : 0;
  // In points: GTK measured in pixels at the layout's scale.
  const double scale = layoutScale();
  return ControlMetrics{builtInMetricsFor(kind, size).font, (width - text) / scale, height / scale};
}

void prepareToolkit() {
  detail::applyStyle();
  detail::useDesktopClipboard();
  setControlMeasurer(measureControlMetrics);
}

}  // namespace orvel::ui::gtk
