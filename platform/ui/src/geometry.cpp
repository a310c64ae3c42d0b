/*
 * Computes overlap, union, containment, insets and outward rounding of rectangles, and turns
 * points, sizes and rectangles into text and back. The high edges are exclusive when testing
 * points and overlap, so rectangles that merely touch do not intersect. The toString functions
 * write a braced form that the parsers read back through readForm, and a parser returns nullopt
 * when the text does not fit its pattern.
 */
#include "orvel/ui/geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace orvel::ui {

bool intersects(const Rect& a, const Rect& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

Rect intersection(const Rect& a, const Rect& b) {
  // The subtraction below needs a real overlap: x spans 0 to 4 and 6 to 9 would give 4 - 6, a
  // width of -2.
  if (!intersects(a, b)) return {};
  const double x = std::max(a.minX(), b.minX());
  const double y = std::max(a.minY(), b.minY());
  return {x, y, std::min(a.maxX(), b.maxX()) - x, std::min(a.maxY(), b.maxY()) - y};
}

Rect unionOf(const Rect& a, const Rect& b) {
  // An empty rectangle covers nothing, so its origin must not stretch the result.
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const double x = std::min(a.minX(), b.minX());
  const double y = std::min(a.minY(), b.minY());
  return {x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y};
}

bool containsPoint(const Rect& r, Point p) {
  return !r.isEmpty() && p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

bool containsRect(const Rect& outer, const Rect& inner) {
  return !outer.isEmpty() && !inner.isEmpty() && inner.minX() >= outer.minX() &&
         inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() && inner.maxY() <= outer.maxY();
}

// Positive amounts shrink the rectangle on both sides and negative ones grow it. The size is not
// clamped: a width of 10 inset by 6 becomes -2.
Rect insetBy(const Rect& r, double dx, double dy) {
  return {r.x() + dx, r.y() + dy, r.width() - 2 * dx, r.height() - 2 * dy};
}

Rect offsetBy(const Rect& r, double dx, double dy) { return {r.x() + dx, r.y() + dy, r.width(), r.height()}; }

Rect integral(const Rect& r) {
  if (r.isEmpty()) return {};
  const double x = std::floor(r.minX());
  const double y = std::floor(r.minY());
  // Edges round outward, not the size: x 0.5 with width 1 spans 0.5 to 1.5 and becomes 0 to 2.
  return {x, y, std::ceil(r.maxX()) - x, std::ceil(r.maxY()) - y};
}

std::string formatNumber(double v) {
  if (v == 0) return "0";  // also -0
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // whatever the locale.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

std::string toString(Point p) { return "{" + formatNumber(p.x) + ", " + formatNumber(p.y) + "}"; }
std::string toString(Size s) { return "{" + formatNumber(s.width) + ", " + formatNumber(s.height) + "}"; }
std::string toString(const Rect& r) { return "{" + toString(r.origin) + ", " + toString(r.size) + "}"; }

namespace {

// Reads the numbers of a braced form; the shape (which braces hold which numbers) is given as a
// pattern of '{', '}', 'n' and ','.
std::optional<std::vector<double>> readForm(std::string_view text, std::string_view pattern) {
  std::vector<double> numbers;
  std::size_t at = 0;
  const auto skipSpace = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
  };
  for (const char expected : pattern) {
    skipSpace();
    if (expected == 'n') {
      double value = 0;
      const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
      // from_chars also accepts inf and nan, which the isfinite test turns away.
      if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
      at = static_cast<std::size_t>(result.ptr - text.data());
      numbers.push_back(value);
    } else {
      if (at >= text.size() || text[at] != expected) return std::nullopt;
      ++at;
    }
  }
  skipSpace();
  // Anything but space after the last brace spoils the form, so "{1,2} x" is refused.
  if (at != text.size()) return std::nullopt;
  return numbers;
}

}  // namespace

std::optional<Point> pointFromString(std::string_view text) {
  // A match yields one number for each n in the pattern, so the indexes used below exist.
  const auto n = readForm(text, "{n,n}");
  if (!n) return std::nullopt;
  return Point{(*n)[0], (*n)[1]};
}

std::optional<Size> sizeFromString(std::string_view text) {
  const auto n = readForm(text, "{n,n}");
  if (!n) return std::nullopt;
  return Size{(*n)[0], (*n)[1]};
}

std::optional<Rect> rectFromString(std::string_view text) {
  const auto n = readForm(text, "{{n,n},{n,n}}");
  if (!n) return std::nullopt;
  return Rect{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
}

}  // namespace orvel::ui
