/*
 * Looks up entries by key with their kind checked, so that an unexpected kind of value yields
 * null, false or an empty string instead of a bad access. The text helpers check UTF-8 where a
 * record's bytes become text and where case is folded; the other direction copies bytes as they
 * are. The short property list overloads forward to the ones with options, which do the work and
 * report the reason for a failure.
 */
#include "RLFoundationExtend.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "orvel/text.h"

namespace QNARecLib2 {

const Value* ObjectForKey(const Value::Dictionary& dictionary, std::string_view key, Value::Kind kind) {
    const auto found = dictionary.find(key);
    // A missing key and a value of another kind look the same to the caller. The pointer leads
    // into `dictionary` and lasts no longer than the entry does.
    return found != dictionary.end() && found->second.kind() == kind ? &found->second : nullptr;
}

bool BOOLForKey(const Value::Dictionary& dictionary, std::string_view key) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) return false;
    const Value& value = found->second;
    if (value.asBool()) return *value.asBool();
    // Compared as a double, so 0.5 counts as true where a cast to an integer would make it 0. A
    // string such as "1" falls through to false.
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
    // Without this, a string or number under the key would make the dereference below one of a
    // null pointer. The returned reference leads into `dictionary`, so changes made through it
    // land in the caller's tree.
    if (found->second.asDictionary() == nullptr) found->second = Value(Value::Dictionary{});
    return *found->second.asDictionary();
}

bool HasCharacters(const Value* object) {
    return object != nullptr && object->asString() != nullptr && !object->asString()->empty();
}

std::optional<std::string> StringWithRecString(std::string_view recString) {
    if (!orvel::text::isValidUtf8(recString)) return std::nullopt;
    return std::string(recString);
}

bool InitWithRecString(std::string& text, std::string_view recString) {
    // Made apart from `text`, which is assigned only once the bytes have passed the check.
    std::optional<std::string> made = StringWithRecString(recString);
    if (!made) return false;
    text = std::move(*made);
    return true;
}

std::string RecString(std::string_view text) { return std::string(text); }

void GetRecString(std::string_view text, std::string& recString) { recString.assign(text); }

bool IsEqualToStringCaseSensitive(std::string_view text, std::string_view other) { return text == other; }

bool IsEqualToStringCaseInsensitive(std::string_view text, std::string_view other) {
    const std::optional<std::u16string> left = orvel::text::utf8ToUtf16(text);
    const std::optional<std::u16string> right = orvel::text::utf8ToUtf16(other);
    // Two identical strings of invalid bytes therefore differ here, although the case-sensitive
    // comparison calls them equal.
    if (!left || !right) return false;  // not text at all
    UErrorCode status = U_ZERO_ERROR;
    // Lengths are passed explicitly, so an embedded NUL is compared like any other character. They
    // may differ between equal texts, as "ß" folds to "ss", so unequal sizes prove nothing.
    const int32_t order = u_strCaseCompare(left->data(), static_cast<int32_t>(left->size()), right->data(),
                                           static_cast<int32_t>(right->size()), U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) && order == 0;
}

std::optional<Value> PropertyListFromContentsOfFile(const std::filesystem::path& path) {
    return PropertyListFromContentsOfFile(path, Mutability::MutableContainersAndLeaves, nullptr, nullptr);
}

std::optional<Value> PropertyListFromContentsOfFile(const std::filesystem::path& path, Mutability,
                                                    orvel::PlistFormat* format,
                                                    std::string* errorDescription) {
    orvel::PlistResult read = orvel::readPlistFile(path);
    // `errorDescription` is written only on failure and `format` only on success; the one that
    // does not apply keeps what the caller had in it.
    if (!read) {
        if (errorDescription) *errorDescription = read.error;
        return std::nullopt;
    }
    if (format) *format = read.format;
    // A member of a local is not moved implicitly on return, so without std::move the whole tree
    // would be copied.
    return std::move(read.value);
}

std::optional<Value> PropertyListFromPropertyList(const Value* propertyList) {
    return PropertyListFromPropertyList(propertyList, Mutability::MutableContainersAndLeaves, nullptr);
}

std::optional<Value> PropertyListFromPropertyList(const Value* propertyList, Mutability,
                                                  std::string* errorDescription) {
    if (propertyList == nullptr) return std::nullopt;
    std::string error;
    // The writer is what rejects values a property list cannot hold, before anything is read back.
    const std::optional<orvel::Data> bytes = orvel::writeBinaryPlist(*propertyList, &error);
    if (!bytes) {
        if (errorDescription) *errorDescription = error;
        return std::nullopt;
    }
    orvel::PlistResult read = orvel::readBinaryPlist(*bytes);
    if (!read) {
        if (errorDescription) *errorDescription = read.error;
        return std::nullopt;
    }
    return std::move(read.value);
}

}  // namespace QNARecLib2
