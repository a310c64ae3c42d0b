/*
 * Turns the paired-device list's text into PairedDevice records and back, and offers two helpers
 * for double-quoted text. Reading cuts the text into lines and hands each to ParseLine, which
 * moves one position through the line word by word; writing puts the same fields out in the same
 * order. Both directions depend on the quoting of empty or spaced fields, so a change to one side
 * needs the matching change on the other.
 */
#include "PairedListFile.h"

#include <cstdio>
#include <cstdlib>

namespace nimbrel {

namespace {

// Bytes become characters one to one (writing keeps each character's low 8 bits).
std::wstring FromBytes(const std::string& bytes) {
    std::wstring text;
    for (unsigned char c : bytes) text.push_back(static_cast<wchar_t>(c));
    return text;
}

std::string ToBytes(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) bytes.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFF));
    return bytes;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An empty vendor ID is written as a pair of quotes, which no vendor ID holds:
// left out, the product ID would take its place when the line is read.
const std::wstring kEmptyWord = L"\"\"";

// Takes one word starting at pos (after blanks).
std::string TakeListWord(const std::string& line, size_t& pos) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

std::optional<PairedDevice> ParseLine(const std::string& line) {
    size_t pos = 0;
    std::string enabled = TakeListWord(line, pos);
    char* end = nullptr;
    long value = std::strtol(enabled.c_str(), &end, 10);
    // An empty word has to be tested for itself, because strtol then leaves end on the terminator
    // just as a full number does. "1x" stops at the x and fails.
    if (enabled.empty() || *end != '\0') return std::nullopt;
    PairedDevice device;
    // The file records only enabled or disabled, so a device read from it starts as unplugged.
    device.state = value != 0 ? tzPairedUnpluggedEnabled : tzPairedUnpluggedDisabled;
    device.deviceId = FromBytes(TakeListWord(line, pos));
    if (!IsAcceptableDeviceId(device.deviceId)) return std::nullopt;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos < line.size() && line[pos] == '"') {
        size_t close = line.find('"', pos + 1);
        if (close == std::string::npos) return std::nullopt;  // an unclosed name leaves the fields undefined
        device.friendlyName = FromBytes(line.substr(pos + 1, close - pos - 1));
        // Continues behind the closing quote: in "My Cam" 4 5 the name is My Cam and the next word
        // is 4.
        pos = close + 1;
    } else {
        device.friendlyName = FromBytes(TakeListWord(line, pos));
    }
    device.vendorId = FromBytes(TakeListWord(line, pos));
    if (device.vendorId == kEmptyWord) device.vendorId.clear();
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    // The product ID is the whole rest of the line, inner blanks included. At the end of the line
    // substr gives an empty text.
    device.productId = FromBytes(line.substr(pos));
    device.friendlyName = CutToLength(device.friendlyName, kPairedFieldMax);
    device.vendorId = CutToLength(device.vendorId, kPairedFieldMax);
    device.productId = CutToLength(device.productId, kPairedFieldMax);
    return device;
}

}  // namespace

std::vector<PairedDevice> ParsePairedListFile(const std::string& text) {
    std::vector<PairedDevice> devices;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string::npos) stop = text.size();
        if (auto device = ParseLine(text.substr(start, stop - start))) devices.push_back(*device);
        // Steps over one character only, so "\r\n" leaves an empty line between the two, which
        // ParseLine turns down for lack of a first word.
        start = stop + 1;
    }
    return devices;
}

std::string FormatPairedListFile(const std::vector<PairedDevice>& entries) {
    std::string text;
    for (const PairedDevice& device : entries) {
        if (!IsPaired(device.state)) continue;
        std::string name = ToBytes(device.friendlyName);
        // An empty name needs its quotes, or the vendor ID would be read as the name.
        if (name.empty() || name.find(' ') != std::string::npos) name = "\"" + name + "\"";
        text += (IsEnabledFlag(device.state) ? "1 " : "0 ") + ToBytes(device.deviceId) + " " + name + " " +
                (device.vendorId.empty() ? "\"\"" : ToBytes(device.vendorId)) + " " +
                ToBytes(device.productId) + "\r\n";
    }
    return text;
}

std::wstring QuoteIfSpaces(const std::wstring& text) {
    if (text.find(L' ') == std::wstring::npos) return text;
    return L"\"" + text + L"\"";
}

bool SplitQuotedList(const std::wstring& text, std::vector<std::wstring>& parts) {
    std::vector<size_t> quotes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'"') quotes.push_back(i);
    }
    if (quotes.empty() || quotes.size() % 2 != 0) return false;
    std::vector<std::wstring> found;
    // Quotes pair up in order: "a" x "bc" has them at 0, 2, 6 and 9, which gives a and bc. The x
    // between the pairs is dropped.
    for (size_t i = 0; i < quotes.size(); i += 2)
        found.push_back(text.substr(quotes[i] + 1, quotes[i + 1] - quotes[i] - 1));
    parts = std::move(found);
    return true;
}

}  // namespace nimbrel
