// Byte fixtures kept as commented hexadecimal text: pairs of digits, "#" to the end of a line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TestPlaces.h"

inline std::vector<uint8_t> hexFixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(orvel::test::testSourceFolder()) / "fixtures" / name);
    std::vector<uint8_t> bytes;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        for (std::string word; words >> word;)
            bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}
