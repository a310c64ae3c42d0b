/*
 * Spells NaN and both infinities by hand and leaves finite values to std::to_chars, which writes
 * no terminator.
 */
#include "real_text.h"

#include <charconv>
#include <cmath>

namespace orvel::detail {

std::string realText(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, res.ptr);
}

}  // namespace orvel::detail
