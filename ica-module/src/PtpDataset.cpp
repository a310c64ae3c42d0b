/*
 * Converts text and integers between the forms the module works with and those PTP carries; the
 * functions share no state.
 */
#include "PtpDataset.h"

#include <orvel/text.h>

namespace kavrel {

std::string Utf16ToUtf8(const std::vector<uint16_t>& units) {
    return orvel::text::utf16ToUtf8Lossy(std::u16string(units.begin(), units.end()));
}

std::string CutUtf8(std::string_view text, size_t limit) {
    return std::string(orvel::text::cutAtCharacter(text, limit));
}

std::vector<uint8_t> CStringToPTPString(std::string_view text) {
    // One unit per byte of the 8-bit text.
    std::u16string units;
    // The cast to uint8_t comes first because char may be signed: byte 0xE9 must become unit
    // 0x00E9, not 0xFFE9.
    for (char c : text) units.push_back(char16_t(uint8_t(c)));
    ptpwire::Writer writer;
    writer.string(std::u16string_view(units));
    return writer.take();
}

// The value 0x1234 with two bytes appends 0x34, then 0x12.
void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace kavrel
