// PTP value types of the adapter's datasets: strings of UTF-16 units, date-times and u16 arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Adapter/ByteCodec.h"

namespace lumetra {

// The units of a PTP string with its terminating 0 unit; an empty string has no units at all.
// On the wire: a count byte (units, terminator included), then the units little-endian.
using PtpString = std::u16string;

// The most characters a PTP string carries: its count byte holds 255 units with the terminator.
inline constexpr size_t kPtpStringMaxCharacters = 254;

// UTF-8 text to UTF-16 (a character above U+FFFF as a surrogate pair, invalid bytes as U+FFFD),
// at most 254 units (never half a pair), then the terminator.
PtpString ptpStringFromText(std::string_view utf8);
// Wide (UTF-32) text, the same way.
PtpString ptpStringFromWideText(std::wstring_view wide);
// One unit per byte of the text, the byte sign-extended to 16 bits (0x80..0xFF give 0xFF80..0xFFFF),
// then the terminator: the adapter's own form of a password.
PtpString ptpStringFromBytes(std::string_view bytes);

// UTF-8 text of the units up to the first 0 unit (an unpaired surrogate becomes U+FFFD).
std::string ptpStringToText(const PtpString& string);
// One wide character per unit up to the first 0 unit.
std::wstring ptpStringToWideText(const PtpString& string);

// Wire size: 2 x (units modulo 256) + 1.
size_t ptpStringSize(const PtpString& string);
// Writes the count byte (units modulo 256) and that many units; answers the position after them.
uint8_t* writePtpString(uint8_t* p, const PtpString& string);
// Reads the wire form at the reader's position. Count 0 gives an empty string; a count whose units
// do not fit in the bytes left gives an empty string, false, and the position moves by the count
// byte only; otherwise the units. False without a byte to read.
bool readPtpString(ByteReader& reader, PtpString& string);
// A string field of a dataset: as readPtpString, but a string that does not fit is left empty and
// is no failure (the dataset reads on); false only without a byte to read.
bool readPtpStringField(ByteReader& reader, PtpString& string);

// A date-time: a PTP string of exactly 16 units, "YYYYMMDDThhmmss" and the terminator (33 bytes).
using PtpDateTime = PtpString;
inline constexpr size_t kPtpDateTimeUnits = 16;
size_t ptpDateTimeSize(const PtpDateTime& dateTime);
uint8_t* writePtpDateTime(uint8_t* p, const PtpDateTime& dateTime);
// Takes all 16 units whatever they hold (a date-time never set is zero-filled). Fails (empty
// date-time, position unchanged) when the count byte is not 16 or the units do not fit.
bool readPtpDateTime(ByteReader& reader, PtpDateTime& dateTime);
// Whether the units are a date-time as written (YYYYMMDDThhmmss and a last unit that is not
// checked, as the codec accepts one without its terminator) or zero-filled.
bool isPtpDateTimeForm(const PtpDateTime& dateTime);
// The current local time.
PtpDateTime ptpDateTimeNow();

// A u32 count, then that many u16 elements; false (empty array, position unchanged) when they do
// not fit.
bool readPtpUInt16Array(ByteReader& reader, std::vector<uint16_t>& array);

// The bytes up to the first 0 byte.
std::string textFromByteVector(std::string_view bytes);

// UTF-16 units, NUL-terminated, of a wide (UTF-32) text.
std::u16string wideToUtf16(std::wstring_view wide);
// Between wide (UTF-32) and narrow (UTF-8) text; invalid input becomes U+FFFD.
std::string narrowFromWide(std::wstring_view wide);
std::wstring wideFromNarrow(std::string_view narrow);

}  // namespace lumetra
