// Texts in the classic encodings are read from files and Pascal strings, and texts of any kind are
// converted into bounded buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Borrin/CFString.h"
#include "Borrin/XString.h"
#include "TextEncodings.h"

// The first byte picks the encoding, the second sets the sizes, and the rest is the text, empty
// for an input of two bytes. Shorter inputs lack those control bytes and are turned away.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto& encodings = borrin::CFStringGetListOfAvailableEncodingEntries();
    const borrin::CFStringEncoding encoding = encodings[data[0] % encodings.size()].encoding;
    const std::uint32_t bytesPerCharacter = data[1] % 5;
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    const auto text = borrin::DecodeText(bytes, encoding);
    // Bytes that do not decode go on as they are, so the converters also meet text that is
    // invalid.
    const std::string& string = text ? *text : bytes;
    std::free(borrin::CFStringAllocTECConvertedText(&string, encoding, bytesPerCharacter, nullptr, nullptr,
                                                    nullptr));
    std::free(borrin::CFStringAllocTECConvertedPascalString(&string, encoding, bytesPerCharacter, nullptr,
                                                            nullptr, nullptr));
    std::free(borrin::CFStringAllocCString(&string, encoding));
    // Kept tiny so that most texts exceed it and the cut at the buffer's end is exercised.
    char small[7];
    borrin::CFStringGetASCIICString(&string, small, sizeof small);
    borrin::CFStringGetConvertableCString(&string, small, sizeof small);
    borrin::XStringText::getUTF8StringMaxLength(string, small, sizeof small);
    unsigned char pascal[9];
    borrin::XStringValueConvert::getPascalString(string, pascal, sizeof pascal, encoding);
    borrin::CFStringCreateConvertableExternalRepresentation(&string);
    borrin::XStringValueConvert::osType(string);
    // The edit works in place, hence a copy. A second byte of 20 asks for length 3, filled from
    // the raw bytes.
    std::string edited = string;
    borrin::XStringValueEdit::setLengthWithFillString(edited, data[1] % 17, &bytes);
    return 0;
}
