// The browser socket's requests and answers, shared by the host and icabrowse.
//
// Each request is one local message: "list" (no body), "child" ("PARENT INDEX"; parent 0 lists the
// devices), "read" ("OBJECT TYPE OFFSET LENGTH", TYPE a four-character code), "launch", "drop"
// (body: the device path), "quit", and for camera control:
//   "properties" ("OBJECT KIND", KIND 'icdv' for the object's own dictionary or 'objl' for a
//                device's list entry): the dictionary as an XML property list;
//   "property"   ("OBJECT CODE ROOM"): a standard property's bytes;
//   "message"    ("OBJECT TYPE DATATYPE ROOM" and a line feed, then at most ROOM data bytes; for
//                'pas2' the data is the dictionary as a property list): a line with the data size
//                the module left, then that many bytes ('pas2': the dictionary as an XML list);
//   "events"     ("AFTER"): a line "last N", then one line per notification kept after sequence
//                AFTER: "SEQUENCE OBJECT DEVICE TYPE COOKIE NAME" (encodeNotificationLine).
// The module's event socket (event_subscribers.h) sends each subscriber a greeting record
// "subscribed LAST", then one such line (without its line feed) per notification.
// An answer starts "OK" or "ERR <code>" and a line feed; "child" adds one object line, "read" the
// bytes read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ICAHost/ICADeviceModule.h"
#include "ICAHost/device_host.h"
#include "orvel/local_messages.h"

namespace orvel::icahost {

inline constexpr std::string_view browserSocketName = "Kavrel.sock";
// Room for a read's bytes in one answer.
inline constexpr uint32_t maxBrowserRead = uint32_t(maxLocalMessageBody - 64);

// One object as a line: number, unique ID (a device's location), type, subtype, data size, thumbnail size,
// width, height, flags, creation date ("-" when none) and the name (line breaks and tabs become spaces),
// tab-separated.
std::string encodeObjectLine(const ICAObjectInfo& info);
std::optional<ICAObjectInfo> decodeObjectLine(std::string_view line);

std::string fourCCText(uint32_t code);
std::optional<uint32_t> fourCCFromText(std::string_view text);

// An answer split into its status and payload; nothing for one that is not an answer.
struct BrowserAnswer {
  ICAError status = kICANoError;
  std::string payload;
};
std::optional<BrowserAnswer> decodeBrowserAnswer(std::string answer);

// A notification as one line: sequence, object, device, type, cookie and name ("-" when unknown).
std::string encodeNotificationLine(const HostNotification& notification);
std::optional<HostNotification> decodeNotificationLine(std::string_view line);

// Keeps the memory of a read's megabyte in the process between requests. Otherwise the allocator
// hands each request's buffers back to the system when they are freed, and every request pays
// for faulting a few megabytes in anew, which costs more than the copying itself. For the host and
// icabrowse, once at their start.
void keepReadBuffersResident();

// The message type whose data is a dictionary (sent and answered as a property list).
inline constexpr uint32_t dictionaryMessage = ICAFourCC("pas2");

}  // namespace orvel::icahost
