// Drawing for views, over Cairo: each view draws in its own coordinates (y up unless the view is
// flipped); text and pictures come out upright either way.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvel/ui/geometry.h"
#include "orvel/ui/image.h"
#include "orvel/ui/property_value.h"
#include "orvel/ui/text_metrics.h"

typedef struct _cairo cairo_t;

namespace orvel::ui {

class Path {
 public:
  Path& moveTo(Point p);
  Path& lineTo(Point p);
  Path& curveTo(Point c1, Point c2, Point end);
  Path& close();
  Path& rect(const Rect& r);
  Path& oval(const Rect& r);
  Path& roundedRect(const Rect& r, double radius);

 private:
  friend class Canvas;
  struct Op {
    enum Kind { Move, Line, Curve, Close } kind;
    Point a, b, c;
  };
  std::vector<Op> ops_;
};

struct TextStyle {
  Font font;
  Color color = Color::black();
  bool underline = false;
  TextAlignment alignment = TextAlignment::Left;
  bool wraps = false;  // else one line, ended at the box's edge as `lineBreak` says
  LineBreakMode lineBreak = LineBreakMode::Clipping;
};

class Canvas {
 public:
  // Draws through `cr`, whose current user space is taken as y-down (as Cairo's own) when
  // `flipped`, else y-up.
  Canvas(cairo_t* cr, bool flipped);

  bool isFlipped() const { return flipped_; }
  void save();
  void restore();
  // Moves the origin; `flip` turns the y axis over within a box of `height`.
  void translate(double dx, double dy);
  void flipWithin(double height);

  void setFillColor(const Color& c) { fill_ = c; }
  void setStrokeColor(const Color& c) { stroke_ = c; }
  void setLineWidth(double w) { lineWidth_ = w; }
  void setAntialiasing(bool on);

  void fill(const Path& path);
  void stroke(const Path& path);
  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  // Narrows later drawing to the path's inside; with `evenOdd` regions enclosed twice are out.
  void clip(const Path& path, bool evenOdd = false);
  void clipRect(const Rect& r);
  // What the clip leaves of the drawing, in the current coordinates.
  Rect clipBounds() const;

  // The part `source` of the image (in its pixels, y up from its bottom like a view) scaled into
  // `destination`, at `opacity` (0-1). An empty source means the whole image.
  void drawImage(const Image& image, const Rect& source, const Rect& destination, double opacity = 1.0);
  // Text in a box; one line is placed at the top of the box (its upper edge in y-up views too).
  void drawText(std::string_view text, const Rect& box, const TextStyle& style);
  // One line whose top-left corner (y-up: bottom-left of the line's box) is at `at`.
  void drawText(std::string_view text, Point at, const TextStyle& style);

  cairo_t* cairo() const { return cr_; }

 private:
  void setPath(const Path& path);
  void setSource(const Color& c);

  cairo_t* cr_;
  bool flipped_;
  std::vector<bool> savedFlipped_;
  Color fill_ = Color::black();
  Color stroke_ = Color::black();
  double lineWidth_ = 1.0;
  std::vector<Color> savedFill_, savedStroke_;
  std::vector<double> savedLineWidth_;
};

}  // namespace orvel::ui
