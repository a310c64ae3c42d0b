/*
 * Gives boxes, separators and progress indicators their GTK widgets. makeGroupBinding() picks the
 * binding by the view's type and, for a box, by its style, and returns null for a view that gets
 * none here. Each binding creates its widget once in the constructor; update() then copies the
 * model's present state into it, writing only what differs.
 */
#include <cmath>

#include "binding.h"
#include "orvel/ui/box.h"
#include "orvel/ui/progress_indicator.h"
#include "style.h"

namespace orvel::ui::gtk::detail {

namespace {

// A titled box: a GtkFrame whose title is the box's; the content's views lie above it.
class BoxBinding : public Binding {
 public:
  // The frame gets a label of its own making so that a long title is cut with an ellipsis. With
  // NoTitle there is no label, and update() finds null and leaves the title alone.
  BoxBinding(WindowMirror& mirror, const std::shared_ptr<View>& view)
      : Binding(mirror, view, gtk_frame_new(nullptr)), box_(static_cast<Box&>(*view)) {
    if (box_.titlePosition() != TitlePosition::NoTitle) {
      GtkWidget* title = gtk_label_new(nullptr);
      gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
      styleAs(title, "orvel-box-title", ControlSize::Regular);
      gtk_frame_set_label_widget(GTK_FRAME(widget()), title);
      gtk_widget_show(title);
    }
  }
  bool showsSubviews() const override { return false; }

 private:
  void update() override {
    GtkWidget* title = gtk_frame_get_label_widget(GTK_FRAME(widget()));
    if (title && box_.title() != gtk_label_get_text(GTK_LABEL(title)))
      gtk_label_set_text(GTK_LABEL(title), box_.title().c_str());
  }
  Box& box_;
};

// The orientation is fixed from the frame at construction: 200 by 1 is horizontal, 1 by 200
// vertical, and a square counts as horizontal. Nothing else is taken from the model, so update()
// is empty.
class SeparatorBinding : public Binding {
 public:
  SeparatorBinding(WindowMirror& mirror, const std::shared_ptr<View>& view)
      : Binding(
            mirror, view,
            gtk_separator_new(view->frame().width() >= view->frame().height() ? GTK_ORIENTATION_HORIZONTAL
                                                                              : GTK_ORIENTATION_VERTICAL)) {}

 private:
  void update() override {}
};

// A progress bar; an indeterminate one that animates pulses while it does.
class ProgressBinding : public Binding {
 public:
  ProgressBinding(WindowMirror& mirror, const std::shared_ptr<View>& view)
      : Binding(mirror, view, gtk_progress_bar_new()), progress_(static_cast<ProgressIndicator&>(*view)) {
    // Keeps the bar at its natural height in the middle of the view's frame instead of filling it.
    gtk_widget_set_valign(widget(), GTK_ALIGN_CENTER);
  }
  // The timer holds a reference to the bar and repeats until removed, so it has to be stopped
  // here.
  ~ProgressBinding() override {
    if (pulse_) g_source_remove(pulse_);
  }

 private:
  void update() override {
    GtkProgressBar* bar = GTK_PROGRESS_BAR(widget());
    const bool pulsing = progress_.isIndeterminate() && progress_.isAnimating();
    // pulse_ is the running timer's id, or 0 for none; testing it keeps repeated updates from
    // starting a second timer.
    if (pulsing && !pulse_) {
      // The source keeps the bar alive: the widget can go with its page before this binding does.
      pulse_ = g_timeout_add_full(
          G_PRIORITY_DEFAULT, 100,
          [](gpointer data) -> gboolean {
            gtk_progress_bar_pulse(GTK_PROGRESS_BAR(data));
            return G_SOURCE_CONTINUE;
          },
          g_object_ref(bar), g_object_unref);
    } else if (!pulsing && pulse_) {
      g_source_remove(pulse_);
      pulse_ = 0;
    }
    // Setting a fraction would take the bar out of its pulsing mode.
    if (progress_.isIndeterminate()) return;
    const double span = progress_.maxValue() - progress_.minValue();
    // A range of 0 to 200 with the value 50 gives 0.25. An empty or reversed range gives 0 rather
    // than a division by zero.
    const double fraction = span > 0 ? (progress_.doubleValue() - progress_.minValue()) / span : 0;
    if (std::abs(gtk_progress_bar_get_fraction(bar) - fraction) > 1e-9)
      gtk_progress_bar_set_fraction(bar, fraction);
  }

  ProgressIndicator& progress_;
  guint pulse_ = 0;
};

}  // namespace

std::unique_ptr<Binding> makeGroupBinding(WindowMirror& mirror, const std::shared_ptr<View>& view) {
  if (isExactly<ProgressIndicator>(*view)) return std::make_unique<ProgressBinding>(mirror, view);
  if (!isExactly<Box>(*view)) return nullptr;
  const auto& box = static_cast<const Box&>(*view);
  // Tested before the border and title, so a separator gets its widget whatever those say.
  if (box.boxType() == BoxType::Separator) return std::make_unique<SeparatorBinding>(mirror, view);
  // Custom boxes and boxes without a border or with their title elsewhere draw themselves.
  if (box.boxType() == BoxType::Custom || box.borderType() == BorderType::None ||
      (box.titlePosition() != TitlePosition::AtTop && box.titlePosition() != TitlePosition::NoTitle))
    return nullptr;
  return std::make_unique<BoxBinding>(mirror, view);
}

}  // namespace orvel::ui::gtk::detail
