// Picture files of a given size for the simulator's tests, in a shared temporary folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "TempFolder.h"

// Writes `size` bytes of a pattern that differs per file and per offset, so that a mixed-up
// or shifted transfer shows.
inline std::filesystem::path patternFile(const orvel::test::TempFolder& folder, const std::string& relative,
                                         size_t size) {
    const auto path = folder / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i) out.put(char((i * 31 + relative.size() * 7 + i / 251) & 0xFF));
    return path;
}
