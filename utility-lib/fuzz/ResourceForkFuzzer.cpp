// Resource forks and alias records come from files' extended attributes and stored dictionaries.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <orvel/file_items.h>

#include "ResourceFork.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto fork = borrin::ResourceFork::parse(bytes)) {
        fork->find(0x76657273, 1);
        fork->find(0, 0);
        fork->nameOf(0x76657273, 1);
        // What is written reads back as the same resources, and writes the same bytes again.
        if (const auto written = fork->bytes()) {
            const auto again = borrin::ResourceFork::parse(*written);
            if (!again || again->count() != fork->count() || again->bytes() != written) __builtin_trap();
        }
    }
    orvel::aliasRecordFromBytes(bytes);
    return 0;
}
