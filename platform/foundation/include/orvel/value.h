// Property-list values: string, integer, real, boolean, data, date, array and
// dictionary. A Value owns its whole tree, so copying one is a deep copy.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// A property-list integer covers every signed 64-bit value and the unsigned
// values above INT64_MAX that both plist formats can carry.
class Integer {
 public:
  constexpr Integer(std::int64_t v = 0) : bits_(static_cast<std::uint64_t>(v)), unsigned_(false) {}
  static constexpr Integer fromUnsigned(std::uint64_t v) {
    Integer i;
    i.bits_ = v;
    i.unsigned_ = v > static_cast<std::uint64_t>(INT64_MAX);
    return i;
  }
  // The value when it fits the type asked for.
  std::optional<std::int64_t> asSigned() const;
  std::optional<std::uint64_t> asUnsigned() const;
  bool isNegative() const { return !unsigned_ && static_cast<std::int64_t>(bits_) < 0; }
  // True for values above INT64_MAX (only reachable as unsigned).
  bool isBigUnsigned() const { return unsigned_; }
  // Two's-complement bits: the value itself for non-negative numbers.
  std::uint64_t bits() const { return bits_; }
  std::string toString() const;
  bool operator==(const Integer&) const = default;

 private:
  std::uint64_t bits_;
  bool unsigned_;
};

// A point in time as seconds since 2001-01-01 00:00:00 UTC, the epoch both
// plist formats use.
struct Date {
  double seconds_since_2001 = 0;
  static constexpr double unix_offset = 978307200.0;  // 2001-01-01 in Unix seconds
  static Date fromUnix(double unix_seconds) { return Date{unix_seconds - unix_offset}; }
  double toUnix() const { return seconds_since_2001 + unix_offset; }
  bool operator==(const Date&) const = default;
};

using Data = std::vector<std::uint8_t>;

class Value {
 public:
  enum class Kind { String, Integer, Real, Boolean, Data, Date, Array, Dictionary };
  using Array = std::vector<Value>;
  // Keys sorted, so written files and descriptions do not depend on insertion order.
  using Dictionary = std::map<std::string, Value, std::less<>>;

  // Constructors and copies are defined out of line: inlined into callers,
  // moving the variant trips GCC 12's false -Wmaybe-uninitialized.
  Value(std::string s);
  Value(std::string_view s);
  Value(const char* s);
  Value(Integer i);
  template <std::integral T>
  requires(!std::same_as<T, bool>) Value(T i)
      : Value(std::is_signed_v<T> ? Integer(static_cast<std::int64_t>(i))
                                  : Integer::fromUnsigned(static_cast<std::uint64_t>(i))) {}
  Value(double d);
  Value(bool b);
  Value(orvel::Data d);
  Value(orvel::Date d);
  Value(Array a);
  Value(Dictionary d);
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  Kind kind() const { return static_cast<Kind>(v_.index()); }

  // The value itself when it is of that kind, else null.
  const std::string* asString() const { return std::get_if<std::string>(&v_); }
  std::string* asString() { return std::get_if<std::string>(&v_); }
  const Integer* asInteger() const { return std::get_if<Integer>(&v_); }
  const double* asReal() const { return std::get_if<double>(&v_); }
  const bool* asBool() const { return std::get_if<bool>(&v_); }
  const orvel::Data* asData() const { return std::get_if<orvel::Data>(&v_); }
  const orvel::Date* asDate() const { return std::get_if<orvel::Date>(&v_); }
  const Array* asArray() const { return std::get_if<Array>(&v_); }
  Array* asArray() { return std::get_if<Array>(&v_); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
  Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }

  // Numbers (integer, real or boolean) read as another numeric type, the way
  // readers of these files treat any number; null for other kinds. Reals are
  // truncated toward zero; out-of-range or NaN reals give null.
  std::optional<std::int64_t> toInt64() const;
  std::optional<double> toDouble() const;
  std::optional<bool> toBool() const;

  // Dictionary member, or null when this is no dictionary or the key is absent.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  // Deep equality; reals compare numerically, an integer never equals a real.
  bool operator==(const Value&) const = default;

  // A readable, old-style text form for logs and test failure messages:
  // { key = value; }, ( a, b ), <0a1b>, quoted strings where needed.
  std::string description() const;

 private:
  std::variant<std::string, Integer, double, bool, orvel::Data, orvel::Date, Array, Dictionary> v_;
};

}  // namespace orvel

#pragma GCC visibility pop
