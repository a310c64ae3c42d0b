/*
 * Loads arrays and dictionaries from property lists, and searches and edits them. Comparisons go
 * by selector: Send passes a receiver and an argument to the shared object from ValueSelectors,
 * and containsObjectUsingSelector and insertObjectAtIndexUsingSelector interpret the answer. The
 * loaders read through ResourceList or ParsedXml and then return a value only if the root is of
 * the wanted kind. The editing functions change the caller's container in place and leave it alone
 * when a needed pointer is null.
 */
#include "Borrin/Collections.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <orvel/plist.h>

#include "Borrin/CFBundle.h"
#include "Borrin/Logger.h"
#include "UnexpectedException.h"

namespace borrin {

namespace {

// std::string::compare may return any negative or positive number, while
// insertObjectAtIndexUsingSelector tests for exactly 1, so the result is brought down to -1, 0 or
// 1.
orvel::Value Order(int comparison) { return orvel::Value(comparison < 0 ? -1 : comparison > 0 ? 1 : 0); }

// The text with its case folded over the whole of Unicode (Äpfel as äpfel); text that is not
// UTF-8 keeps its bytes, ASCII letters folded.
std::string FoldedCase(const std::string& text) {
    // g_utf8_casefold needs valid UTF-8. Given a length, the check also refuses text with a zero
    // byte inside, so the folded C string below is not cut short at one.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        std::string folded = text;
        for (char& c : folded) c = static_cast<char>(g_ascii_tolower(c));
        return folded;
    }
    const std::unique_ptr<gchar, decltype(&g_free)> folded(
        g_utf8_casefold(text.data(), static_cast<gssize>(text.size())), &g_free);
    return folded ? std::string(folded.get()) : text;
}

// Numbers compare by value, strings by their bytes (case folded when asked); other kinds by
// their descriptions.
int CompareValues(const orvel::Value& a, const orvel::Value& b, bool ignoreCase) {
    // Two strings are settled here and never reach the number test, so "10" sorts before "9".
    if (a.asString() && b.asString()) {
        return ignoreCase ? FoldedCase(*a.asString()).compare(FoldedCase(*b.asString()))
                          : a.asString()->compare(*b.asString());
    }
    const auto x = a.toDouble(), y = b.toDouble();
    // If either number is NaN, both tests fail and the two count as equal.
    if (x && y) return *x < *y ? -1 : *x > *y ? 1 : 0;
    return a.description().compare(b.description());
}

// Slot 0 holds the receiver and slot 1 the argument, the order in which Send fills them. A missing
// one gives no value instead of an order.
std::optional<orvel::Value> ComparisonMethod(InvocationArguments& arguments, bool ignoreCase) {
    if (!arguments[0] || !arguments[1]) return std::nullopt;
    return Order(CompareValues(*arguments[0], *arguments[1], ignoreCase));
}

// The selector sent to the receiver with the argument; nothing when it is not answered.
std::optional<orvel::Value> Send(const char* selector, const orvel::Value& receiver,
                                 const orvel::Value& argument) {
    const orvel::Value* arguments[] = {&receiver, &argument};
    std::optional<orvel::Value> result;
    if (!XObjectInvocation::invokeSelector(ValueSelectors(), selector, arguments, &result))
        return std::nullopt;
    return result;
}

std::optional<orvel::Value> ParsedXml(const orvel::Data* data, const char* method) {
    if (!data) return std::nullopt;
    orvel::PlistResult list = orvel::readPlist(std::span<const std::uint8_t>(*data));
    if (!list) {
        static const LogInfo info{"XML property-list data", __LINE__};
        static const LogDelegate delegate{NSAllocCStringWithFormatAndArguments, nullptr};
        // Kept in a local variable because LogFormat receives its address.
        const orvel::Value error(list.error);
        LogFormat(&info, &delegate, "%s error:%@", method, &error);
    }
    return std::move(list.value);
}

// A null bundle stands for the main bundle. Unlike ParsedXml, this logs nothing when the list
// cannot be read.
std::optional<orvel::Value> ResourceList(const std::string* name, const orvel::Bundle* bundle) {
    const orvel::Bundle* chosen = bundle ? bundle : CFBundleGetMainBundle();
    if (!chosen || !name) return std::nullopt;
    const auto path = chosen->resourcePath(*name, "", orvel::preferredLanguages());
    if (!path) return std::nullopt;
    return std::move(orvel::readPlistFile(*path).value);
}

}  // namespace

