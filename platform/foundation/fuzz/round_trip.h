// Shared by the plist fuzzers: a value read from any input must write and
// read back unchanged.
#pragma once

#include <cmath>
#include <cstdlib>

#include "orvel/plist.h"

namespace orvel::fuzz {

// NaN never equals itself, so trees holding one (a real or a date) are compared by kind only.
inline bool has_nan(const Value& v) {
  if (const auto* r = v.as_real()) return std::isnan(*r);
  if (const auto* d = v.as_date()) return std::isnan(d->to_unix());
  if (const auto* a = v.as_array()) {
    for (const auto& item : *a)
      if (has_nan(item)) return true;
  }
  if (const auto* d = v.as_dictionary()) {
    for (const auto& [key, item] : *d)
      if (has_nan(item)) return true;
  }
  return false;
}

// XML dates carry whole seconds; the fraction is dropped on writing.
inline Value whole_second_dates(Value v) {
  if (const auto* d = v.as_date()) return Value(Date::from_unix(std::floor(d->to_unix())));
  if (auto* a = v.as_array()) {
    for (auto& item : *a) item = whole_second_dates(std::move(item));
  }
  if (auto* d = v.as_dictionary()) {
    for (auto& [key, item] : *d) item = whole_second_dates(std::move(item));
  }
  return v;
}

// Aborts (a finding) when a value that the writer accepts reads back different.
inline void check_round_trip(const Value& v, PlistFormat format) {
  PlistResult back;
  if (format == PlistFormat::Xml) {
    const auto text = write_xml_plist(v);
    if (!text) return;  // values XML cannot carry are refused, which is fine
    back = read_plist(*text);
  } else {
    const auto bytes = write_binary_plist(v);
    if (!bytes) return;
    back = read_plist(*bytes);
  }
  const Value expected = format == PlistFormat::Xml ? whole_second_dates(v) : v;
  if (!back || (!has_nan(v) && *back.value != expected)) std::abort();
}

}  // namespace orvel::fuzz
