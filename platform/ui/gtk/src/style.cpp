#include "style.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/text_metrics.h"

namespace orvel::ui::gtk {

namespace {

// The resolution texts are measured at (Pango's for Cairo image surfaces), at which a point of the
// toolkit's layouts is a pixel.
constexpr double kMeasuredResolution = 96.0;
constexpr double kLeastScale = 0.5, kGreatestScale = 4;

}  // namespace

double layoutScale() {
  GdkScreen* screen = gdk_screen_get_default();
  const double resolution = screen ? gdk_screen_get_resolution(screen) : -1;
  // An unset resolution (-1) is GTK's 96; one far out of reason is held to what still lays out.
  if (!(resolution > 0)) return 1;
  return std::clamp(resolution / kMeasuredResolution, kLeastScale, kGreatestScale);
}

GdkRectangle contentPixels(const Rect& rect, double height) {
  const double scale = layoutScale();
  const auto pixels = [scale](double points) { return static_cast<int>(std::lround(points * scale)); };
  return {pixels(rect.x()), pixels(height - rect.maxY()), pixels(rect.width()), pixels(rect.height())};
}

}  // namespace orvel::ui::gtk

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

// Loaded once: GTK warns of the style property as deprecated once a progress bar exists, but still
// gives the bar a least width of its own without it.
constexpr const char* kFixedStyle = "progressbar { -GtkProgressBar-min-horizontal-bar-width: 0; }";

// The style at the layout's scale: every length in pixels times the scale, rounded (fonts are in
// points and follow the font resolution themselves).
std::string scaledStyle(double scale) {
  std::string css;
  const std::string_view style = kStyle;
  std::size_t copied = 0;
  for (std::size_t px = style.find("px"); px != std::string_view::npos; px = style.find("px", px + 2)) {
    std::size_t digits = px;
    while (digits > copied && std::isdigit(static_cast<unsigned char>(style[digits - 1]))) --digits;
    if (digits == px) continue;
    int length = 0;
    std::from_chars(style.data() + digits, style.data() + px, length);
    css.append(style.substr(copied, digits - copied));
    // Rounded down, so that lengths that add up to a frame's never come to more than the scaled frame.
    css += std::to_string(length == 0 ? 0 : std::max(1, static_cast<int>(std::floor(length * scale))));
    copied = px;
  }
  css.append(style.substr(copied));
  return css;
}

// The provider holding the style, loaded again at the new scale when the desktop changes its font
// resolution while the program runs; texts are measured at that scale from then on.
void loadScaledStyle(GtkCssProvider* provider) {
  gtk_css_provider_load_from_data(provider, scaledStyle(layoutScale()).c_str(), -1, nullptr);
  setMeasuringScale(layoutScale());
}

}  // namespace

void applyStyle() {
  static const bool applied = [] {
    GdkScreen* screen = gdk_screen_get_default();
    // Kept for the program's life, as the screen's style holds it.
    GtkCssProvider* provider = gtk_css_provider_new();
    loadScaledStyle(provider);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_signal_connect_object(
        screen, "notify::resolution",
        G_CALLBACK(+[](GdkScreen*, GParamSpec*, gpointer data) { loadScaledStyle(GTK_CSS_PROVIDER(data)); }),
        provider, GConnectFlags(0));
    g_object_unref(provider);
    GtkCssProvider* fixed = gtk_css_provider_new();
    gtk_css_provider_load_from_data(fixed, kFixedStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(fixed),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(fixed);
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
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
