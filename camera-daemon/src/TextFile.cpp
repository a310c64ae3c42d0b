/*
 * Hands the text's bytes to the base library's atomic file writer with mode 0644 and returns its
 * result.
 */
#include "TextFile.h"

#include "orvel/plist.h"

#include <cstdint>
#include <span>

namespace nimbrel {

bool WriteTextFile(const std::string& path, const std::string& text) {
    std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return orvel::writeFileAtomically(path, bytes, nullptr, 0644);
}

}  // namespace nimbrel
