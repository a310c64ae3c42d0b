#include <algorithm>
#include <cmath>
#include <optional>

#include "accessible_view.h"
#include "binding.h"
#include "orvel/ui/text_field.h"
#include "style.h"
#include "text_entry.h"

namespace orvel::ui::gtk::detail {

namespace {

float xAlignment(TextAlignment alignment) {
  return alignment == TextAlignment::Center ? 0.5f : alignment == TextAlignment::Right ? 1.0f : 0.0f;
}

// A label: wrapping, or cut with an ellipsis where its text is longer than its frame. A wrapping
// label shows as many lines as its frame holds, the last one cut with an ellipsis: GTK would
// otherwise grow it over the views below for every line more.
class LabelBinding : public Binding {
 public:
  LabelBinding(WindowMirror& mirror, const std::shared_ptr<View>& view)
      : Binding(mirror, view, gtk_label_new(nullptr)), field_(static_cast<TextField&>(*view)) {
    GtkLabel* label = GTK_LABEL(widget());
    gtk_label_set_xalign(label, xAlignment(field_.alignment()));
    gtk_label_set_yalign(label, field_.wraps() ? 0 : 0.5f);
    if (field_.wraps()) {
      gtk_label_set_line_wrap(label, TRUE);
      gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    }
    gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
    styleAs(widget(), "orvel-label", field_.controlSize());
  }

 private:
  void update() override {
    const std::string text = field_.displayedText();
    if (text != gtk_label_get_text(GTK_LABEL(widget())))
      gtk_label_set_text(GTK_LABEL(widget()), text.c_str());
    if (field_.wraps()) limitLines(text);
    showTextColor();
  }

  void limitLines(const std::string& text) {
    const GdkRectangle frame = contentPixels(field_.frame(), 0);
    PangoLayout* layout = gtk_widget_create_pango_layout(widget(), text.empty() ? " " : text.c_str());
    pango_layout_set_width(layout, frame.width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    int height = 0;
    pango_layout_get_pixel_size(layout, nullptr, &height);
    const double lineHeight = static_cast<double>(height) / std::max(1, pango_layout_get_line_count(layout));
    g_object_unref(layout);
    const int lines = std::max(1, static_cast<int>(std::floor(frame.height / lineHeight)));
    if (gtk_label_get_lines(GTK_LABEL(widget())) != lines) gtk_label_set_lines(GTK_LABEL(widget()), lines);
  }

  // The model's text colour (a greyed label, a light text on a picture) as the label's attribute.
  void showTextColor() {
    const Color color = field_.textColor();
    if (shownColor_ && *shownColor_ == color) return;
    shownColor_ = color;
    const auto channel = [](double value) {
      return static_cast<guint16>(std::clamp(value, 0.0, 1.0) * 65535);
    };
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(
        attributes, pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)));
    pango_attr_list_insert(attributes, pango_attr_foreground_alpha_new(channel(color.alpha)));
    gtk_label_set_attributes(GTK_LABEL(widget()), attributes);
    pango_attr_list_unref(attributes);
  }

  TextField& field_;
  std::optional<Color> shownColor_;
};

// An editable or bezeled field: GTK's keystrokes are the model's, whose cleaned text GTK shows.
class EntryBinding : public Binding {
 public:
  EntryBinding(WindowMirror& mirror, const std::shared_ptr<View>& view)
      : Binding(mirror, view, gtk_entry_new()), field_(static_cast<TextField&>(*view)) {
    GtkEntry* entry = GTK_ENTRY(widget());
    prepareEntry(entry, field_);
    gtk_entry_set_alignment(entry, xAlignment(field_.alignment()));
    styleAs(widget(), nullptr, field_.controlSize());
    connectEntry(
        entry, field_, [this] { return updating(); }, [this] { inputDone(); });
  }

 private:
  void update() override {
    showModelText(GTK_ENTRY(widget()), field_);
    nameByLabel(mirror_, widget(), field_);
  }
  TextField& field_;
};

}  // namespace

std::unique_ptr<Binding> makeTextBinding(WindowMirror& mirror, const std::shared_ptr<View>& view) {
  if (!isExactly<TextField>(*view)) return nullptr;
  const auto& field = static_cast<const TextField&>(*view);
  if (field.isEditable() || field.isBezeled()) return std::make_unique<EntryBinding>(mirror, view);
  return std::make_unique<LabelBinding>(mirror, view);
}

}  // namespace orvel::ui::gtk::detail
