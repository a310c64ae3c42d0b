#include "style.h"

#include <charconv>
#include <string>

namespace orvel::ui::gtk::detail {

namespace {

// Fonts are set on the window only, so that every widget inherits them and one set on a control
// reaches its parts (a button's label). Adwaita's controls are taller and wider than the toolkit's frames (an
// entry is 34 px high); these rules give them the sizes of the padding table. Every property that adds to a
// size is set, so another theme's margins do not creep in.
constexpr const char* kStyle = R"css(
window { font-family: Sans; font-size: 10pt; }
label.orvel-label { padding: 0 2px; }
entry { min-height: 20px; min-width: 0; padding: 0 3px; border-width: 1px; margin: 0; }
button { min-height: 22px; min-width: 0; padding: 4px 13px; border-width: 1px; margin: 0; }
checkbutton, radiobutton { padding: 0 2px; margin: 0; min-height: 18px; }
checkbutton label, radiobutton label { margin: 0; padding: 0; }
check, radio { min-width: 14px; min-height: 14px; margin: 0 4px 0 0; padding: 0; border-width: 1px; }
combobox button.combo { min-height: 22px; padding: 1px 7px; }
combobox entry.combo { min-height: 22px; }
combobox entry.combo + button.combo { padding: 1px 2px 1px 3px; }
combobox arrow { min-width: 16px; min-height: 16px; margin: 0; padding: 0; }
notebook > header { padding: 0; border-width: 0; margin: 0; }
notebook > header > tabs { margin: 0; padding: 0; }
notebook > header tab { padding: 3px 10px 4px 10px; min-width: 0; min-height: 0; border-width: 0; margin: 0; }
progressbar { -GtkProgressBar-min-horizontal-bar-width: 0; }
progressbar trough, progressbar progress { min-width: 0; }
label.orvel-box-title { font-size: 8pt; padding: 1px 7px 3px 7px; }
.orvel-small { font-size: 8pt; }
.orvel-mini { font-size: 7pt; }
label.orvel-label.orvel-small, label.orvel-label.orvel-mini { padding: 0 1px 0 2px; }
entry.orvel-small { min-height: 16px; padding: 0 2px; }
entry.orvel-mini { min-height: 13px; padding: 0 2px; }
button.orvel-small { min-height: 16px; padding: 4px 10px; }
button.orvel-mini { min-height: 14px; padding: 3px 9px; }
button.orvel-default { border-color: @theme_selected_bg_color; box-shadow: inset 0 0 0 1px @theme_selected_bg_color; }
checkbutton.orvel-small, radiobutton.orvel-small { min-height: 14px; }
checkbutton.orvel-mini, radiobutton.orvel-mini { min-height: 13px; }
.orvel-small check, .orvel-small radio { min-width: 10px; min-height: 10px; margin: 0 3px 0 0; }
.orvel-mini check, .orvel-mini radio { min-width: 8px; min-height: 8px; margin: 0 3px 0 0; }
combobox.orvel-small button.combo { min-height: 17px; padding: 1px 6px 1px 5px; }
combobox.orvel-mini button.combo { min-height: 14px; padding: 0 5px 0 4px; }
combobox.orvel-small arrow { min-width: 12px; min-height: 12px; }
combobox.orvel-mini arrow { min-width: 10px; min-height: 10px; }
combobox.orvel-small entry.combo { min-height: 19px; padding: 0 2px; }
combobox.orvel-mini entry.combo { min-height: 16px; padding: 0 2px; }
combobox.orvel-small entry.combo + button.combo { padding: 1px 2px 1px 3px; }
combobox.orvel-mini entry.combo + button.combo { padding: 1px 1px 1px 3px; }
button.orvel-segment { min-height: 22px; padding: 0 7px; }
button.orvel-segment.orvel-small { min-height: 17px; padding: 0 5px; }
button.orvel-segment.orvel-mini { min-height: 15px; padding: 0 5px 0 4px; }
button.orvel-pull-down { min-height: 22px; padding: 1px 7px; }
button.orvel-pull-down.orvel-small { min-height: 17px; padding: 1px 6px 1px 5px; }
button.orvel-pull-down.orvel-mini { min-height: 16px; padding: 0 5px 0 4px; }
notebook.orvel-small > header tab { padding: 3px 8px; }
notebook.orvel-mini > header tab { padding: 2px 7px 3px 7px; }
)css";

// The resolution texts are measured at (Pango's for Cairo image surfaces), at which a point of the
// toolkit's layouts is a pixel. GTK would draw at the desktop's font resolution (Xft.dpi,
// GDK_DPI_SCALE), and every text larger than the frame laid out for it would be cut.
constexpr double kMeasuredResolution = 96.0;

void keepMeasuredResolution(GdkScreen* screen) {
  if (gdk_screen_get_resolution(screen) != kMeasuredResolution)
    gdk_screen_set_resolution(screen, kMeasuredResolution);
}

}  // namespace

void applyStyle() {
  static const bool applied = [] {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
    // Kept when the desktop changes its font resolution while the program runs.
    GdkScreen* screen = gdk_screen_get_default();
    keepMeasuredResolution(screen);
    g_signal_connect(screen, "notify::resolution", G_CALLBACK(+[](GdkScreen* changed, GParamSpec*, gpointer) {
                       keepMeasuredResolution(changed);
                     }),
                     nullptr);
    return true;
  }();
  (void)applied;
}

void styleAs(GtkWidget* widget, const char* kindClass, ControlSize size) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  if (kindClass) gtk_style_context_add_class(context, kindClass);
  if (size == ControlSize::Small) gtk_style_context_add_class(context, "orvel-small");
  if (size == ControlSize::Mini) gtk_style_context_add_class(context, "orvel-mini");
}

void styleFont(GtkWidget* widget, const Font& font, ControlSize size) {
  if (font == systemFont(size)) return;
  PangoFontDescription* description = pango_font_description_from_string(font.description.c_str());
  const char* family = pango_font_description_get_family(description);
  const double points = static_cast<double>(pango_font_description_get_size(description)) / PANGO_SCALE;
  const PangoStyle style = pango_font_description_get_style(description);
  std::string css = "* { font-family: \"" + std::string(family ? family : "Sans") +
                    "\"; font-weight: " + std::to_string(pango_font_description_get_weight(description)) +
                    "; font-style: " +
                    (style == PANGO_STYLE_ITALIC    ? "italic"
                     : style == PANGO_STYLE_OBLIQUE ? "oblique"
                                                    : "normal") +
                    ";";
  if (points > 0) {
    // With a point whatever the locale: std::to_string writes a German locale's comma, which the
    // style sheet refuses, and the control loses its size.
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, points);
    css += " font-size: " + std::string(number, written.ptr) + "pt;";
  }
  css += " }";
  pango_font_description_free(description);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  // Above the backend's own style, for this widget only (its parts inherit it).
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_unref(provider);
}

}  // namespace orvel::ui::gtk::detail
