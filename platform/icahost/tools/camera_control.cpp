/*
 * Turns icabrowse's control options into messages to a camera's module and prints what comes back.
 * parseControlOption fills a ControlOptions from the command line, and runControl then carries out
 * the chosen actions in its own fixed order, whatever order they were typed in. The actions send
 * through mustSend, which throws when the answer's status is an error, so the first action to fail
 * ends the run. Event watching brackets the rest: the subscription is opened before the first
 * action and handed to waitForEvents after the last.
 */
#include "camera_control.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "ICAHost/browser_protocol.h"
#include "orvel/plist.h"
#include "orvel/small_file.h"
#include "orvel/unique_fd.h"
#include "orvel/write_all.h"

namespace orvel::icahost {
namespace {

// The whole room a message answer has for data, less the record's header.
constexpr uint32_t kDataRoom = maxBrowserRead - 4096;

// Accepts decimal, or hexadecimal after 0x, and gives nothing unless the whole text is one number
// that fits 32 bits. So "0x1002" gives 4098 and "010" gives 10, while "12a", "-1" and "4294967296"
// give nothing.
std::optional<uint32_t> parseWord(const std::string& text) {
  int base = 10;
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // A bare "0x" leaves no digits and is refused here. from_chars reports success when it stops
  // early at a strange character, so `end` must also be compared with the end of the text.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A type without a case is printed as Unknown rather than dropped, so it still uses up one of the
// events counted by --wait-event.
const char* eventName(uint32_t type) {
  switch (type) {
    case kICANotificationTypeObjectAdded:
      return "ObjectAdded";
    case kICANotificationTypeObjectRemoved:
      return "ObjectRemoved";
    case kICANotificationTypeObjectInfoChanged:
      return "ObjectInfoChanged";
    case kICANotificationTypeStoreAdded:
      return "StoreAdded";
    case kICANotificationTypeStoreRemoved:
      return "StoreRemoved";
    case kICANotificationTypeStoreFull:
      return "StoreFull";
    case kICANotificationTypeStoreInfoChanged:
      return "StorageInfoChanged";
    case kICANotificationTypeDeviceInfoChanged:
      return "DeviceInfoChanged";
    case kICANotificationTypeDevicePropertyChanged:
      return "DevicePropChanged";
    case kICANotificationTypeDeviceWasReset:
      return "DeviceReset";
    case kICANotificationTypeCaptureComplete:
      return "CaptureComplete";
    case kICANotificationTypeRequestObjectTransfer:
      return "RequestObjectTransfer";
    case kICANotificationTypeTransactionCanceled:
      return "CancelTransaction";
    case kICANotificationTypeUnreportedStatus:
      return "UnreportedStatus";
    default:
      return "Unknown";
  }
}

// Prints two digits a byte with spaces between: the bytes 10 and 255 give "0a ff". The step
// through uint8_t keeps a negative char from being widened to eight digits, and setw is repeated
// because it lasts for one output only.
std::string hex(std::string_view bytes) {
  std::ostringstream out;
  for (size_t i = 0; i < bytes.size(); ++i)
    out << (i ? " " : "") << std::hex << std::setw(2) << std::setfill('0') << unsigned(uint8_t(bytes[i]));
  return out.str();
}

// Reads a little-endian word at `at`. Bytes past the end count as zero, so a short text gives a
// smaller number instead of a read out of bounds; callers that need the field to be present check
// the size themselves.
uint32_t le32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
    value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return value;
}

// Appends the low `bytes` bytes, lowest first: 0x1002 in two bytes becomes 02 10. `bytes` must not
// exceed 4, since a shift by 32 or more is undefined for this type.
void putLE(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char(value >> (8 * i)));
}

// A message whose failure ends icabrowse with the result's text.
std::string mustSend(const BrowserClient& client, ICAObject object, uint32_t type, uint32_t dataType,
                     uint32_t room, const std::string& data, const std::string& what) {
  // Callers use the returned data without looking at a status, because anything but kICANoError
  // leaves here as an exception that starts with `what`.
  BrowserClient::MessageAnswer answer = client.message(object, type, dataType, room, data);
  if (answer.status != kICANoError) throw std::runtime_error(what + ": " + resultText(answer.status));
  return std::move(answer.data);
}

// Writes the data received into a new file (never replacing one).
void saveDataIn(const std::string& path, std::string_view bytes) {
  // O_CREAT with O_EXCL tests and creates in one step, so a name that exists already, even as a
  // symbolic link, makes the open fail.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  if (!writeAll(fd.get(), bytes)) throw std::runtime_error("cannot write " + path);
  std::cout << "Data in: " << bytes.size() << " bytes saved as " << path << "\n";
}

std::string readDataOut(const std::string& path) {
  std::string error;
  std::optional<std::string> bytes = readSmallFile(path, kDataRoom, &error);
  if (!bytes) throw std::runtime_error("--data-out " + path + ": " + error);
  return *bytes;
}

void printResponse(uint32_t code, const std::vector<uint32_t>& params) {
  // The base and fill stay set on std::cout, but a width holds for one number only and is set
  // again for each parameter. Code 0x2001 with the parameter 1 prints "Response 0x2001
  // 0x00000001". std::dec restores the base for the output that follows.
  std::cout << "Response 0x" << std::hex << std::setw(4) << std::setfill('0') << code;
  for (uint32_t p : params) std::cout << " 0x" << std::setw(8) << p;
  std::cout << std::dec << "\n";
}

// Sends the operation as eleven little-endian 32-bit words, 44 bytes, with any outgoing data
// behind them. The answer is read in the same layout: response code at byte 4, parameter count at
// 12, parameters from 16, data size at 40.
void passThroughRecord(const BrowserClient& client, const ICAObjectInfo& device, const ControlOptions& o) {
  const std::vector<uint32_t>& command = *o.passThrough;
  const std::string dataOut = o.dataOut.empty() ? std::string() : readDataOut(o.dataOut);
  // 0 sends data, 1 receives data, 2 does neither. --data-out would win if both files were named,
  // but runControl has refused that pair already.
  const uint32_t mode = !o.dataOut.empty() ? 0 : !o.dataIn.empty() ? 1 : 2;
  // For incoming data this is the most that may come, not a known size; it also sets the room
  // asked for the answer.
  const uint32_t dataSize = mode == 0 ? uint32_t(dataOut.size()) : mode == 1 ? kDataRoom : 0;
  std::string record;
  putLE(record, command[0], 4);
  putLE(record, 0, 4);
  putLE(record, uint32_t(command.size() - 1), 4);  // more than four: the module refuses the record
  putLE(record, 0, 4);
  // Unused slots are written as zero so that the later fields keep their places: with two
  // parameters, slots three and four are zero and the mode still lies at byte 32.
  for (size_t i = 0; i < 4; ++i) putLE(record, i + 1 < command.size() ? command[i + 1] : 0, 4);
  putLE(record, mode, 4);
  putLE(record, 0, 4);
  putLE(record, dataSize, 4);
  record += dataOut;
  const std::string answer =
      mustSend(client, device.icaObject, ICAFourCC("pass"), 0,
               uint32_t(kICAPTPPassThroughHeaderSize + dataSize), record, "pass-through");
  // This check must come before the fields are read: le32 would quietly give zeros for a short
  // record, and the subtraction of the header size below would wrap around.
  if (answer.size() < kICAPTPPassThroughHeaderSize)
    throw std::runtime_error("pass-through: a short record came back");
  std::vector<uint32_t> params;
  // The count comes from the answer, so it is cut to the four slots the header has; a larger one
  // would read on into the mode and size fields.
  for (uint32_t i = 0; i < std::min<uint32_t>(le32(answer, 12), 4); ++i)
    params.push_back(le32(answer, 16 + 4 * i));
  printResponse(le32(answer, 4), params);
  // The size the answer claims is cut to the bytes that really follow the header.
  const uint32_t received =
      std::min<uint32_t>(le32(answer, 40), uint32_t(answer.size() - kICAPTPPassThroughHeaderSize));
  if (mode == 1)
    saveDataIn(o.dataIn, std::string_view(answer).substr(kICAPTPPassThroughHeaderSize, received));
}

// Does the same as passThroughRecord, but packs the operation into a PTP command container inside
// an XML property list. Here the parameters are not held to four slots, and the response and
// incoming data come back as separate entries.
void passThroughDictionary(const BrowserClient& client, const ICAObjectInfo& device,
                           const ControlOptions& o) {
  const std::vector<uint32_t>& command = *o.passThrough;
  std::string container;
  // The length covers the 12 header bytes and 4 for each parameter: an operation with two
  // parameters gives 12 + 4 * 2 = 20.
  putLE(container, uint32_t(12 + 4 * (command.size() - 1)), 4);
  putLE(container, 1, 2);
  // Only two bytes are kept, which loses nothing because parseControlOption refuses an operation
  // code above 0xFFFF.
  putLE(container, command[0], 2);
  putLE(container, 0, 4);
  for (size_t i = 1; i < command.size(); ++i) putLE(container, command[i], 4);
  Value::Dictionary dictionary{{"ICPTPCommandBuffer", Data(container.begin(), container.end())}};
  if (!o.dataOut.empty()) {
    const std::string bytes = readDataOut(o.dataOut);
    dictionary.emplace("ICPTPDataOutBuffer", Data(bytes.begin(), bytes.end()));
  }
  std::optional<std::string> text = writeXmlPlist(Value(std::move(dictionary)));
  if (!text || text->size() > maxBrowserRead)
    throw std::runtime_error("pass-through: the data-out is too large");
  const std::string answer =
      mustSend(client, device.icaObject, dictionaryMessage, 0, uint32_t(text->size()), *text, "pass-through");
  PlistResult parsed = readPlist(answer);
  const Value* response = parsed.value ? parsed.value->find("ICPTPResponseBuffer") : nullptr;
  // Twelve bytes is a container without parameters. The response code is taken directly from bytes
  // 6 and 7 below, so anything shorter has to stop here.
  if (!response || !response->asData() || response->asData()->size() < 12)
    throw std::runtime_error("pass-through: no response came back");
  const std::string_view bytes(reinterpret_cast<const char*>(response->asData()->data()),
                               response->asData()->size());
  std::vector<uint32_t> params;
  // Stops at the container's stated length or at the bytes present, whichever comes first. A
  // length of 20 with 20 bytes present gives the parameters at 12 and 16.
  for (size_t at = 12; at + 4 <= bytes.size() && at < le32(bytes, 0); at += 4)
    params.push_back(le32(bytes, at));
  printResponse(uint32_t(uint8_t(bytes[6])) | uint32_t(uint8_t(bytes[7])) << 8, params);
  const Value* dataIn = parsed.value->find("ICPTPDataInBuffer");
  if (!o.dataIn.empty()) {
    // `none` has to outlive the reference that may be bound to it. An answer without incoming data
    // therefore saves an empty file instead of failing.
    const Data none;
    const Data& in = dataIn && dataIn->asData() ? *dataIn->asData() : none;
    saveDataIn(o.dataIn, std::string_view(reinterpret_cast<const char*>(in.data()), in.size()));
  }
}

void summary(const BrowserClient& client, const ICAObjectInfo& device) {
  const Value properties(client.properties(device.icaObject, false));
  std::cout << "Camera: " << device.name << "\nLocation: " << device.uniqueID << "\nDevice properties:\n";
  // An entry that is absent or of another type leaves its section empty; it is not an error.
  // Values that are not text are printed through description().
  if (const Value* texts = properties.find("device properties"); texts && texts->asDictionary())
    for (const auto& [key, value] : *texts->asDictionary())
      std::cout << "  " << key << ": " << (value.asString() ? *value.asString() : value.description())
                << "\n";
  std::cout << "Capabilities:";
  if (const Value* codes = properties.find("capa"); codes && codes->asArray())
    for (const Value& code : *codes->asArray())
      std::cout << " '" << fourCCText(uint32_t(code.toInt64().value_or(0))) << "'";
  std::cout << "\n";
}

// Prints events until the count is reached, the time is up, or the subscription yields nothing.
// Both limits can be set together, as by "--wait-event 10s --wait-event 3", and then the first one
// reached ends the wait.
int waitForEvents(const BrowserClient& client, const ICAObjectInfo& device, const ControlOptions& o,
                  EventSubscription& subscription) {
  std::cout << "Waiting for events" << std::endl;
  // Fixed once before the loop, so that arriving events do not prolong the watch. Without
  // waitSeconds the value is never used.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.waitSeconds.value_or(0));
  for (uint32_t seen = 0; !o.waitCount || seen < *o.waitCount; ++seen) {
    std::optional<std::chrono::milliseconds> left;
    if (o.waitSeconds) {
      // The cast rounds down, so less than a millisecond left counts as none and ends the loop.
      left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left->count() <= 0) break;
    }
    std::optional<HostNotification> n = subscription.next(left);
    if (!n) break;
    std::cout << "Event " << eventName(n->type) << " object " << n->object << " "
              << (n->name.empty() ? "-" : n->name);
    // A cookie other than zero refers to an event container, which is fetched with a message of
    // its own. A failed fetch is only noted on the line, unlike in mustSend, so one lost container
    // does not end the watch.
    if (n->cookie != 0) {
      BrowserClient::MessageAnswer data =
          client.message(n->device ? n->device : device.icaObject, ICAFourCC("mged"), n->cookie, 24, "");
      // The container's first word is its length and limits what is printed; substr cuts a length
      // larger than the data.
      if (data.status == kICANoError)
        std::cout << " container " << hex(std::string_view(data.data).substr(0, le32(data.data, 0)));
      else
        std::cout << " container gone";
    }
    // endl flushes, so a reader on a pipe sees each event as it happens.
    std::cout << std::endl;
  }
  return 0;
}

}  // namespace

