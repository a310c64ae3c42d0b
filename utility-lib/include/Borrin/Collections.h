// Collection extensions over property-list arrays and dictionaries: creation from bundle resources
// and XML data, membership by a comparison selector, a breadth-first walk of an object tree driven
// by a node processor, sorted and positional insertion, moving elements, nested key paths and
// number keys.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <orvel/bundle.h>
#include <orvel/value.h>

#include "Borrin/XObject.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

using Array = orvel::Value::Array;
using Dictionary = orvel::Value::Dictionary;

// The selectors values answer: "compare:", "caseInsensitiveCompare:" and "isEqual:". The receiver
// is the first argument, the other value the second; the comparisons give -1, 0 or 1.
XObject& ValueSelectors();

inline constexpr std::uint32_t kNothingMoved = 0xFFFFFFFFU;

namespace XArrayCreation {
// The resource of that full name (with its extension) in the bundle (null: the main bundle).
std::optional<Array> arrayWithResource(const std::string* name, const orvel::Bundle* bundle);
std::optional<Array> arrayWithXMLData(const orvel::Data* data);
}  // namespace XArrayCreation

namespace XArrayAnalyzing {
bool containsObjectUsingSelector(const Array& array, const orvel::Value* object, const char* selector);
// Visits the tree breadth first, the array being its top level. The processor's selector takes
// (root array, node, stop flag, depth, user data) and returns the node's children as an array or
// nothing; setting the stop flag (argument 2) to true ends the walk. The user data is handed back
// after each call.
bool searchObjectTree(const Array& array, XObject* processor, const char* selector, orvel::Value* userData);
}  // namespace XArrayAnalyzing

namespace XMutableArrayEditing {
std::optional<orvel::Value> copyRemoveObjectAtIndex(Array& array, std::uint32_t index);
// Before the first element the selector (null: "compare:") does not order after the object.
std::uint32_t insertObjectAtIndexUsingSelector(Array& array, const orvel::Value* object,
                                               const char* selector);
void insertObjectsFromArray(Array& array, const Array* objects, std::uint32_t index);
bool insertOrAddObject(Array& array, const orvel::Value* object, std::uint32_t index);
bool replaceOrAddObjectAtIndex(Array& array, std::uint32_t index, const orvel::Value* object);
// Moves the elements at the indexes (32-bit, native order, ascending, each once) to the target;
// the index of the first moved element, or kNothingMoved for a list that breaks those rules or
// names an index outside the array.
std::uint32_t moveObjectsToIndex(Array& array, const orvel::Data* indexData, std::uint32_t target);
}  // namespace XMutableArrayEditing

namespace XDictionaryCreate {
std::optional<Dictionary> dictionaryWithResource(const std::string* name, const orvel::Bundle* bundle);
std::optional<Dictionary> dictionaryWithXMLData(const orvel::Data* data);
}  // namespace XDictionaryCreate

namespace XDictionaryValue {
// Follows the keys through nested dictionaries; the receiver itself for no keys.
const orvel::Value* objectForKeys(const orvel::Value& dictionary, std::span<const std::string> keys);
const orvel::Value* objectForKeyStrings(const orvel::Value& dictionary, const std::vector<std::string>* keys);
const orvel::Value* objectForNumber(const Dictionary& dictionary, std::int64_t number);
}  // namespace XDictionaryValue

namespace XMutableValueEditing {
bool changeKey(Dictionary& dictionary, const std::string* oldKey, const std::string* newKey, bool replace);
std::optional<orvel::Value> copyRemoveObjectForKey(Dictionary& dictionary, const std::string* key);
std::optional<orvel::Value> exchangeObject(Dictionary& dictionary, const orvel::Value* object,
                                           const std::string* key);
orvel::Value* objectForKeyWithSpare(Dictionary& dictionary, const std::string* key,
                                    const orvel::Value* spare);
void setObjectForNumber(Dictionary& dictionary, const orvel::Value* object, std::int64_t number);
}  // namespace XMutableValueEditing

}  // namespace borrin

#pragma GCC visibility pop
