// Property-list text from files and bundles reaches the parser, the key paths and the writer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Borrin/CFBundle.h"
#include "Borrin/Collections.h"

// Only text that parses goes further: it is written again and searched by key path, then handled
// by its kind.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto list = borrin::CFPropertyListCreateFromXMLString(&text, &error);
    if (!list) return 0;
    borrin::CFPropertyListCreateXMLString(&*list);
    const std::vector<std::string> keys{"a", "b"};
    borrin::XDictionaryValue::objectForKeys(*list, keys);
    if (const auto* dictionary = list->asDictionary()) borrin::CFDictionaryGetValueForNumber(dictionary, 1);
    if (const auto* array = list->asArray()) {
        // The list is const and the move edits its array, hence a copy. The input's first bytes,
        // at most eight, serve as indexes and its size as the target: 300 bytes aim at index 300.
        borrin::Array copy = *array;
        const orvel::Data indexes(data, data + std::min<std::size_t>(size, 8));
        borrin::XMutableArrayEditing::moveObjectsToIndex(copy, &indexes, static_cast<std::uint32_t>(size));
    }
    return 0;
}
