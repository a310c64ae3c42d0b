/*
 * Converts between ordinary text and PTP strings, and reads and writes those strings in datasets.
 * In memory a PtpString normally includes its terminating 0 unit, and that unit is counted on the
 * wire, where one count byte precedes the 16-bit units. Conversions from text stop at the first
 * NUL and end with a terminator; conversions back stop at the terminator. Date-times use the same
 * layout but have a fixed length and a stricter reader.
 */
#include "Adapter/PtpString.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "orvel/text.h"

namespace lumetra {
namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// At most 254 units, never ending on the first half of a pair, then the terminator.
PtpString terminated(std::u16string units) {
    // The limit leaves room for the terminator: 254 units plus one make 255, the largest value the
    // count byte can hold.
    if (units.size() > kPtpStringMaxCharacters) {
        units.resize(kPtpStringMaxCharacters);
        // If the cut falls inside a surrogate pair, its first half goes too, leaving 253 units and
        // the terminator.
        if (isHighSurrogate(units.back())) units.pop_back();
    }
    units.push_back(u'\0');
    return units;
}

// Wide text is UTF-32 on Linux.
std::u16string utf16FromWide(std::wstring_view wide) {
    return orvel::text::utf32ToUtf16Lossy(std::u32string(wide.begin(), wide.end()));
}

// Without a terminator find returns npos, and substr then yields the whole string. The view points
// into `string` and must not outlive it.
std::u16string_view untilTerminator(const PtpString& string) {
    std::u16string_view view(string);
    return view.substr(0, view.find(u'\0'));
}

}  // namespace

PtpString ptpStringFromText(std::string_view utf8) {
    return terminated(orvel::text::utf8ToUtf16Lossy(utf8.substr(0, utf8.find('\0'))));
}

PtpString ptpStringFromWideText(std::wstring_view wide) {
    return terminated(utf16FromWide(wide.substr(0, wide.find(L'\0'))));
}

PtpString ptpStringFromBytes(std::string_view bytes) {
    PtpString units;
    // Each byte becomes one unit with its sign extended, with no UTF-8 decoding: 0x41 stays
    // 0x0041, but 0xE9 becomes 0xFFE9.
    for (char c : bytes.substr(0, bytes.find('\0')))
        units.push_back(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))));
    units.push_back(u'\0');
    return units;
}

std::string ptpStringToText(const PtpString& string) {
    return orvel::text::utf16ToUtf8Lossy(untilTerminator(string));
}

std::wstring ptpStringToWideText(const PtpString& string) {
    std::u16string_view units = untilTerminator(string);
    // Units are widened one by one, so a surrogate pair stays two wide characters rather than
    // becoming one.
    return std::wstring(units.begin(), units.end());
}

// The count is taken modulo 256 exactly as in writePtpString, so the size always matches the bytes
// written. Five units take 2 * 5 + 1 = 11 bytes.
size_t ptpStringSize(const PtpString& string) { return 2 * (string.size() % 256) + 1; }

uint8_t* writePtpString(uint8_t* p, const PtpString& string) {
    const size_t count = string.size() % 256;
    p = writeU8(p, static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) p = writeU16(p, string[i]);
    return p;
}

bool readPtpString(ByteReader& reader, PtpString& string) {
    string.clear();
    if (reader.readStringUnits(string)) return true;
    // A count whose units do not fit still takes its count byte.
    reader.skip(1);
    return false;
}

// Fails only when not even a count byte is left. A string whose units do not fit still counts as
// read, so a caller going through a dataset carries on with the next field.
bool readPtpStringField(ByteReader& reader, PtpString& string) {
    if (reader.remaining() < 1) return false;
    readPtpString(reader, string);
    return true;
}

size_t ptpDateTimeSize(const PtpDateTime& dateTime) { return ptpStringSize(dateTime); }

uint8_t* writePtpDateTime(uint8_t* p, const PtpDateTime& dateTime) { return writePtpString(p, dateTime); }

bool readPtpDateTime(ByteReader& reader, PtpDateTime& dateTime) {
    dateTime.clear();
    // Reading goes through a copy of the reader, so a failure leaves the caller's position where
    // it was, unlike readPtpString, which skips a byte.
    ByteReader attempt = reader;
    PtpDateTime units;
    // All sixteen units, whatever they hold: a date-time an adapter never set is zero-filled, and
    // stopping at its first 0 unit would read every later field from the wrong place.
    if (!attempt.readStringUnits(units) || units.size() != kPtpDateTimeUnits) return false;
    dateTime = std::move(units);
    reader = attempt;
    return true;
}

// Accepts sixteen zero units, or eight digits, a T and six digits, as in 20240131T235959. Only the
// form is checked, not the ranges of month or hour, and the sixteenth unit may hold anything.
bool isPtpDateTimeForm(const PtpDateTime& dateTime) {
    if (dateTime.size() != kPtpDateTimeUnits) return false;
    if (std::all_of(dateTime.begin(), dateTime.end(), [](char16_t unit) { return unit == 0; })) return true;
    for (size_t i = 0; i + 1 < kPtpDateTimeUnits; ++i) {
        const bool ok = i == 8 ? dateTime[i] == u'T' : dateTime[i] >= u'0' && dateTime[i] <= u'9';
        if (!ok) return false;
    }
    return true;
}

PtpDateTime ptpDateTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // The result is local time without a zone. tm counts years from 1900 and months from 0, hence
    // the additions. The fifteen characters plus the terminator give the sixteen units a date-time
    // needs.
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return ptpStringFromText(text);
}

bool readPtpUInt16Array(ByteReader& reader, std::vector<uint16_t>& array) {
    array.clear();
    return reader.readU16Array(array);
}

// Only cuts at the first NUL; the bytes themselves are not converted.
std::string textFromByteVector(std::string_view bytes) {
    return std::string(bytes.substr(0, bytes.find('\0')));
}

std::u16string wideToUtf16(std::wstring_view wide) { return utf16FromWide(wide); }

std::string narrowFromWide(std::wstring_view wide) {
    return orvel::text::utf32ToUtf8Lossy(std::u32string(wide.begin(), wide.end()));
}

std::wstring wideFromNarrow(std::string_view narrow) {
    const std::u32string wide = orvel::text::utf8ToUtf32Lossy(narrow);
    return std::wstring(wide.begin(), wide.end());
}

}  // namespace lumetra