// Keeps the number in the text, so that results sharing the general wording of the default case
// can still be told apart.
std::string resultText(ICAError result) {
  std::string text;
  switch (result) {
    case kICAParamError:
      text = "the camera or this object does not offer it, or the request is malformed";
      break;
    case kICAMemoryFull:
      text = "no room: the camera's card is full, or the answer is larger than its room";
      break;
    case kICACommunicationErr:
      text = "the camera did not answer";
      break;
    case kICADeviceRefused:
      text = "the module refuses to yield the camera";
      break;
    case kICAInvalidResponse:
      text = "the camera refused the request";
      break;
    case kICAUnsupportedEvent:
      text = "the camera's event is of a kind nobody is told of";
      break;
    default:
      text = "the module failed";
      break;
  }
  return text + " (error " + std::to_string(result) + ")";
}

// Returning true means the option was recognised, not that it was right: callers must look at
// `error` too. On return `i` stands on the last argument used, so the caller's own ++i moves to
// the next option.
bool parseControlOption(int argc, char** argv, int& i, ControlOptions& o, std::string& error) {
  const std::string arg = argv[i];
  auto value = [&]() -> std::optional<std::string> {
    if (i + 1 >= argc) return std::nullopt;
    return std::string(argv[++i]);
  };
  if (arg == "--summary")
    o.summary = true;
  else if (arg == "--capture-image")
    o.capture = true;
  else if (arg == "--get-clock")
    o.getClock = true;
  else if (arg == "--set-clock")
    o.setClock = true;
  else if (arg == "--refresh")
    o.refresh = true;
  else if (arg == "--v2")
    o.dictionaryForm = true;
  else if (arg == "--delete-file") {
    std::optional<std::string> text = value();
    std::optional<uint32_t> number = text ? parseWord(*text) : std::nullopt;
    // Zero is refused because runControl subtracts one to index the file list.
    if (!number || *number == 0)
      error = "--delete-file takes a file number from 1";
    else
      o.deleteFile = *number;
  } else if (arg == "--data-in" || arg == "--data-out") {
    std::optional<std::string> path = value();
    if (!path || path->empty())
      error = arg + " takes a file";
    else
      (arg == "--data-in" ? o.dataIn : o.dataOut) = *path;
  } else if (arg == "--pass-through") {
    std::vector<uint32_t> command;
    // Takes words up to the next argument that starts with "--", looking one ahead so that the
    // option after them is left for the caller.
    for (; i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--"); ++i) {
      std::optional<uint32_t> word = parseWord(argv[i + 1]);
      // The first word must fit the 16-bit operation code. The size is tested before the word is
      // added, so up to 17 words pass: the code and 16 parameters.
      if (!word || (command.empty() && *word > 0xFFFF) || command.size() > 16) {
        error = std::string("--pass-through takes an operation code and its parameters, not '") +
                argv[i + 1] + "'";
        return true;
      }
      command.push_back(*word);
    }
    if (command.empty())
      error = "--pass-through takes an operation code";
    else
      o.passThrough = std::move(command);
  } else if (arg == "--wait-event") {
    // The value is optional; one event is awaited when the next argument is missing or is another
    // option.
    o.waitCount = 1;
    if (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--")) {
      std::string text = argv[++i];
      // "10s" becomes "10" and a time, while a lone "s" becomes empty and is refused by parseWord.
      const bool seconds = !text.empty() && text.back() == 's';
      if (seconds) text.pop_back();
      std::optional<uint32_t> number = parseWord(text);
      if (!number || *number == 0) {
        error = "--wait-event takes a count of events or seconds such as 10s";
      } else if (seconds) {
        // Drops the count of 1 set above, which would otherwise end a timed watch at its first
        // event.
        o.waitCount.reset();
        o.waitSeconds = *number;
      } else {
        o.waitCount = *number;
      }
    }
  } else {
    return false;
  }
  return true;
}

