// Reading the fields of the dictionaries the notifier keeps (feed items, feeds, outlines).
#pragma once

#include <string>
#include <string_view>

#include "Quillon/QNFoundationExtend.h"
#include "orvel/value.h"

namespace qn {

// The text under `key`, or null when there is none or it is no text.
inline const std::string* Text(const orvel::Value::Dictionary& item, std::string_view key) {
    const auto found = item.find(key);
    return found == item.end() ? nullptr : found->second.asString();
}

// Whether the text under `key` is `wanted`, ignoring case.
inline bool TextIs(const orvel::Value::Dictionary& item, std::string_view key, std::string_view wanted) {
    const std::string* text = Text(item, key);
    return text != nullptr && IsEqualToStringCaseInsensitive(*text, wanted);
}

// A difference as a comparison answers it: -1, 0 or 1.
inline int Sign(double difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

}  // namespace qn