XObject& ValueSelectors() {
    // Built once on first use and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static XObject* selectors = [] {
        auto* object = new XObject;
        object->defineSelector("compare:", 2,
                               [](InvocationArguments& a) { return ComparisonMethod(a, false); });
        object->defineSelector("caseInsensitiveCompare:", 2,
                               [](InvocationArguments& a) { return ComparisonMethod(a, true); });
        // Answers with a bool, not an order, and gives false when either value is missing.
        object->defineSelector("isEqual:", 2, [](InvocationArguments& a) -> std::optional<orvel::Value> {
            return orvel::Value(a[0] && a[1] && *a[0] == *a[1]);
        });
        return object;
    }();
    return *selectors;
}

namespace XArrayCreation {

std::optional<Array> arrayWithResource(const std::string* name, const orvel::Bundle* bundle) {
    auto list = ResourceList(name, bundle);
    if (!list || !list->asArray()) return std::nullopt;
    return std::move(*list->asArray());
}

std::optional<Array> arrayWithXMLData(const orvel::Data* data) {
    auto list = ParsedXml(data, "borrin::XArrayCreation::arrayWithXMLData");
    if (!list || !list->asArray()) return std::nullopt;
    return std::move(*list->asArray());
}

}  // namespace XArrayCreation

namespace XArrayAnalyzing {

// Each element is the receiver and the object the argument; the search ends at the first match. An
// element that gives no answer counts as no match.
bool containsObjectUsingSelector(const Array& array, const orvel::Value* object, const char* selector) {
    if (!object || !selector) return false;
    return std::any_of(array.begin(), array.end(), [&](const orvel::Value& element) {
        const auto result = Send(selector, element, *object);
        if (!result) return false;
        // A predicate such as isEqual: answers YES for a match, a comparison 0 (the same).
        if (const bool* yes = result->asBool()) return *yes;
        return result->toInt64() == 0;
    });
}

// Walks the tree level by level: for [a, b] where a has the child c, the processor sees a and b at
// depth 0, then c at depth 1. True means that the walk ran, whether it was stopped or reached the
// end; false means that the processor or selector was not usable.
bool searchObjectTree(const Array& array, XObject* processor, const char* selector, orvel::Value* userData) {
    // The count is checked first because the loop fills five slots and reads slots 2 and 4 back by
    // index.
    if (!processor || !selector || processor->argumentCountOf(selector) != std::size_t{5}) return false;
    auto invocation = XObjectInvocation::invocationForSelector(*processor, selector);
    if (!invocation) return false;
    const orvel::Value root(array);
    Array level = array;
    // Ends when a level yields no children, so the processor must run out of children or set the
    // stop flag in slot 2.
    for (std::uint64_t depth = 0; !level.empty(); ++depth) {
        Array next;
        for (const orvel::Value& node : level) {
            InvocationArguments& arguments = invocation->arguments();
            // The slots are root, node, stop flag, depth and user data. They are filled again for
            // each node, so apart from the user data no change made by one call reaches the next.
            arguments = {root, node, orvel::Value(false), orvel::Value(depth),
                         userData ? std::optional<orvel::Value>(*userData) : std::nullopt};
            invocation->invoke();
            // Written back before the stop flag is read, so data set by the stopping node still
            // reaches the caller.
            if (userData && arguments[4]) *userData = *arguments[4];
            if (arguments[2] && arguments[2]->toBool() == true) return true;
            const auto& children = invocation->returnValue();
            // A return value that is not an array makes the node a leaf.
            if (children && children->asArray()) {
                next.insert(next.end(), children->asArray()->begin(), children->asArray()->end());
            }
        }
        level = std::move(next);
    }
    return true;
}

}  // namespace XArrayAnalyzing

