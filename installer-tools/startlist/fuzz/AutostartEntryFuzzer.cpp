// Autostart entries are files anyone with rights to the folder may have written: reading one must
// never crash, and every item startlist writes must read back whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "AutostartEntry.h"
#include "orvel/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)startlist::itemOfEntry(text);
    // As an item path: no control characters (startlist refuses those), absolute.
    std::string path = "/";
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != '/') path += c;
    }
    const auto item = startlist::itemOfEntry(startlist::entryText(path));
    if (item != orvel::paths::standardizedPath(path)) __builtin_trap();
    (void)startlist::entryFileName(path);
    return 0;
}
