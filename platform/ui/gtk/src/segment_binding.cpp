#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "binding.h"
#include "orvel/ui/segmented_control.h"
#include "style.h"

namespace orvel::ui::gtk::detail {

namespace {

// A segmented control: linked GtkToggleButtons, each as wide as the model draws its segment; a
// person's click on a segment is the driver's click at the segment's middle.
class SegmentBinding : public Binding {
 public:
  SegmentBinding(WindowMirror& mirror, const std::shared_ptr<View>& view)
      : Binding(mirror, view, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)),
        control_(static_cast<SegmentedControl&>(*view)) {
    gtk_style_context_add_class(gtk_widget_get_style_context(widget()), GTK_STYLE_CLASS_LINKED);
  }

 private:
  static void onToggled(GtkToggleButton* button, gpointer data) {
    auto* self = static_cast<SegmentBinding*>(data);
    if (self->updating()) return;
    const auto index =
        static_cast<std::size_t>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "orvel-segment")));
    self->clickSegment(index);
    self->inputDone();  // a refused click turns the button back
  }

  void clickSegment(std::size_t index) {
    Window* window = control_.window();
    if (!window) return;
    double x = 0;
    for (std::size_t i = 0; i < index; ++i) x += control_.drawnWidth(i);
    const Rect r = control_.convertRectToView(control_.bounds(), nullptr);
    const Point at{r.x() + x + control_.drawnWidth(index) / 2, r.midY()};
    window->mouseDown(at);
    window->mouseUp(at);
  }

  void update() override {
    while (buttons_.size() < control_.segmentCount()) {
      GtkWidget* button = gtk_toggle_button_new_with_label("");
      fitLabelOf(button);
      styleAs(button, "orvel-segment", control_.controlSize());
      g_object_set_data(G_OBJECT(button), "orvel-segment", GINT_TO_POINTER(buttons_.size()));
      g_signal_connect(button, "toggled", G_CALLBACK(onToggled), this);
      gtk_box_pack_start(GTK_BOX(widget()), button, FALSE, FALSE, 0);
      buttons_.push_back(button);
    }
    while (buttons_.size() > control_.segmentCount()) {
      gtk_widget_destroy(buttons_.back());
      buttons_.pop_back();
    }
    // Segments beyond the frame are cut as the model draws them, never widening the control.
    const double scale = layoutScale();
    const double frameWidth = std::round(control_.frame().width() * scale);
    const int height = static_cast<int>(std::lround(control_.frame().height() * scale));
    double x = 0;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      GtkWidget* button = buttons_[i];
      setButtonLabel(button, control_.labelForSegment(i));
      setSensitive(button, control_.isEnabledForSegment(i));
      setToggleActive(button, control_.selectedSegment() == static_cast<int>(i));
      const double width = std::round(control_.drawnWidth(i) * scale);
      const int shown = static_cast<int>(std::min(width, frameWidth - x));
      gtk_widget_set_visible(button, shown > 0);
      if (shown > 0) {
        gtk_widget_set_size_request(button, shown, height);
        fitPadding(button, shown);
      }
      x += width;
    }
  }

  // The model draws a segment's label centred in the whole segment, so a segment given no more than
  // its label's width (as a localisation may) still shows it whole: GTK's button then gives up
  // its padding, and a side border where only that would cut the label.
  void fitPadding(GtkWidget* button, int width) {
    const char* title = gtk_button_get_label(GTK_BUTTON(button));
    PangoLayout* layout =
        gtk_widget_create_pango_layout(gtk_bin_get_child(GTK_BIN(button)), title ? title : "");
    int text = 0;
    pango_layout_get_pixel_size(layout, &text, nullptr);
    g_object_unref(layout);
    std::string css;
    const int room = width - text;
    if (room < metricsFor(ControlKind::Segment, control_.controlSize()).horizontalPadding * layoutScale()) {
      // The right border parts a segment from the next; a label cut anyway keeps both.
      const int left = room >= 2 || room < 0 ? 1 : 0, right = room >= 1 || room < 0 ? 1 : 0;
      const int padding = std::max(0, (room - left - right) / 2);
      css = "button { padding-left: " + std::to_string(padding) +
            "px; padding-right: " + std::to_string(padding) +
            "px; border-left-width: " + std::to_string(left) +
            "px; border-right-width: " + std::to_string(right) + "px; }";
    }
    auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(button), "orvel-fit"));
    const char* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "orvel-fit-css"));
    if (css == (shown ? shown : "")) return;
    if (!provider) {
      provider = gtk_css_provider_new();
      gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(provider),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
      g_object_set_data_full(G_OBJECT(button), "orvel-fit", provider, g_object_unref);
    }
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    g_object_set_data_full(G_OBJECT(button), "orvel-fit-css", g_strdup(css.c_str()), g_free);
  }

  SegmentedControl& control_;
  std::vector<GtkWidget*> buttons_;
};

}  // namespace

std::unique_ptr<Binding> makeSegmentBinding(WindowMirror& mirror, const std::shared_ptr<View>& view) {
  if (!isExactly<SegmentedControl>(*view)) return nullptr;
  return std::make_unique<SegmentBinding>(mirror, view);
}

}  // namespace orvel::ui::gtk::detail