namespace XMutableArrayEditing {

std::optional<orvel::Value> copyRemoveObjectAtIndex(Array& array, std::uint32_t index) {
    if (index >= array.size()) return std::nullopt;
    orvel::Value removed = std::move(array[index]);
    array.erase(array.begin() + index);
    return removed;
}

// Expects an array already sorted by the same selector; otherwise the place found is just the
// first one that stops the loop. A null object inserts nothing and returns 0, the same number as
// an insertion at the front.
std::uint32_t insertObjectAtIndexUsingSelector(Array& array, const orvel::Value* object,
                                               const char* selector) {
    if (!object) return 0;
    const char* chosen = selector ? selector : "compare:";
    std::size_t index = 0;
    for (; index < array.size(); ++index) {
        const auto order = Send(chosen, *object, array[index]);
        // Moves on while the new object is greater, so it lands before its equals: 3 goes into [1,
        // 3, 5] at index 1. When the selector gives no answer for the elements, the object is
        // appended.
        if (order && order->toInt64() != 1) break;
    }
    array.insert(array.begin() + static_cast<std::ptrdiff_t>(index), *object);
    return static_cast<std::uint32_t>(index);
}

// An index past the end appends. The objects must come from another array, as insert does not
// accept a range from its own container.
void insertObjectsFromArray(Array& array, const Array* objects, std::uint32_t index) {
    if (!objects || objects->empty()) return;
    const std::size_t at = std::min<std::size_t>(index, array.size());
    array.insert(array.begin() + static_cast<std::ptrdiff_t>(at), objects->begin(), objects->end());
}

// True means inserted before an existing element. An index equal to the size appends and returns
// false, as does a larger one; a null object returns false without a change.
bool insertOrAddObject(Array& array, const orvel::Value* object, std::uint32_t index) {
    if (!object) return false;
    if (index < array.size()) {
        array.insert(array.begin() + index, *object);
        return true;
    }
    array.push_back(*object);
    return false;
}

// True means that an element was replaced; false means that the object was appended or was null.
bool replaceOrAddObjectAtIndex(Array& array, std::uint32_t index, const orvel::Value* object) {
    if (!object) return false;
    if (index < array.size()) {
        array[index] = *object;
        return true;
    }
    array.push_back(*object);
    return false;
}

// Takes packed 32-bit indexes in this machine's byte order, strictly ascending, and a target
// counted before the removal. Moving indexes 1 and 3 of [a, b, c, d, e] to target 4 lowers the
// target to 2 and gives [a, c, b, d, e], returning 2.
std::uint32_t moveObjectsToIndex(Array& array, const orvel::Data* indexData, std::uint32_t target) {
    if (!indexData || indexData->size() < sizeof(std::uint32_t)) return kNothingMoved;
    // Left-over bytes are ignored: 10 bytes hold two indexes.
    std::vector<std::uint32_t> indexes(indexData->size() / sizeof(std::uint32_t));
    std::memcpy(indexes.data(), indexData->data(), indexes.size() * sizeof(std::uint32_t));
    // Indexes outside the array, out of order or twice are refused before anything moves.
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (indexes[i] >= array.size() || (i > 0 && indexes[i] <= indexes[i - 1])) return kNothingMoved;
    }
    Array moved;
    // All values are copied before the first removal, while the indexes still match their places.
    for (const std::uint32_t index : indexes) moved.push_back(array[index]);
    // Removal runs from the back so that the smaller indexes still to come stay valid. Each
    // element taken from before the target shifts it down by one.
    for (auto index = indexes.rbegin(); index != indexes.rend(); ++index) {
        array.erase(array.begin() + *index);
        if (*index < target && target > 0) --target;
    }
    std::uint32_t at = target;
    for (const orvel::Value& value : moved) insertOrAddObject(array, &value, at++);
    // A target past the end appended the values, so the start is held to where they really begin:
    // moving index 0 of [a, b, c] to target 9 returns 2.
    return std::min<std::uint32_t>(target, static_cast<std::uint32_t>(array.size() - moved.size()));
}

}  // namespace XMutableArrayEditing

