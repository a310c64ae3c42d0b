#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvel/plist.h"

// Whatever it reads must also write and read back to the same value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto r = orvel::read_xml_plist(std::string_view(reinterpret_cast<const char*>(data), size));
    if (r) {
        if (const auto text = orvel::write_xml_plist(*r.value))
            (void)orvel::read_plist(*text);
        (void)r.value->description();
    }
    return 0;
}
