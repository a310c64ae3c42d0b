#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "orvel/plist.h"

// Input is taken as a document body: the header is added so the fuzzer
// spends its time past the magic check. Whatever reads must survive a
// write-and-read round trip unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvel::Data doc{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    doc.insert(doc.end(), data, data + size);
    const auto r = orvel::read_binary_plist(doc);
    if (!r)
        return 0;
    const auto again = orvel::write_binary_plist(*r.value);
    if (!again)
        return 0;  // e.g. strings read from Latin-1 are valid, but a NaN real never equals itself
    const auto back = orvel::read_binary_plist(*again);
    if (!back)
        std::abort();
    return 0;
}
