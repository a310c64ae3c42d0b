// Reading and making the record file's entries, whatever kinds of values a file holds.
#pragma once

#include <string>
#include <string_view>

#include "orvel/value.h"

namespace QNARecLib2 {

using orvel::Value;

// The value for `key` when it is of `kind`, else null.
const Value* ObjectForKey(const Value::Dictionary& dictionary, std::string_view key, Value::Kind kind);
// The value's truth when it is a boolean or a number; else false.
bool BOOLForKey(const Value::Dictionary& dictionary, std::string_view key);
// The value when it is a non-empty string; else the empty string.
std::string RecStringForKey(const Value::Dictionary& dictionary, std::string_view key);
// The dictionary under `key`; anything else there is replaced by a new empty dictionary.
Value::Dictionary& MutableDictionaryForKey(Value::Dictionary& dictionary, std::string_view key);

}  // namespace QNARecLib2
