// Points, sizes and rectangles in doubles. The origin is at the lower left and y grows upwards,
// unless a view says it is flipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvel::ui {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(Point o, Size s) : origin(o), size(s) {}
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width * 0.5; }
  double midY() const { return origin.y + size.height * 0.5; }
  // Zero or negative width or height.
  bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }
  bool operator==(const Rect&) const = default;
};

// Only rectangles of positive width and height meet, and only when they overlap in area:
// rectangles that merely touch, or one of zero width, do not intersect.
bool intersects(const Rect& a, const Rect& b);
// The common area; the zero rectangle when they do not intersect.
Rect intersection(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty one counts as absent.
Rect unionOf(const Rect& a, const Rect& b);
// The point lies inside: min edges included, max edges excluded (in a flipped view the
// same rule in its own coordinates).
bool containsPoint(const Rect& r, Point p);
bool containsRect(const Rect& outer, const Rect& inner);
Rect insetBy(const Rect& r, double dx, double dy);
Rect offsetBy(const Rect& r, double dx, double dy);
// Rounded outwards to whole numbers.
Rect integral(const Rect& r);

// Text forms "{x, y}", "{w, h}" and "{{x, y}, {w, h}}", numbers in their shortest form
// ("10", "0.5", "-3.25"). The readers accept any spacing and answer nothing for anything else.
std::string toString(Point p);
std::string toString(Size s);
std::string toString(const Rect& r);
std::optional<Point> pointFromString(std::string_view text);
std::optional<Size> sizeFromString(std::string_view text);
std::optional<Rect> rectFromString(std::string_view text);

// A number as the text forms write it.
std::string formatNumber(double v);

}  // namespace orvel::ui
