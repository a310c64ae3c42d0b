// String, text-conversion and range helpers over UTF-8 strings: conversions into the classic
// encodings through a table of encoding numbers to iconv names, NUL-terminated, ASCII, Pascal and
// UTF-16 buffers, the HFS name record, shell command lines, and range arithmetic.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <orvel/value.h>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

using CFStringEncoding = std::uint32_t;
inline constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
inline constexpr CFStringEncoding kCFStringEncodingMacJapanese = 1;
inline constexpr CFStringEncoding kCFStringEncodingMacCyrillic = 7;
inline constexpr CFStringEncoding kCFStringEncodingMacIcelandic = 37;
inline constexpr CFStringEncoding kCFStringEncodingUnicode = 0x0100;
inline constexpr CFStringEncoding kCFStringEncodingISOLatin1 = 0x0201;
inline constexpr CFStringEncoding kCFStringEncodingISOLatin2 = 0x0202;
inline constexpr CFStringEncoding kCFStringEncodingISOLatin9 = 0x020F;
inline constexpr CFStringEncoding kCFStringEncodingDOSJapanese = 0x0421;
inline constexpr CFStringEncoding kCFStringEncodingWindowsLatin1 = 0x0500;
inline constexpr CFStringEncoding kCFStringEncodingWindowsLatin2 = 0x0501;
inline constexpr CFStringEncoding kCFStringEncodingWindowsCyrillic = 0x0502;
inline constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
inline constexpr CFStringEncoding kCFStringEncodingGB_18030_2000 = 0x0632;
inline constexpr CFStringEncoding kCFStringEncodingISO_2022_JP = 0x0820;
inline constexpr CFStringEncoding kCFStringEncodingEUC_JP = 0x0920;
inline constexpr CFStringEncoding kCFStringEncodingEUC_KR = 0x0940;
inline constexpr CFStringEncoding kCFStringEncodingShiftJIS = 0x0A01;
inline constexpr CFStringEncoding kCFStringEncodingKOI8_R = 0x0A02;
inline constexpr CFStringEncoding kCFStringEncodingBig5 = 0x0A03;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
inline constexpr CFStringEncoding kCFStringEncodingUTF16BE = 0x10000100;
inline constexpr CFStringEncoding kCFStringEncodingUTF16LE = 0x14000100;
inline constexpr CFStringEncoding kCFStringEncodingUTF32 = 0x0c000100;
inline constexpr CFStringEncoding kCFStringEncodingUTF32BE = 0x18000100;
inline constexpr CFStringEncoding kCFStringEncodingUTF32LE = 0x1c000100;
inline constexpr CFStringEncoding kCFStringEncodingInvalidId = 0xffffffffU;

// One encoding the converter knows.
struct StringEncodingEntry {
    CFStringEncoding encoding;
    const char* iconvName;
    const char* localizedName;
};
// Every encoding known here, in the order conversions try them. The system encoding is UTF-8.
const std::vector<StringEncodingEntry>& CFStringGetListOfAvailableEncodingEntries();
CFStringEncoding CFStringGetSystemEncoding();
// The iconv name of an encoding, null when it is not in the table.
const char* CFStringEncodingIconvName(CFStringEncoding encoding);

// Converter results.
using OSStatus = std::int32_t;
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus kTextUnsupportedEncodingErr = -8738;
inline constexpr OSStatus kTextMalformedInputErr = -8739;
inline constexpr OSStatus kTextUndefinedElementErr = -8740;
inline constexpr OSStatus kTECOutputBufferFullStatus = -8785;

// Buffers named Alloc are zero-filled malloc blocks (free them); null for a missing string.
// The converted text never fills the last byte, so the buffer always ends in a zero.
char* CFStringAllocTECConvertedText(const std::string* string, CFStringEncoding encoding,
                                    std::uint32_t bytesPerCharacter, std::uint64_t* bytesRead,
                                    std::uint64_t* bytesWritten, OSStatus* error);
// The same made a Pascal string: a length byte, the bytes written (at most 255, cut before a
// character that would not fit whole), and the text.
unsigned char* CFStringAllocTECConvertedPascalString(const std::string* string, CFStringEncoding encoding,
                                                     std::uint32_t bytesPerCharacter,
                                                     std::uint64_t* bytesRead, std::uint64_t* bytesWritten,
                                                     OSStatus* error);
char* CFStringAllocASCIICString(const std::string* string);
// Characters above 127 are dropped; the count copied (0 for a missing argument or size below 1).
std::uint64_t CFStringGetASCIICString(const std::string* string, char* buffer, std::uint64_t size);
// The whole text in that encoding, in a buffer sized by the encoding's largest character per UTF-16
// unit; null when the encoding cannot carry all of it (or it would hold a zero byte).
char* CFStringAllocCString(const std::string* string, CFStringEncoding encoding);
char* CFStringAllocConvertableCString(const std::string* string);
char16_t* CFStringAllocUnicodeCharacters(const std::string* string);
bool CFStringGetConvertableCString(const std::string* string, char* buffer, std::uint64_t size);
bool CFStringGetConvertablePascalString(const std::string* string, unsigned char* buffer, std::uint64_t size);
// The bytes of the string in the first encoding of the order that carries it, first without loss,
// then with 0xFF for what no encoding can carry.
std::optional<orvel::Data> CFStringCreateConvertableExternalRepresentation(const std::string* string);

struct HFSUniStr255 {
    std::uint16_t length;
    char16_t unicode[255];
};
bool CFStringGetHFSUniStr255(const std::string* string, HFSUniStr255* record);

// Runs a line through the shell by design; -1 when no text can be made. Never pass outside text.
int CFString_system(const std::string* command);
int CFStringApplySystemCommand(const std::string* command, const std::string* prefix,
                               const std::string* suffix);

// Small helpers.
template <class T>
std::shared_ptr<T> CFRETAIN(const std::shared_ptr<T>& object) {
    return object;
}
bool CFIsEqualTo(const orvel::Value* a, const orvel::Value* b);
bool CFStringIsVoid(const orvel::Value* object);

struct CFRange {
    std::int64_t location;
    std::int64_t length;
    bool operator==(const CFRange&) const = default;
};
void CFRangeMove(CFRange* range, std::int64_t delta);
void CFRangeMoveLeftTo(CFRange* range, std::int64_t location);
void CFRangeMoveRightTo(CFRange* range, std::int64_t end);
void CFRangeResizeLeft(CFRange* range, std::int64_t delta);
void CFRangeResizeLeftTo(CFRange* range, std::int64_t start);
void CFRangeResizeRight(CFRange* range, std::int64_t delta, std::int64_t limit);
void CFRangeResizeRightTo(CFRange* range, std::int64_t end);

}  // namespace borrin

#pragma GCC visibility pop
