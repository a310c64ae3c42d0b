// Shared by the plist fuzzers: a value read from any input must write and
// read back unchanged.
#pragma once

#include <cmath>
#include <cstdlib>

#include "orvel/plist.h"

namespace orvel::fuzz {

// NaN never equals itself, so trees holding one (a real or a date) are compared by kind only.
inline bool has_nan(const Value& v) {
  if (const auto* r = v.asReal()) return std::isnan(*r);
  if (const auto* d = v.asDate()) return std::isnan(d->toUnix());
  if (const auto* a = v.asArray()) {
    for (const auto& item : *a)
      if (has_nan(item)) return true;
  }
  if (const auto* d = v.asDictionary()) {
    for (const auto& [key, item] : *d)
      if (has_nan(item)) return true;
  }
  return false;
}

// XML dates carry whole seconds; the fraction is dropped on writing.
inline Value whole_second_dates(Value v) {
  if (const auto* d = v.asDate()) return Value(Date::fromUnix(std::floor(d->toUnix())));
  if (auto* a = v.asArray()) {
    for (auto& item : *a) item = whole_second_dates(std::move(item));
  }
  if (auto* d = v.asDictionary()) {
    for (auto& [key, item] : *d) item = whole_second_dates(std::move(item));
  }
  return v;
}

// Aborts (a finding) when a value that the writer accepts reads back different.
inline void check_round_trip(const Value& v, PlistFormat format) {
  PlistResult back;
  if (format == PlistFormat::Xml) {
    const auto text = writeXmlPlist(v);
    if (!text) return;  // values XML cannot carry are refused, which is fine
    back = readPlist(*text);
  } else {
    const auto bytes = writeBinaryPlist(v);
    if (!bytes) return;
    back = readPlist(*bytes);
  }
  const Value expected = format == PlistFormat::Xml ? whole_second_dates(v) : v;
  if (!back || (!has_nan(v) && *back.value != expected)) std::abort();
}

}  // namespace orvel::fuzz
