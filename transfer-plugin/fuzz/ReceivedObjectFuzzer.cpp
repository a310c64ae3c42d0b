// Object paths and capture dates come from the camera: any UTF-16 text, of any
// length, must be classified, named, paired and looked up without a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ReceivedObjectList.h"
#include "StoredName.h"
#include "TextConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string units(size / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    // Records are separated by zero units: path, date, path, date, ...
    ovt::ReceivedObjectList list;
    std::size_t at = 0;
    while (at < units.size()) {
        const char16_t* path = units.c_str() + at;
        at += std::char_traits<char16_t>::length(path) + 1;
        const char16_t* date = at < units.size() ? units.c_str() + at : u"";
        at += std::char_traits<char16_t>::length(date) + 1;
        const ovt::ReceivedObjectRecord record{path, date, size};
        list.Add(&record, 1);
        if (const auto entry = list.Find(path)) {
            std::string lastBaseName = entry->folderName;
            ovt::SafeComponent(ovt::ChooseStoredName(
                entry->fileName, lastBaseName, [](const std::string& name) { return name.size() % 3 == 0; }));
        }
    }
    return 0;
}
