#include "PtpDataset.h"

#include <cstring>

namespace kavrel {
namespace {

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string Utf16ToUtf8(const std::vector<uint16_t>& units)
{
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::string CutUtf8(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    size_t end = limit;
    // Back off continuation bytes so that no character is split.
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

std::vector<uint8_t> CStringToPTPString(std::string_view text)
{
    std::vector<uint8_t> out;
    size_t length = std::min<size_t>(text.size(), 254);
    out.push_back(length == 0 ? 0 : uint8_t(length + 1));
    if (length == 0)
        return out;
    for (size_t i = 0; i < length; ++i) {
        out.push_back(uint8_t(text[i]));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

bool DatasetReader::Take(void* out, size_t size)
{
    if (!m_ok || m_size - m_offset < size) {
        m_ok = false;
        return false;
    }
    std::memcpy(out, m_data + m_offset, size);
    m_offset += size;
    return true;
}

bool DatasetReader::U8(uint8_t& value) { return Take(&value, 1); }

bool DatasetReader::U16(uint16_t& value)
{
    uint8_t b[2];
    if (!Take(b, 2))
        return false;
    value = uint16_t(b[0] | b[1] << 8);
    return true;
}

bool DatasetReader::U32(uint32_t& value)
{
    uint8_t b[4];
    if (!Take(b, 4))
        return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool DatasetReader::U64(uint64_t& value)
{
    uint32_t low = 0, high = 0;
    if (!U32(low) || !U32(high))
        return false;
    value = uint64_t(high) << 32 | low;
    return true;
}

bool DatasetReader::String(std::string& value)
{
    uint8_t count = 0;
    if (!U8(count))
        return false;
    std::vector<uint16_t> units(count);
    for (uint16_t& unit : units)
        if (!U16(unit))
            return false;
    // The text ends at its first zero unit (a camera may leave it out or pad after it).
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] == 0) {
            units.resize(i);
            break;
        }
    }
    value = Utf16ToUtf8(units);
    return true;
}

bool DatasetReader::U16Array(std::vector<uint16_t>& values)
{
    uint32_t count = 0;
    if (!U32(count))
        return false;
    if ((m_size - m_offset) / 2 < count) {
        m_ok = false;
        return false;
    }
    values.resize(count);
    for (uint16_t& value : values)
        U16(value);
    return m_ok;
}

bool DatasetReader::U32Array(std::vector<uint32_t>& values)
{
    uint32_t count = 0;
    if (!U32(count))
        return false;
    if ((m_size - m_offset) / 4 < count) {
        m_ok = false;
        return false;
    }
    values.resize(count);
    for (uint32_t& value : values)
        U32(value);
    return m_ok;
}

}  // namespace kavrel
