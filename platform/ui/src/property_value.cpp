/*
 * Converts property values between their stored kinds and the plain types that properties ask for,
 * and colours to and from hex text. A PropertyValue holds one alternative at a time in v_. The
 * numeric conversions look only at a plain Value and give nullopt for the rest, while toBool() and
 * description() also cover objects, lists, colours and markers.
 */
#include "orvel/ui/property_value.h"

#include <cstdio>
#include <cstdlib>

#include "orvel/ui/geometry.h"
#include "orvel/ui/object.h"

namespace orvel::ui {

// Takes "#rrggbb" or "#rrggbbaa" in either case; any other length or character gives nullopt.
// Alpha stays 1 when it is left out, so "#ff8000" gives 1, 128/255, 0 and 1.
std::optional<Color> Color::fromHex(std::string_view text) {
  if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9)) return std::nullopt;
  double parts[4] = {0, 0, 0, 1};
  // i steps over the digit pairs while n counts the components; the length check above keeps n
  // below 4.
  for (std::size_t i = 1, n = 0; i < text.size(); i += 2, ++n) {
    int byte = 0;
    for (std::size_t j = i; j < i + 2; ++j) {
      const char c = text[j];
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return std::nullopt;
      byte = byte * 16 + digit;
    }
    parts[n] = byte / 255.0;
  }
  return Color{parts[0], parts[1], parts[2], parts[3]};
}

std::string Color::hex() const {
  // Components outside 0 to 1 are clamped, and adding 0.5 rounds to the nearest byte: 0.5 becomes
  // 128, written "80". Bytes read by fromHex() therefore come back unchanged.
  const auto byte = [](double v) { return static_cast<unsigned>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255 + 0.5); };
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", byte(red), byte(green), byte(blue), byte(alpha));
  return buffer;
}

PropertyValue::PropertyValue(std::shared_ptr<Object> o) {
  // A null pointer is not stored, so v_ keeps its default instead of holding an object that is not
  // there.
  if (o) v_ = std::move(o);
}

Object* PropertyValue::object() const {
  const auto* o = std::get_if<std::shared_ptr<Object>>(&v_);
  return o ? o->get() : nullptr;
}

std::shared_ptr<Object> PropertyValue::objectPtr() const {
  const auto* o = std::get_if<std::shared_ptr<Object>>(&v_);
  return o ? *o : nullptr;
}

std::optional<Marker> PropertyValue::marker() const {
  const auto* m = std::get_if<Marker>(&v_);
  return m ? std::optional<Marker>(*m) : std::nullopt;
}

// The value's own conversion goes first. Failing that, a string is false only when empty, "0" or
// "NO", and other values are true. Objects, lists and colours count as true, markers and none as
// false.
bool PropertyValue::toBool() const {
  if (const auto* v = value()) {
    if (const auto b = v->toBool()) return *b;
    if (const auto* s = v->asString()) return !s->empty() && *s != "0" && *s != "NO";
    return true;
  }
  if (object() || objects() || color()) return true;
  return false;
}

std::optional<std::int64_t> PropertyValue::toInt() const {
  const auto* v = value();
  if (!v) return std::nullopt;
  if (const auto i = v->toInt64()) return i;
  if (const auto* s = v->asString()) {
    char* end = nullptr;
    const long long parsed = std::strtoll(s->c_str(), &end, 10);
    // The number must reach the end of the string: "12" converts, "12px" and "" do not.
    if (!s->empty() && end && *end == '\0') return parsed;
  }
  return std::nullopt;
}

std::optional<double> PropertyValue::toDouble() const {
  const auto* v = value();
  if (!v) return std::nullopt;
  if (const auto d = v->toDouble()) return d;
  if (const auto* s = v->asString()) {
    char* end = nullptr;
    const double parsed = std::strtod(s->c_str(), &end);
    if (!s->empty() && end && *end == '\0') return parsed;
  }
  return std::nullopt;
}

// Meant for use as text, so none becomes an empty string here, where description() says "none",
// and booleans become "1" or "0".
std::string PropertyValue::toString() const {
  if (const auto* v = value()) {
    if (const auto* s = v->asString()) return *s;
    if (const auto* b = v->asBool()) return *b ? "1" : "0";
    if (const auto* i = v->asInteger()) return i->toString();
    if (const auto* d = v->asReal()) return formatNumber(*d);
    return v->description();
  }
  if (isNone()) return "";
  return description();
}

std::string PropertyValue::description() const {
  if (isNone()) return "none";
  if (const auto* v = value()) return v->description();
  if (const auto* c = color()) return c->hex();
  if (const auto* o = object()) return "<" + o->className() + ">";
  if (const auto* list = objects()) return "(" + std::to_string(list->size()) + " objects)";
  // Every other kind has returned by now, so a marker must be present to dereference. A new
  // alternative in v_ needs its own branch above this line.
  return *marker() == Marker::NoSelection ? "<no selection>" : "<multiple values>";
}

bool PropertyValue::operator==(const PropertyValue& other) const { return v_ == other.v_; }

}  // namespace orvel::ui
