// The application's entry: the table of supported camera product ids, read from the bundle
// resource "DevicesLM8.plist" before the application framework starts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace orvel {
class Bundle;
}

namespace lumetra {

// The ids a property list names: its root is an array of dictionaries whose "PID" holds a number;
// the number's low 16 bits count, elements without a numeric "PID" add nothing. Empty for
// anything else (missing file, no property list, a root that is no array).
std::vector<uint16_t> productIdsFromPlist(std::span<const uint8_t> bytes);
// The table of the bundle's "DevicesLM8.plist"; empty without bundle or resource.
std::vector<uint16_t> readSupportedProductIds(const orvel::Bundle* bundle);

// The process's table: written before any other thread starts, read-only afterwards.
std::span<const uint16_t> supportedProductIds();
void setSupportedProductIds(std::vector<uint16_t> ids);

// Fills the table from the main bundle, runs the application framework's main function and frees
// the table again; its result.
int lumetraMain(int argc, char** argv, const std::function<int(int, char**)>& applicationMain);

}  // namespace lumetra
