// Reading and making the record file's entries, whatever kinds of values a file holds; the
// record's byte strings beside text; property lists read and copied with their own values.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/plist.h"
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

// Text is UTF-8 in a std::string; a record's byte string is the same bytes. Text made from a byte
// string is checked: bytes that are no UTF-8 make none, as they make no string there either.

// True when `object` is a string of at least one character.
bool HasCharacters(const Value* object);
// Text from a record's byte string; none for bytes that are no UTF-8.
std::optional<std::string> StringWithRecString(std::string_view recString);
// Sets `text` from a record's byte string; false, and `text` unchanged, for bytes that are no UTF-8.
bool InitWithRecString(std::string& text, std::string_view recString);
// The text's UTF-8 bytes as a record's byte string.
std::string RecString(std::string_view text);
// Assigns the text's UTF-8 bytes to `recString`.
void GetRecString(std::string_view text, std::string& recString);
// Equal character for character, case counting.
bool IsEqualToStringCaseSensitive(std::string_view text, std::string_view other);
// Equal once both are case-folded (Unicode's full folding: "STRASSE" equals "straße").
bool IsEqualToStringCaseInsensitive(std::string_view text, std::string_view other);

// How a property list is to be read. Values here are always their holder's own copies, changeable
// at every level, so each option gives the same result; the options are kept for the callers.
enum class Mutability { Immutable, MutableContainers, MutableContainersAndLeaves };

// The file's property list (XML or binary); none for a missing, unreadable or malformed file.
std::optional<Value> PropertyListFromContentsOfFile(const std::filesystem::path& path);
// The same with the options: the format found goes to `format`, the reason there is none to
// `errorDescription` (each when given).
std::optional<Value> PropertyListFromContentsOfFile(const std::filesystem::path& path, Mutability mutability,
                                                    orvel::PlistFormat* format,
                                                    std::string* errorDescription);
// A deep copy; none for no object.
std::optional<Value> PropertyListFromPropertyList(const Value* propertyList);
// A deep copy made by writing the object as a binary property list and reading it back, so that
// only what a property list can hold is copied: none for no object, or for one a property list
// cannot hold (text that is no UTF-8), with the reason in `errorDescription` when given.
std::optional<Value> PropertyListFromPropertyList(const Value* propertyList, Mutability mutability,
                                                  std::string* errorDescription);

}  // namespace QNARecLib2
