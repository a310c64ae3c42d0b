// The browser socket's requests and answers, shared by the host and icabrowse.
//
// Each request is one local message: "list" (no body), "child" ("PARENT INDEX"; parent 0 lists the
// devices), "read" ("OBJECT TYPE OFFSET LENGTH", TYPE a four-character code), "launch", "drop"
// (body: the device path), "quit". An answer starts "OK" or "ERR <code>" and a line feed; "child"
// adds one object line, "read" the bytes read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ICAHost/ICADeviceModule.h"
#include "orvel/local_messages.h"

namespace orvel::icahost {

inline constexpr std::string_view browserSocketName = "Kavrel.sock";
// Room for a read's bytes in one answer.
inline constexpr uint32_t maxBrowserRead = uint32_t(maxLocalMessageBody - 64);

// One object as a line: number, unique ID (a device's location), type, subtype, data size, thumbnail size, width, height, flags,
// creation date ("-" when none) and the name (line breaks and tabs become spaces), tab-separated.
std::string encodeObjectLine(const ICAObjectInfo& info);
std::optional<ICAObjectInfo> decodeObjectLine(std::string_view line);

std::string fourCCText(uint32_t code);
std::optional<uint32_t> fourCCFromText(std::string_view text);

// An answer split into its status and payload; nothing for one that is not an answer.
struct BrowserAnswer {
  ICAError status = kICANoError;
  std::string payload;
};
std::optional<BrowserAnswer> decodeBrowserAnswer(std::string_view answer);

}  // namespace orvel::icahost
