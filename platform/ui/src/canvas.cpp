/*
 * Records paths and draws them, along with images and text, on a Cairo context. A Path only
 * collects operations; setPath replays them into Cairo when the path is filled, stroked or used as
 * a clip. Colors and line width are kept in the Canvas and applied at each drawing call. flipped_
 * tracks whether y runs down at present, because images and text must be turned upright when it
 * runs up, so orientation changes have to go through flipWithin.
 */
#include "orvel/ui/canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace orvel::ui {

Path& Path::moveTo(Point p) {
  ops_.push_back({Op::Move, p, {}, {}});
  return *this;
}
Path& Path::lineTo(Point p) {
  ops_.push_back({Op::Line, p, {}, {}});
  return *this;
}
Path& Path::curveTo(Point c1, Point c2, Point end) {
  ops_.push_back({Op::Curve, c1, c2, end});
  return *this;
}
Path& Path::close() {
  ops_.push_back({Op::Close, {}, {}, {}});
  return *this;
}
Path& Path::rect(const Rect& r) {
  return moveTo(r.origin)
      .lineTo({r.maxX(), r.minY()})
      .lineTo({r.maxX(), r.maxY()})
      .lineTo({r.minX(), r.maxY()})
      .close();
}
Path& Path::oval(const Rect& r) {
  // Four Bézier quarters; k places the control points of a circle's quarter.
  constexpr double k = 0.5522847498;
  const double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
  // Starts at the middle of the side with the largest x and passes the one with the largest y
  // first.
  moveTo({cx + rx, cy});
  curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
  curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
  curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
  curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
  return close();
}
Path& Path::roundedRect(const Rect& r, double radius) {
  // Opposite corners must not overlap: a radius of 4 in a rectangle 10 by 6 becomes 3. A radius of
  // 0 or less gives plain corners.
  radius = std::min({radius, r.width() / 2, r.height() / 2});
  if (radius <= 0) return rect(r);
  constexpr double k = 0.5522847498;
  // Distance of the control points from the corner itself; for a radius of 4 it is about 1.79.
  const double c = radius * (1 - k);
  moveTo({r.minX() + radius, r.minY()});
  lineTo({r.maxX() - radius, r.minY()});
  curveTo({r.maxX() - c, r.minY()}, {r.maxX(), r.minY() + c}, {r.maxX(), r.minY() + radius});
  lineTo({r.maxX(), r.maxY() - radius});
  curveTo({r.maxX(), r.maxY() - c}, {r.maxX() - c, r.maxY()}, {r.maxX() - radius, r.maxY()});
  lineTo({r.minX() + radius, r.maxY()});
  curveTo({r.minX() + c, r.maxY()}, {r.minX(), r.maxY() - c}, {r.minX(), r.maxY() - radius});
  lineTo({r.minX(), r.minY() + radius});
  curveTo({r.minX(), r.minY() + c}, {r.minX() + c, r.minY()}, {r.minX() + radius, r.minY()});
  return close();
}

Canvas::Canvas(cairo_t* cr, bool flipped) : cr_(cr), flipped_(flipped) {}

void Canvas::save() {
  // Cairo saves its own state but knows nothing of the orientation, colors and width kept here.
  // The four stacks grow and shrink together, so restore needs to test only one.
  cairo_save(cr_);
  savedFlipped_.push_back(flipped_);
  savedFill_.push_back(fill_);
  savedStroke_.push_back(stroke_);
  savedLineWidth_.push_back(lineWidth_);
}

void Canvas::restore() {
  if (savedFlipped_.empty()) return;  // unbalanced restore: nothing to go back to
  cairo_restore(cr_);
  flipped_ = savedFlipped_.back();
  fill_ = savedFill_.back();
  stroke_ = savedStroke_.back();
  lineWidth_ = savedLineWidth_.back();
  savedFlipped_.pop_back();
  savedFill_.pop_back();
  savedStroke_.pop_back();
  savedLineWidth_.pop_back();
}

void Canvas::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }

// Maps y to height - y, so with a height of 100 a point at 10 lands at 90. Calling it again with
// the same height undoes it.
void Canvas::flipWithin(double height) {
  cairo_translate(cr_, 0, height);
  cairo_scale(cr_, 1, -1);
  flipped_ = !flipped_;
}

void Canvas::setAntialiasing(bool on) {
  cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void Canvas::setPath(const Path& path) {
  // Drops whatever path is still in the context, which would otherwise be drawn too.
  cairo_new_path(cr_);
  for (const auto& op : path.ops_) {
    switch (op.kind) {
      case Path::Op::Move:
        cairo_move_to(cr_, op.a.x, op.a.y);
        break;
      case Path::Op::Line:
        cairo_line_to(cr_, op.a.x, op.a.y);
        break;
      case Path::Op::Curve:
        cairo_curve_to(cr_, op.a.x, op.a.y, op.b.x, op.b.y, op.c.x, op.c.y);
        break;
      case Path::Op::Close:
        cairo_close_path(cr_);
        break;
    }
  }
}

void Canvas::setSource(const Color& c) { cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha); }