namespace XDictionaryCreate {

std::optional<Dictionary> dictionaryWithResource(const std::string* name, const orvel::Bundle* bundle) {
    auto list = ResourceList(name, bundle);
    if (!list || !list->asDictionary()) return std::nullopt;
    return std::move(*list->asDictionary());
}

std::optional<Dictionary> dictionaryWithXMLData(const orvel::Data* data) {
    auto list = ParsedXml(data, "borrin::XDictionaryCreate::dictionaryWithXMLData");
    if (!list || !list->asDictionary()) return std::nullopt;
    return std::move(*list->asDictionary());
}

}  // namespace XDictionaryCreate

namespace XDictionaryValue {

// Follows one key per level: "a", "b" in {a: {b: 1}} leads to 1. The result points into the
// dictionary that was passed in, and with no keys it is that dictionary itself.
const orvel::Value* objectForKeys(const orvel::Value& dictionary, std::span<const std::string> keys) {
    const orvel::Value* current = &dictionary;
    for (const std::string& key : keys) {
        // A value on the way that is not a dictionary ends the search when keys are still left.
        if (!current->asDictionary()) return nullptr;
        current = current->find(key);
        if (!current) return nullptr;
    }
    return current;
}

const orvel::Value* objectForKeyStrings(const orvel::Value& dictionary,
                                        const std::vector<std::string>* keys) {
    return keys ? objectForKeys(dictionary, *keys) : nullptr;
}

const orvel::Value* objectForNumber(const Dictionary& dictionary, std::int64_t number) {
    return CFDictionaryGetValueForNumber(&dictionary, number);
}

}  // namespace XDictionaryValue

namespace XMutableValueEditing {

bool changeKey(Dictionary& dictionary, const std::string* oldKey, const std::string* newKey, bool replace) {
    if (!oldKey || !newKey) return false;
    const auto found = dictionary.find(*oldKey);
    if (found == dictionary.end()) return false;
    // Tested before the check for a taken key, which would otherwise refuse the unchanged name
    // when replace is false.
    if (*oldKey == *newKey) return true;
    if (dictionary.contains(*newKey) && !replace) return false;
    // Moved out first, because erase destroys the entry that found refers to.
    orvel::Value value = std::move(found->second);
    dictionary.erase(found);
    dictionary.insert_or_assign(*newKey, std::move(value));
    return true;
}

std::optional<orvel::Value> copyRemoveObjectForKey(Dictionary& dictionary, const std::string* key) {
    if (!key) return std::nullopt;
    const auto found = dictionary.find(*key);
    if (found == dictionary.end()) return std::nullopt;
    orvel::Value value = std::move(found->second);
    dictionary.erase(found);
    return value;
}

// A null object leaves the entry as it is, so the call just reads it. No value comes back for a
// null key or a key that was not there.
std::optional<orvel::Value> exchangeObject(Dictionary& dictionary, const orvel::Value* object,
                                           const std::string* key) {
    if (!key) return std::nullopt;
    std::optional<orvel::Value> old;
    // Copied before the assignment below overwrites it.
    if (const auto found = dictionary.find(*key); found != dictionary.end()) old = found->second;
    if (object) dictionary.insert_or_assign(*key, *object);
    return old;
}

// The pointer leads into the dictionary, so a change made through it changes the stored value.
orvel::Value* objectForKeyWithSpare(Dictionary& dictionary, const std::string* key,
                                    const orvel::Value* spare) {
    if (!key) return nullptr;
    const auto found = dictionary.find(*key);
    if (found != dictionary.end()) return &found->second;
    if (!spare) return nullptr;
    // The key is known to be absent here, so emplace inserts a copy of the spare and the caller's
    // own value stays separate.
    return &dictionary.emplace(*key, *spare).first->second;
}

void setObjectForNumber(Dictionary& dictionary, const orvel::Value* object, std::int64_t number) {
    // The key is the number in decimal text: 42 is stored under "42" and -7 under "-7". A null
    // object leaves an existing entry in place.
    if (object) dictionary.insert_or_assign(std::to_string(number), *object);
}

}  // namespace XMutableValueEditing

}  // namespace borrin
