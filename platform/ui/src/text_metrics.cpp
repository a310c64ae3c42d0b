#include "orvel/ui/text_metrics.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

namespace orvel::ui {

namespace {

// Pixels per point of the screen the texts are shown on (1 without a display).
double g_measuringScale = 1;

// One measuring context for the process, made on an image surface as drawing contexts are, so
// that measured and drawn text agree; no display is needed.
PangoContext* measuringContext() {
  static PangoContext* context = [] {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoContext* made = pango_cairo_create_context(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return made;
  }();
  return context;
}

}  // namespace

namespace detail {

PangoLayout* makeLayout(std::string_view text, const Font& font) {
  PangoContext* context = measuringContext();
  // At the screen's resolution: hinting rounds each glyph at the size it is drawn at, so a text is
  // not its size at 96 dpi times the scale.
  if (const double resolution = 96 * g_measuringScale;
      pango_cairo_context_get_resolution(context) != resolution)
    pango_cairo_context_set_resolution(context, resolution);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* description = pango_font_description_from_string(font.description.c_str());
  // A size in pixels ("Sans 11px") is one in points too, which the resolution leaves alone.
  if (g_measuringScale != 1 && pango_font_description_get_size_is_absolute(description))
    pango_font_description_set_absolute_size(description,
                                             pango_font_description_get_size(description) * g_measuringScale);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  return layout;
}

void setOneLine(PangoLayout* layout, double width, LineBreakMode mode) {
  if (mode == LineBreakMode::Clipping) return;
  pango_layout_set_width(layout, static_cast<int>(std::max(0.0, width) * PANGO_SCALE));
  pango_layout_set_ellipsize(layout, mode == LineBreakMode::TruncatingHead     ? PANGO_ELLIPSIZE_START
                                     : mode == LineBreakMode::TruncatingMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                               : PANGO_ELLIPSIZE_END);
}

}  // namespace detail

Size measureText(std::string_view text, const Font& font) {
  PangoLayout* layout = detail::makeLayout(text, font);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return {width / g_measuringScale, height / g_measuringScale};
}

double wrappedTextHeight(std::string_view text, const Font& font, double width) {
  PangoLayout* layout = detail::makeLayout(text, font);
  pango_layout_set_width(layout, static_cast<int>(std::max(1.0, width) * g_measuringScale * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  int w = 0, height = 0;
  pango_layout_get_pixel_size(layout, &w, &height);
  g_object_unref(layout);
  return height / g_measuringScale;
}

std::string shownLine(std::string_view text, const Font& font, double width, LineBreakMode mode) {
  PangoLayout* layout = detail::makeLayout(text, font);
  detail::setOneLine(layout, width * g_measuringScale, mode);
  // The runs lie left to right; put back in text order, with "…" for the run Pango put in place
  // of the text it left out.
  std::vector<const PangoItem*> items;
  for (GSList* run = pango_layout_get_line_readonly(layout, 0)->runs; run; run = run->next)
    items.push_back(static_cast<PangoGlyphItem*>(run->data)->item);
  std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->offset < b->offset; });
  std::string shown;
  for (const PangoItem* item : items) {
    if (item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS)
      shown += "\u2026";
    else
      shown.append(
          text.substr(static_cast<std::size_t>(item->offset), static_cast<std::size_t>(item->length)));
  }
  g_object_unref(layout);
  return shown;
}

double baselineOffset(const Font& font) {
  PangoLayout* layout = detail::makeLayout("Xg", font);
  const int baseline = pango_layout_get_baseline(layout);
  g_object_unref(layout);
  return static_cast<double>(baseline) / PANGO_SCALE / g_measuringScale;
}

void setMeasuringScale(double scale) {
  assert(scale > 0);
  g_measuringScale = scale;
}

}  // namespace orvel::ui
