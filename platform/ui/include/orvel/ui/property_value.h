// What a named property of an interface object holds: nothing, a property-list value, a colour,
// an object, a list of objects, or one of the markers that controllers answer for a selection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvel/value.h"

namespace orvel::ui {

class Object;

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const Color&) const = default;

  static Color black() { return {0, 0, 0, 1}; }
  static Color white() { return {1, 1, 1, 1}; }
  static Color red_() { return {1, 0, 0, 1}; }
  static Color clear() { return {0, 0, 0, 0}; }
  // "#rrggbb" or "#rrggbbaa"; nothing for anything else.
  static std::optional<Color> fromHex(std::string_view text);
  std::string hex() const;
};

// Placeholders a controller answers for "selection.<key>".
enum class Marker { NoSelection, MultipleValues };

class PropertyValue {
 public:
  using Objects = std::vector<std::shared_ptr<Object>>;

  PropertyValue() = default;  // none
  PropertyValue(orvel::Value v) : v_(std::move(v)) {}
  PropertyValue(const char* s) : v_(orvel::Value(s)) {}
  PropertyValue(std::string s) : v_(orvel::Value(std::move(s))) {}
  PropertyValue(bool b) : v_(orvel::Value(b)) {}
  PropertyValue(int i) : v_(orvel::Value(static_cast<std::int64_t>(i))) {}
  PropertyValue(std::int64_t i) : v_(orvel::Value(i)) {}
  PropertyValue(double d) : v_(orvel::Value(d)) {}
  PropertyValue(Color c) : v_(c) {}
  PropertyValue(std::shared_ptr<Object> o);
  PropertyValue(Objects list) : v_(std::move(list)) {}
  PropertyValue(Marker m) : v_(m) {}

  bool isNone() const { return v_.index() == 0; }
  const orvel::Value* value() const { return std::get_if<orvel::Value>(&v_); }
  const Color* color() const { return std::get_if<Color>(&v_); }
  Object* object() const;
  std::shared_ptr<Object> objectPtr() const;
  const Objects* objects() const { return std::get_if<Objects>(&v_); }
  std::optional<Marker> marker() const;

  // Truth as a binding reads it: none, false, 0, "" and markers are false; objects are true.
  bool toBool() const;
  // Numbers (and numeric strings); nothing otherwise.
  std::optional<std::int64_t> toInt() const;
  std::optional<double> toDouble() const;
  // Strings as they are, numbers in their text form, none as "".
  std::string toString() const;
  // A readable form for dumps and failure messages.
  std::string description() const;

  bool operator==(const PropertyValue& other) const;

 private:
  std::variant<std::monostate, orvel::Value, Color, std::shared_ptr<Object>, Objects, Marker> v_;
};

}  // namespace orvel::ui
