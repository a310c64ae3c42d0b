#include "PtpStringText.h"

#include <utility>

#include "PtpDataset.h"

namespace kavrel {

// UTF-8 rather than the low byte of each unit, so that names beyond Latin-1 keep their characters.
bool PTPStringToCString(const uint8_t* bytes, size_t size, std::string& text, size_t* consumed) {
    if (!bytes) return false;
    DatasetReader reader(bytes, size);
    std::string read;
    if (!reader.String(read)) return false;
    text = std::move(read);
    if (consumed) *consumed = reader.offset();
    return true;
}

}  // namespace kavrel
