// The paired-device list file: one line per paired camera,
// "<enabled> <device ID> <name> <vendor ID> <product ID>\r\n".
#pragma once

#include "PairedList.h"

#include <string>
#include <vector>

// Parses the file's text; lines that cannot be read are skipped.
std::vector<PairedDevice> ParsePairedListFile(const std::string& text);
// Formats the paired entries (states 2 to 5) in list order.
std::string FormatPairedListFile(const std::vector<PairedDevice>& entries);
