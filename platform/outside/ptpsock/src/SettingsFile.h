// The transport's settings file, ptpsock.conf beside the camera list: lines of
//   key = value
// with '#' starting a comment. Known keys:
//   transaction-seconds   how long a transaction step may wait for the camera's
//                         next byte (1 to 3600; Timeouts::transactionMs)
// Unknown keys, malformed lines and values out of range leave the defaults.
#pragma once

#include "Timeouts.h"

#include <string>
#include <string_view>

namespace ptpsock {

void applySettings(std::string_view text, Timeouts& timeouts);
// Nothing changes when the file is missing, unreadable or larger than 64 KiB.
void readSettingsFile(const std::string& file, Timeouts& timeouts);

}  // namespace ptpsock
