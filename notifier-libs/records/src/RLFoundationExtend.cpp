#include "RLFoundationExtend.h"

namespace QNARecLib2 {

const Value* ObjectForKey(const Value::Dictionary& dictionary, std::string_view key, Value::Kind kind) {
    const auto found = dictionary.find(key);
    return found != dictionary.end() && found->second.kind() == kind ? &found->second : nullptr;
}

bool BOOLForKey(const Value::Dictionary& dictionary, std::string_view key) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) return false;
    const Value& value = found->second;
    if (value.asBool()) return *value.asBool();
    if (value.asInteger() || value.asReal()) return value.toDouble().value_or(0) != 0;
    return false;
}

std::string RecStringForKey(const Value::Dictionary& dictionary, std::string_view key) {
    const Value* value = ObjectForKey(dictionary, key, Value::Kind::String);
    return value ? *value->asString() : std::string();
}

Value::Dictionary& MutableDictionaryForKey(Value::Dictionary& dictionary, std::string_view key) {
    auto found = dictionary.find(key);
    if (found == dictionary.end())
        found = dictionary.emplace(std::string(key), Value(Value::Dictionary{})).first;
    if (found->second.asDictionary() == nullptr) found->second = Value(Value::Dictionary{});
    return *found->second.asDictionary();
}

}  // namespace QNARecLib2
