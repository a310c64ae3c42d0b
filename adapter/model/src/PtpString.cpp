#include "Adapter/PtpString.h"

#include <algorithm>
#include <ctime>

#include "orvel/text.h"

namespace lumetra {
namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// At most 254 units, never ending on the first half of a pair, then the terminator.
PtpString terminated(std::u16string units) {
    if (units.size() > kPtpStringMaxCharacters) {
        units.resize(kPtpStringMaxCharacters);
        if (isHighSurrogate(units.back())) units.pop_back();
    }
    units.push_back(u'\0');
    return units;
}

std::u16string utf32ToUtf16Lossy(std::wstring_view wide) {
    std::u16string out;
    for (wchar_t c : wide) {
        auto code = static_cast<uint32_t>(c);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

std::u16string_view untilTerminator(const PtpString& string) {
    std::u16string_view view(string);
    return view.substr(0, view.find(u'\0'));
}

}  // namespace

PtpString ptpStringFromText(std::string_view utf8) {
    return terminated(orvel::text::utf8ToUtf16Lossy(utf8.substr(0, utf8.find('\0'))));
}

PtpString ptpStringFromWideText(std::wstring_view wide) {
    return terminated(utf32ToUtf16Lossy(wide.substr(0, wide.find(L'\0'))));
}

PtpString ptpStringFromBytes(std::string_view bytes) {
    PtpString units;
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
    return std::wstring(units.begin(), units.end());
}

size_t ptpStringSize(const PtpString& string) { return 2 * (string.size() % 256) + 1; }

uint8_t* writePtpString(uint8_t* p, const PtpString& string) {
    const size_t count = string.size() % 256;
    p = writeU8(p, static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) p = writeU16(p, string[i]);
    return p;
}

bool readPtpString(ByteReader& reader, PtpString& string) {
    string.clear();
    uint8_t count = 0;
    if (!reader.readU8(count)) return false;
    if (reader.remaining() < 2u * count) return false;
    for (uint8_t i = 0; i < count; ++i) {
        uint16_t unit = 0;
        reader.readU16(unit);
        string.push_back(static_cast<char16_t>(unit));
    }
    return true;
}

size_t ptpDateTimeSize(const PtpDateTime& dateTime) { return ptpStringSize(dateTime); }

uint8_t* writePtpDateTime(uint8_t* p, const PtpDateTime& dateTime) { return writePtpString(p, dateTime); }

bool readPtpDateTime(ByteReader& reader, PtpDateTime& dateTime) {
    dateTime.clear();
    ByteReader attempt = reader;
    uint8_t count = 0;
    if (!attempt.readU8(count) || count != kPtpDateTimeUnits) return false;
    // All sixteen units, whatever they hold: a date-time an adapter never set is zero-filled, and
    // stopping at its first 0 unit would read every later field from the wrong place.
    if (attempt.remaining() < 2 * kPtpDateTimeUnits) return false;
    for (size_t i = 0; i < kPtpDateTimeUnits; ++i) {
        uint16_t unit = 0;
        attempt.readU16(unit);
        dateTime.push_back(static_cast<char16_t>(unit));
    }
    reader = attempt;
    return true;
}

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
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return ptpStringFromText(text);
}

bool readPtpUInt16Array(ByteReader& reader, std::vector<uint16_t>& array) {
    array.clear();
    ByteReader attempt = reader;
    uint32_t count = 0;
    if (!attempt.readU32(count)) return false;
    // Counted in 64 bits: a hostile count must not wrap round to a small size.
    if (attempt.remaining() < 2 * static_cast<uint64_t>(count)) return false;
    array.resize(count);
    for (uint16_t& element : array) attempt.readU16(element);
    reader = attempt;
    return true;
}

std::string textFromByteVector(std::string_view bytes) {
    return std::string(bytes.substr(0, bytes.find('\0')));
}

std::u16string wideToUtf16(std::wstring_view wide) { return utf32ToUtf16Lossy(wide); }

std::string narrowFromWide(std::wstring_view wide) {
    return orvel::text::utf16ToUtf8Lossy(utf32ToUtf16Lossy(wide));
}

std::wstring wideFromNarrow(std::string_view narrow) {
    std::u16string units = orvel::text::utf8ToUtf16Lossy(narrow);
    std::wstring wide;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        wide.push_back(static_cast<wchar_t>(c));
    }
    return wide;
}

}  // namespace lumetra
