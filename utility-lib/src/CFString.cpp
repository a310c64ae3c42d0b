/*
 * Converts UTF-8 strings into C strings, Pascal strings, UTF-16 text and file-name records, runs
 * commands through the system shell, and adjusts CFRange values in place. The allocating functions
 * count the UTF-16 units of the text to size a zeroed block, fill it and hand it to the caller,
 * who releases it with std::free. The convertable functions try the encodings of EncodingOrder in
 * turn and take the first that succeeds. The range functions do nothing for a null range.
 */
#include "Borrin/CFString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <orvel/text.h>

#include "TextEncodings.h"

namespace borrin {

namespace {

std::optional<std::u16string> UnitsOf(const std::string* string) {
    if (!string) return std::nullopt;
    return orvel::text::utf8ToUtf16(*string);
}

template <class T>
T* ZeroedBlock(std::size_t count) {
    // calloc supplies the terminating zeros that the callers rely on, and the block must go back
    // through std::free, not delete.
    return static_cast<T*>(std::calloc(count, sizeof(T)));
}

// The units as the converter reads them: UTF-16 in this machine's order.
std::string UnitBytes(const std::u16string& units) {
    // The byte order has to match the "UTF-16LE" name that the callers pass to ConvertText.
    return orvel::text::utf16UnitsToBytes(units, orvel::text::ByteOrder::Little);
}

// The text in the first encoding of the order that carries it whole, in at most `limit` bytes.
std::optional<std::string> ConvertableText(const std::string* string, std::size_t limit) {
    if (!string) return std::nullopt;
    // An encoding that needs too many bytes does not end the search, as a later one may need
    // fewer; the text is never cut to fit.
    for (CFStringEncoding encoding : EncodingOrder()) {
        const auto bytes = EncodeText(*string, encoding);
        // A NUL-terminated text cannot hold a zero byte (UTF-16 and UTF-32 texts).
        if (bytes && bytes->size() <= limit && bytes->find('\0') == std::string::npos) return bytes;
    }
    return std::nullopt;
}

}  // namespace

// Returns null for a null string or a failed allocation and then leaves the three results unset. A
// conversion error still returns the buffer, so the caller has to look at the status.
char* CFStringAllocTECConvertedText(const std::string* string, CFStringEncoding encoding,
                                    std::uint32_t bytesPerCharacter, std::uint64_t* bytesRead,
                                    std::uint64_t* bytesWritten, OSStatus* error) {
    const auto units = UnitsOf(string);
    if (!units) return nullptr;
    // A bytesPerCharacter of 0 counts as 4: three units give 3 * 4 + 1 = 13 bytes, of which the
    // converter may fill 12.
    const std::size_t size = units->size() * (bytesPerCharacter ? bytesPerCharacter : 4) + 1;
    char* buffer = ZeroedBlock<char>(size);
    if (!buffer) return nullptr;
    // The last byte stays zero: the buffer is always a NUL-terminated text.
    const Conversion conversion =
        ConvertText(UnitBytes(*units), "UTF-16LE", CFStringEncodingIconvName(encoding), size - 1);
    std::memcpy(buffer, conversion.bytes.data(), conversion.bytes.size());
    if (bytesRead) *bytesRead = conversion.bytesRead;
    if (bytesWritten) *bytesWritten = conversion.bytes.size();
    if (error) *error = conversion.status;
    return buffer;
}

unsigned char* CFStringAllocTECConvertedPascalString(const std::string* string, CFStringEncoding encoding,
                                                     std::uint32_t bytesPerCharacter,
                                                     std::uint64_t* bytesRead, std::uint64_t* bytesWritten,
                                                     OSStatus* error) {
    const auto units = UnitsOf(string);
    if (!units) return nullptr;
    // The extra byte holds the length here, so a text that fills the block has no zero after it.
    const std::size_t size = units->size() * (bytesPerCharacter ? bytesPerCharacter : 4) + 1;
    auto* buffer = ZeroedBlock<unsigned char>(size);
    if (!buffer) return nullptr;
    // The converter stops before a character that would not fit whole, so a text cut at the
    // length byte's 255 ends on a character; the length is the bytes written (zeros in UTF-16 and
    // UTF-32 included).
    const Conversion conversion =
        ConvertText(UnitBytes(*units), "UTF-16LE", CFStringEncodingIconvName(encoding),
                    std::min<std::size_t>(size - 1, 255));
    buffer[0] = static_cast<unsigned char>(conversion.bytes.size());
    std::memcpy(buffer + 1, conversion.bytes.data(), conversion.bytes.size());
    if (bytesRead) *bytesRead = conversion.bytesRead;
    if (bytesWritten) *bytesWritten = conversion.bytes.size();
    if (error) *error = conversion.status;
    return buffer;
}

char* CFStringAllocASCIICString(const std::string* string) {
    const auto units = UnitsOf(string);
    if (!units || units->empty()) return nullptr;
    // ASCII characters take one unit and one byte, so they fit together with the terminator. Text
    // without ASCII characters gives an empty C string, not null.
    const std::size_t size = units->size() * 2 + 1;
    char* buffer = ZeroedBlock<char>(size);
    if (buffer) CFStringGetASCIICString(string, buffer, size);
    return buffer;
}

std::uint64_t CFStringGetASCIICString(const std::string* string, char* buffer, std::uint64_t size) {
    if (!string || !buffer || size < 1) return 0;
    std::memset(buffer, 0, size);
    std::uint64_t count = 0;
    for (const char c : *string) {
        // In UTF-8 the bytes of a non-ASCII character are all 0x80 or higher, so it drops out
        // whole: "Äb" copies "b" and returns 1.
        if (static_cast<unsigned char>(c) >= 0x80) continue;
        // One byte is kept for the terminator: with a size of 4, "abcd" is cut to "abc" and 3 is
        // returned.
        if (count + 1 >= size) break;
        buffer[count++] = c;
    }
    return count;
}

char* CFStringAllocCString(const std::string* string, CFStringEncoding encoding) {
    const auto units = UnitsOf(string);
    if (!units || units->empty()) return nullptr;
    const std::size_t size = CStringCapacity(units->size(), encoding);
    const auto bytes = EncodeText(*string, encoding);
    // A length equal to the capacity is refused too, since the terminator needs a byte.
    if (!bytes || bytes->size() >= size || bytes->find('\0') != std::string::npos) return nullptr;
    char* buffer = ZeroedBlock<char>(size);
    if (buffer) std::memcpy(buffer, bytes->data(), bytes->size());
    return buffer;
}

char* CFStringAllocConvertableCString(const std::string* string) {
    for (CFStringEncoding encoding : EncodingOrder()) {
        if (char* text = CFStringAllocCString(string, encoding)) return text;
    }
    return nullptr;
}

// An empty string gives a block with just the terminator, unlike CFStringAllocCString, which
// returns null.
char16_t* CFStringAllocUnicodeCharacters(const std::string* string) {
    const auto units = UnitsOf(string);
    if (!units) return nullptr;
    char16_t* buffer = ZeroedBlock<char16_t>(units->size() + 1);
    if (buffer) std::copy(units->begin(), units->end(), buffer);
    return buffer;
}

bool CFStringGetConvertableCString(const std::string* string, char* buffer, std::uint64_t size) {
    if (!buffer || size < 1) return false;
    // Looked up before the buffer is touched, so a false result leaves the caller's bytes as they
    // were.
    const auto text = ConvertableText(string, size - 1);
    if (!text) return false;
    std::memset(buffer, 0, size);
    std::memcpy(buffer, text->data(), text->size());
    return true;
}

bool CFStringGetConvertablePascalString(const std::string* string, unsigned char* buffer,
                                        std::uint64_t size) {
    if (!buffer || size < 1) return false;
    // One byte goes to the length: a size of 10 allows 9 bytes of text, a size of 300 allows 255.
    const auto text = ConvertableText(string, std::min<std::uint64_t>(size - 1, 255));
    if (!text) return false;
    std::memset(buffer, 0, size);
    buffer[0] = static_cast<unsigned char>(text->size());
    std::memcpy(buffer + 1, text->data(), text->size());
    return true;
}

std::optional<orvel::Data> CFStringCreateConvertableExternalRepresentation(const std::string* string) {
    if (!string || !orvel::text::isValidUtf8(*string)) return std::nullopt;
    // The first pass has no loss byte and runs through the whole order; only when no encoding
    // succeeds does the second pass offer 0xFF as one.
    for (const std::optional<char> lossByte : {std::optional<char>(), std::optional<char>('\xFF')}) {
        for (CFStringEncoding encoding : EncodingOrder()) {
            const Conversion conversion = ConvertText(*string, "UTF-8", CFStringEncodingIconvName(encoding),
                                                      string->size() * 4 + 16, lossByte);
            if (conversion.status == noErr)
                return orvel::Data(conversion.bytes.begin(), conversion.bytes.end());
        }
    }
    return std::nullopt;
}

bool CFStringGetHFSUniStr255(const std::string* string, HFSUniStr255* record) {
    if (!record) return false;
    std::memset(record, 0, sizeof *record);
    const auto units = UnitsOf(string);
    // The limit counts UTF-16 units, so 128 characters of two units each make 256 and are refused.
    // The record is already cleared by then and keeps length 0.
    if (!units || units->empty() || units->size() > 255) return false;
    record->length = static_cast<std::uint16_t>(units->size());
    std::copy(units->begin(), units->end(), record->unicode);
    return true;
}

int CFString_system(const std::string* command) {
    const std::unique_ptr<char, decltype(&std::free)> text(CFStringAllocConvertableCString(command),
                                                           &std::free);
    if (!text) return -1;
    return std::system(text.get());
}

int CFStringApplySystemCommand(const std::string* command, const std::string* prefix,
                               const std::string* suffix) {
    // Checked before joining, as a prefix or suffix alone would otherwise be run as a command.
    if (!command) return -1;
    std::string line;
    if (prefix) line += *prefix + " ";
    line += *command;
    if (suffix) line += " " + *suffix;
    return CFString_system(&line);
}

bool CFIsEqualTo(const orvel::Value* a, const orvel::Value* b) { return a && b && *a == *b; }

bool CFStringIsVoid(const orvel::Value* object) {
    return !object || !object->asString() || object->asString()->empty();
}

void CFRangeMove(CFRange* range, std::int64_t delta) {
    if (range) range->location = std::max<std::int64_t>(range->location + delta, 0);
}

void CFRangeMoveLeftTo(CFRange* range, std::int64_t location) {
    if (range && location >= 0) range->location = location;
}

void CFRangeMoveRightTo(CFRange* range, std::int64_t end) {
    if (range) range->location = std::max<std::int64_t>(end - range->length, 0);
}

void CFRangeResizeLeft(CFRange* range, std::int64_t delta) {
    if (!range) return;
    // A growth stops at 0, a shrink at the end.
    const std::int64_t move = delta >= 0 ? std::min(delta, range->location) : std::max(delta, -range->length);
    // The same amount leaves the start and joins the length, so the end stays put: {10, 5} with
    // delta 12 becomes {0, 15}, with delta -8 it becomes {15, 0}.
    range->location -= move;
    range->length += move;
}

void CFRangeResizeLeftTo(CFRange* range, std::int64_t start) {
    if (!range) return;
    const std::int64_t end = range->location + range->length;
    // std::clamp needs an end of at least 0. For {10, 5} a start of 20 gives {15, 0} and a start
    // of -3 gives {0, 15}.
    const std::int64_t begin = std::clamp<std::int64_t>(start, 0, end);
    range->location = begin;
    range->length = end - begin;
}

void CFRangeResizeRight(CFRange* range, std::int64_t delta, std::int64_t limit) {
    if (!range) return;
    range->length = std::max<std::int64_t>(range->length + delta, 0);
    // A negative limit means none. {10, 5} with delta 10 and limit 18 grows to length 15 and is
    // cut to 8.
    if (limit >= 0 && range->location + range->length > limit) {
        range->length = std::max<std::int64_t>(limit - range->location, 0);
    }
}

void CFRangeResizeRightTo(CFRange* range, std::int64_t end) {
    if (range) range->length = std::max<std::int64_t>(end - range->location, 0);
}

}  // namespace borrin
