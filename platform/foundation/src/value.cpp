/*
 * Builds, converts and describes values that hold one of several kinds. The numeric conversions
 * try integer, boolean and real and return nothing for other kinds, so a string of digits is not
 * parsed. A description is made by walking the value recursively and writing nested arrays and
 * dictionaries into one shared string, indented by depth. A key lookup hands out a pointer into
 * the value's own dictionary, not a copy.
 */
#include "orvel/value.h"

#include <cmath>
#include <cstdio>

#include "date_text.h"
#include "real_text.h"

namespace orvel {

Value::Value(std::string s) : v_(std::move(s)) {}
Value::Value(std::string_view s) : v_(std::string(s)) {}
Value::Value(const char* s) : v_(std::string(s)) {}
Value::Value(Integer i) : v_(i) {}
Value::Value(double d) : v_(d) {}
Value::Value(bool b) : v_(b) {}
Value::Value(orvel::Data d) : v_(std::move(d)) {}
Value::Value(orvel::Date d) : v_(d) {}
Value::Value(Array a) : v_(std::move(a)) {}
Value::Value(Dictionary d) : v_(std::move(d)) {}
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

// unsigned_ tells how bits_ is to be read: all 64 bits set mean -1 without it and
// 18446744073709551615 with it.
std::optional<std::int64_t> Integer::asSigned() const {
  if (unsigned_) return std::nullopt;
  return static_cast<std::int64_t>(bits_);
}

std::optional<std::uint64_t> Integer::asUnsigned() const {
  if (isNegative()) return std::nullopt;
  return bits_;
}

std::string Integer::toString() const {
  return unsigned_ ? std::to_string(bits_) : std::to_string(static_cast<std::int64_t>(bits_));
}

std::optional<std::int64_t> Value::toInt64() const {
  if (const auto* i = asInteger()) return i->isBigUnsigned() ? std::optional<std::int64_t>() : i->asSigned();
  if (const auto* b = asBool()) return *b ? 1 : 0;
  if (const auto* r = asReal()) {
    // Range check before the cast: converting an out-of-range double is undefined.
    if (!std::isfinite(*r) || *r >= 9223372036854775808.0 || *r < -9223372036854775808.0) return std::nullopt;
    // The cast cuts toward zero: 2.9 gives 2 and -2.9 gives -2. Of the bounds above, -2^63 itself
    // fits an int64 while 2^63 does not, so one is allowed and the other refused.
    return static_cast<std::int64_t>(*r);
  }
  return std::nullopt;
}

std::optional<double> Value::toDouble() const {
  // A negative integer is cast to signed first, or -1 would come out as about 1.8e19. Beyond 2^53
  // the nearest double may differ from the integer.
  if (const auto* i = asInteger())
    return i->isNegative() ? static_cast<double>(static_cast<std::int64_t>(i->bits()))
                           : static_cast<double>(i->bits());
  if (const auto* b = asBool()) return *b ? 1.0 : 0.0;
  if (const auto* r = asReal()) return *r;
  return std::nullopt;
}

std::optional<bool> Value::toBool() const {
  if (const auto* b = asBool()) return *b;
  if (const auto* i = asInteger()) return i->bits() != 0;
  // NaN compares unequal to zero and so counts as true; -0.0 counts as false.
  if (const auto* r = asReal()) return *r != 0.0;
  return std::nullopt;
}

// nullptr means either no dictionary or no such key; the result does not tell which.
const Value* Value::find(std::string_view key) const {
  const auto* dict = asDictionary();
  if (!dict) return nullptr;
  const auto it = dict->find(key);
  return it == dict->end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

namespace {

bool isBareWord(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '$' || c == '.' || c == '/' || c == ':' || c == '-';
    if (!ok) return false;
  }
  return true;
}

void appendQuoted(std::string& out, std::string_view s) {
  if (isBareWord(s)) {
    out += s;
    return;
  }
  out += '"';
  // Unsigned, so that UTF-8 bytes from 0x80 up do not count as below 0x20 and are copied
  // unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          char esc[8];
          // Padded to three octal digits, so that a digit after the escape is not taken as part of
          // it: 0x1B gives \033.
          std::snprintf(esc, sizeof esc, "\\%03o", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// The caller has already indented the first line; pad serves the lines after it, and children go
// one level deeper.
void describe(const Value& v, std::string& out, int indent) {
  const std::string pad(static_cast<size_t>(indent) * 4, ' ');
  switch (v.kind()) {
    case Value::Kind::String:
      appendQuoted(out, *v.asString());
      break;
    case Value::Kind::Integer:
      out += v.asInteger()->toString();
      break;
    case Value::Kind::Real:
      out += detail::realText(*v.asReal());
      break;
    case Value::Kind::Boolean:
      out += *v.asBool() ? "true" : "false";
      break;
    case Value::Kind::Data: {
      static const char hex[] = "0123456789abcdef";
      out += '<';
      for (size_t i = 0; i < v.asData()->size(); ++i) {
        // A blank between groups of four bytes: five bytes 01 to 05 give <01020304 05>.
        if (i && i % 4 == 0) out += ' ';
        const auto b = (*v.asData())[i];
        out += hex[b >> 4];
        out += hex[b & 15];
      }
      out += '>';
      break;
    }
    case Value::Kind::Date: {
      const auto text = detail::formatIso8601(*v.asDate());
      // formatIso8601() may return no text; the raw seconds are shown then.
      out += text ? *text : "date " + std::to_string(v.asDate()->seconds_since_2001) + " s after 2001";
      break;
    }
    case Value::Kind::Array: {
      const auto& a = *v.asArray();
      if (a.empty()) {
        out += "()";
        break;
      }
      out += "(\n";
      for (size_t i = 0; i < a.size(); ++i) {
        out += pad + "    ";
        describe(a[i], out, indent + 1);
        out += i + 1 < a.size() ? ",\n" : "\n";
      }
      out += pad + ")";
      break;
    }
    case Value::Kind::Dictionary: {
      const auto& d = *v.asDictionary();
      if (d.empty()) {
        out += "{}";
        break;
      }
      out += "{\n";
      for (const auto& [key, value] : d) {
        out += pad + "    ";
        appendQuoted(out, key);
        out += " = ";
        describe(value, out, indent + 1);
        out += ";\n";
      }
      out += pad + "}";
      break;
    }
  }
}

}  // namespace

std::string Value::description() const {
  std::string out;
  describe(*this, out, 0);
  return out;
}

}  // namespace orvel