void Canvas::fill(const Path& path) {
  setPath(path);
  setSource(fill_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr_);
}

void Canvas::stroke(const Path& path) {
  setPath(path);
  setSource(stroke_);
  cairo_set_line_width(cr_, lineWidth_);
  cairo_stroke(cr_);
}

void Canvas::fillRect(const Rect& r) { fill(Path().rect(r)); }
void Canvas::strokeRect(const Rect& r) { stroke(Path().rect(r)); }

// Cairo intersects clips, so this can only narrow the area; wrap it in save and restore to widen
// it again. The even-odd rule lets an inner outline cut a hole.
void Canvas::clip(const Path& path, bool evenOdd) {
  setPath(path);
  cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void Canvas::clipRect(const Rect& r) { clip(Path().rect(r)); }

// The result is in the current coordinates, after any translate or flip.
Rect Canvas::clipBounds() const {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  return {x1, y1, x2 - x1, y2 - y1};
}

void Canvas::drawImage(const Image& image, const Rect& source, const Rect& destination, double opacity) {
  const Rect whole{0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())};
  // An empty source stands for the whole image.
  const Rect from = source.isEmpty() ? whole : source;
  if (destination.isEmpty() || from.isEmpty()) return;
  cairo_save(cr_);
  // Work in a y-down box at the destination, whatever this view's orientation.
  if (flipped_) {
    cairo_translate(cr_, destination.x(), destination.y());
  } else {
    cairo_translate(cr_, destination.x(), destination.maxY());
    cairo_scale(cr_, 1, -1);
  }
  // The paint below covers the whole clip, so this keeps parts of the image outside the source
  // rectangle from showing. It is set before scaling, in destination units.
  cairo_rectangle(cr_, 0, 0, destination.width(), destination.height());
  cairo_clip(cr_);
  cairo_scale(cr_, destination.width() / from.width(), destination.height() / from.height());
  // The source rectangle counts y up from the image's bottom; Cairo's image rows go down.
  const double topRow = image.height() - from.maxY();
  // For an image 100 high and a source from y 10 to 40, topRow is 60, and moving the surface up by
  // 60 brings that row to the destination's top edge.
  cairo_set_source_surface(cr_, image.surface(), -from.x(), -topRow);
  cairo_paint_with_alpha(cr_, std::clamp(opacity, 0.0, 1.0));
  cairo_restore(cr_);
}

void Canvas::drawText(std::string_view text, const Rect& box, const TextStyle& style) {
  PangoLayout* layout = pango_cairo_create_layout(cr_);
  PangoFontDescription* description = pango_font_description_from_string(style.font.description.c_str());
  pango_layout_set_font_description(layout, description);
  // The layout keeps its own copy of the description, so this one can be freed at once.
  pango_font_description_free(description);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  if (style.underline) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
  }
  double offset = 0;
  if (style.wraps) {
    // Pango takes widths in units of PANGO_SCALE and reads -1 as no wrapping, so a negative width
    // is raised to 0.
    pango_layout_set_width(layout, static_cast<int>(std::max(0.0, box.width()) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, style.alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                       : style.alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                                 : PANGO_ALIGN_LEFT);
  } else {
    // One line: shortened or cut off at the box's edge, never wrapped, and placed by its alignment.
    detail::setOneLine(layout, box.width(), style.lineBreak);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // In a box 100 wide, text 61 wide leaves 39: centred text starts at 19 and right-aligned text
    // at 39. Text as wide as the box or wider starts at 0.
    const double free = box.width() - width;
    if (free > 0 && style.alignment == TextAlignment::Center)
      offset = std::floor(free / 2);
    else if (free > 0 && style.alignment == TextAlignment::Right)
      offset = free;
  }
  cairo_save(cr_);
  if (flipped_) {
    cairo_translate(cr_, box.x(), box.y());
  } else {
    cairo_translate(cr_, box.x(), box.maxY());
    cairo_scale(cr_, 1, -1);
  }
  // Keeps lines that do not fit in the box from being drawn outside it.
  cairo_rectangle(cr_, 0, 0, box.width(), box.height());
  cairo_clip(cr_);
  setSource(style.color);
  cairo_move_to(cr_, offset, 0);
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
  g_object_unref(layout);
}

// Measures the text and draws it as one line in a box of that size, where alignment has nothing to
// shift. The style is copied so that color and underline carry over.
void Canvas::drawText(std::string_view text, Point at, const TextStyle& style) {
  const Size size = measureText(text, style.font);
  const Rect box = flipped_ ? Rect{at, size} : Rect{at.x, at.y, size.width, size.height};
  TextStyle oneLine = style;
  oneLine.wraps = false;
  oneLine.alignment = TextAlignment::Left;
  drawText(text, box, oneLine);
}

}  // namespace orvel::ui
