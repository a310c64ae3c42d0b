/*
 * Feeds arbitrary bytes to the strings-table reader and ignores its result.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "orvel/strings_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)orvel::readStringsTable(std::span(data, size));
  return 0;
}