int runControl(const BrowserClient& client, const ICAObjectInfo& device, const ControlOptions& o) {
  if (!o.dataIn.empty() && !o.dataOut.empty())
    throw std::runtime_error("--data-in and --data-out exclude each other");
  // Subscribed before the actions, so that the events they cause are seen.
  std::optional<EventSubscription> subscription;
  if (o.waitCount || o.waitSeconds) subscription.emplace(client.eventSocket());
  if (o.summary) summary(client, device);
  if (o.getClock) {
    std::string text = mustSend(client, device.icaObject, ICAFourCC("rclk"), 0, 256, "", "get-clock");
    // The text ends at its first NUL; without one, find gives npos and the whole answer is
    // printed.
    std::cout << "Camera clock: " << std::string_view(text).substr(0, text.find('\0')) << "\n";
  }
  if (o.setClock) {
    mustSend(client, device.icaObject, ICAFourCC("sclk"), 0, 0, "", "set-clock");
    std::cout << "Camera clock set to this computer's time\n";
  }
  if (o.capture) {
    mustSend(client, device.icaObject, ICAFourCC("ccni"), 0, 0, "", "capture");
    std::cout << "Picture taken\n";
  }
  if (o.deleteFile) {
    // The list is fetched anew, and the number is checked against it before the message goes to
    // the file's own object rather than to the device.
    std::vector<ListedFile> files = client.files(device.icaObject);
    if (*o.deleteFile > files.size())
      throw std::runtime_error("there are only " + std::to_string(files.size()) + " files");
    const ListedFile& file = files[*o.deleteFile - 1];
    mustSend(client, file.info.icaObject, ICAFourCC("del1"), 0, 0, "", "delete " + file.info.name);
    std::cout << "Deleted " << file.folder << "/" << file.info.name << "\n";
  }
  if (o.refresh) {
    mustSend(client, device.icaObject, ICAFourCC("rfsh"), 0, 0, "", "refresh");
    std::cout << "Refreshed\n";
  }
  if (o.passThrough) {
    if (o.dictionaryForm)
      passThroughDictionary(client, device, o);
    else
      passThroughRecord(client, device, o);
  }
  if (subscription) return waitForEvents(client, device, o, *subscription);
  return 0;
}

}  // namespace orvel::icahost
