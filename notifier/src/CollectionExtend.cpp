// Helpers on the notifier's property-list containers.
#include "QNCollectionExtend.h"

#include <cstdint>
#include <cstring>

namespace qn {

// Edits, compares and flattens property-list values through free functions that share no state.
// InsertObjectUsingFunction relies on the array being sorted by the same function already: it
// stops at the first element the object does not sort after, so a new object lands ahead of its
// equals. A null object or function leaves the array unchanged.
void InsertObjectUsingFunction(orvel::Value::Array& array, const orvel::Value* object,
                               QNCompareFunction function, void* context) {
    if (object == nullptr || function == nullptr) return;
    auto place = array.begin();
    while (place != array.end() && function(*object, *place, context) > 0) ++place;
    array.insert(place, *object);
}

bool MoveObjectAtIndex(orvel::Value::Array& array, std::size_t from, std::size_t to) {
    if (from >= array.size() || to >= array.size()) return false;
    orvel::Value moved = std::move(array[from]);
    // Here to means the index after the move. Taking index 0 of [a, b, c] to 2 first leaves [b,
    // c], and inserting at 2, now the end, gives [b, c, a].
    array.erase(array.begin() + static_cast<std::ptrdiff_t>(from));
    array.insert(array.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    return true;
}

void AddNewEntriesFromDictionary(orvel::Value::Dictionary& target, const orvel::Value::Dictionary& source) {
    // try_emplace leaves a key that is already there alone, so the target's own values win.
    for (const auto& [key, value] : source) target.try_emplace(key, value);
}

void AppendObjectDescriptions(std::string& text, const orvel::Value::Array& objects,
                              std::string_view format) {
    for (const orvel::Value& object : objects) {
        const std::string description = object.asString() ? *object.asString() : object.description();
        for (std::size_t at = 0; at < format.size(); ++at) {
            // Only "%@" and "%%" are replaced; another "%", or one at the very end, is copied as
            // it is. The format runs once per object with nothing added between: "%@, " over a and
            // b gives "a, b, ".
            if (format[at] == '%' && at + 1 < format.size() &&
                (format[at + 1] == '@' || format[at + 1] == '%')) {
                text += format[at + 1] == '@' ? description : "%";
                ++at;
            } else {
                text += format[at];
            }
        }
    }
}

// Yes sorts before no; null and values without a boolean reading count as no.
int CompareBoolValue(const orvel::Value* a, const orvel::Value* b) {
    const auto isYes = [](const orvel::Value* value) {
        return value != nullptr && value->toBool().value_or(false);
    };
    const bool yesA = isYes(a), yesB = isYes(b);
    if (yesA == yesB) return 0;
    return yesA ? -1 : 1;
}

orvel::Data IndexesData(const std::set<std::size_t>& indexes) {
    orvel::Data data(indexes.size() * sizeof(std::uint64_t));
    std::size_t offset = 0;
    for (const std::size_t index : indexes) {
        // Widened to 64 bits so that each entry takes eight bytes whatever the size of size_t.
        // Entries are in ascending order, as the set yields them, and in the machine's byte order.
        const std::uint64_t number = index;
        std::memcpy(data.data() + offset, &number, sizeof number);
        offset += sizeof number;
    }
    return data;
}

}  // namespace qn
