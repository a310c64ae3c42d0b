// The paired-device list file: one line per paired camera,
// "<enabled> <device ID> <name> <vendor ID> <product ID>\r\n".
#pragma once

#include "PairedList.h"

#include <string>
#include <vector>

namespace nimbrel {

// Parses the file's text; lines that cannot be read are skipped.
std::vector<PairedDevice> ParsePairedListFile(const std::string& text);
// Formats the paired entries (states 2 to 5) in list order.
std::string FormatPairedListFile(const std::vector<PairedDevice>& entries);

// A copy of the text, in double quotes when it holds a space (the rule names follow in the file).
std::wstring QuoteIfSpaces(const std::wstring& text);
// The texts between successive pairs of double quotes, in order. False, with
// nothing stored, when the text holds no double quote or an odd number of them.
bool SplitQuotedList(const std::wstring& text, std::vector<std::wstring>& parts);

}  // namespace nimbrel
