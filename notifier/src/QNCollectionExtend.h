// Helpers on the notifier's property-list containers: sorted insertion, moving an entry, filling
// missing keys, describing a list, ordering booleans, and index sets as data.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "orvel/value.h"

namespace qn {

// An order of two entries, -1, 0 or 1 as with strcmp; `context` is the caller's.
using QNCompareFunction = int (*)(const orvel::Value& object, const orvel::Value& element, void* context);

// Inserts `object` before the first element for which `function(object, element, context)` is 0 or
// less, else at the end. Nothing for a null object or function.
void InsertObjectUsingFunction(orvel::Value::Array& array, const orvel::Value* object,
                               QNCompareFunction function, void* context);

// Removes the entry at `from` and inserts it at `to` (counted in the array without it). False, and
// the array unchanged, when either index is outside the array.
bool MoveObjectAtIndex(orvel::Value::Array& array, std::size_t from, std::size_t to);

// Copies each entry of `source` whose key `target` lacks; entries `target` has stay as they are.
void AddNewEntriesFromDictionary(orvel::Value::Dictionary& target, const orvel::Value::Dictionary& source);

// Appends `format` once per object, each "%@" in it replaced by the object's description (a string
// as it stands) and "%%" by "%". Nothing else in the format is read, so any text is a safe format.
void AppendObjectDescriptions(std::string& text, const orvel::Value::Array& objects, std::string_view format);

// YES before NO: -1 when only `a` is YES, 1 when only `b` is, else 0. A missing value or one that is
// no number counts as NO.
int CompareBoolValue(const orvel::Value* a, const orvel::Value* b);

// The indexes in ascending order, each as an unsigned 64-bit number in this machine's byte order.
orvel::Data IndexesData(const std::set<std::size_t>& indexes);

}  // namespace qn
