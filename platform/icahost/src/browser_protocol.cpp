/*
 * Turns text requests from browser clients into calls on a DeviceHost and packs the results into
 * answers that begin with "OK" or "ERR" and a code. Object and notification records cross the
 * socket as single lines, written and read back by pairs of encoders and decoders. Both halves of
 * a pair rely on the same field order, count and separator, so a change to one needs the same
 * change in the other. Numbers are parsed strictly and sizes are checked against maxBrowserRead
 * before a buffer is made, so a malformed request ends in kICAParamError without reaching the
 * module.
 */
#include "ICAHost/browser_protocol.h"

#include <malloc.h>

#include <charconv>
#include <memory>
#include <vector>

#include "icahost_state.h"
#include "orvel/plist.h"

namespace orvel::icahost {
namespace {

// Cuts at most `most` parts; the last one keeps whatever separators remain. With most = 3, "7 2 my
// file" gives "7", "2" and "my file", which is why free text goes last in a record. The parts are
// views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator, size_t most) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < most) {
    size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.push_back(text);
  return parts;
}

template <typename T>
bool number(std::string_view text, T& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Records are split at tabs and line ends, so a name holding one would shift the fields after it
// or break the line in two.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

std::string failure(ICAError code) { return "ERR " + std::to_string(code) + "\n"; }

// "OBJECT TYPE DATATYPE ROOM\n" and the data: the message is handed to the module with ROOM bytes
// of room (the data given, zeros after it).
std::string answerMessage(DeviceHost& host, std::string_view body) {
  const size_t lineEnd = body.find('\n');
  if (lineEnd == std::string_view::npos) return failure(kICAParamError);
  std::vector<std::string_view> f = split(body.substr(0, lineEnd), ' ', 4);
  const std::string_view data = body.substr(lineEnd + 1);
  uint32_t object = 0, dataType = 0, room = 0;
  // The field count is tested first, and a missing type then short-circuits the check below before
  // f[2] or f[3] is touched.
  std::optional<uint32_t> type = f.size() == 4 ? fourCCFromText(f[1]) : std::nullopt;
  if (!type || !number(f[0], object) || !number(f[2], dataType) || !number(f[3], room) ||
      room > maxBrowserRead || data.size() > room)
    return failure(kICAParamError);
  ICAObjectSendMessagePB pb;
  pb.message.messageType = *type;
  pb.message.dataType = dataType;
  if (*type == dictionaryMessage) {
    PlistResult parsed = readPlist(data);
    Value::Dictionary* dictionary = parsed.value ? parsed.value->asDictionary() : nullptr;
    if (!dictionary) return failure(kICAParamError);
    // The module edits the parsed dictionary in place. `parsed` owns it, so the answer further
    // down is written from the same value the module changed.
    pb.message.dataPtr = dictionary;
    ICAError error = host.sendMessage(object, pb);
    if (error != kICANoError) return failure(error);
    std::optional<std::string> text = writeXmlPlist(*parsed.value);
    return text ? "OK\n" + std::to_string(text->size()) + "\n" + *text : failure(kICAMemoryFull);
  }
  // Whole 32-bit words, and room for a whole pass-through record however short the data.
  std::vector<uint32_t> words((std::max<size_t>(room, sizeof(ICAPTPPassThroughPB)) + 3) / 4, 0);
  auto* bytes = reinterpret_cast<char*>(words.data());
  std::copy(data.begin(), data.end(), bytes);
  // With no room the module gets a null pointer, although the buffer itself is never empty.
  pb.message.dataPtr = room ? bytes : nullptr;
  pb.message.dataSize = room;
  ICAError error = host.sendMessage(object, pb);
  if (error != kICANoError) return failure(error);
  // dataSize now holds what the module left there. Capping it at the room offered keeps the copy
  // inside the buffer if the module reports more.
  const uint32_t size = std::min(pb.message.dataSize, room);
  return "OK\n" + std::to_string(size) + "\n" + std::string(bytes, size);
}

}  // namespace

void keepReadBuffersResident() {
  // Buffers of a read stay on the heap (not mapped and unmapped each time), and the heap is given
  // back only once much more than a few reads' worth lies free at its top.
  mallopt(M_MMAP_THRESHOLD, int(4 * maxLocalMessageBody));
  mallopt(M_TRIM_THRESHOLD, int(16 * maxLocalMessageBody));
}

// Takes the highest byte first, so 0x41424344 becomes "ABCD". Bytes outside printable ASCII become
// '?', so such a code does not survive the way back through fourCCFromText.
std::string fourCCText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = char((code >> shift) & 0xFF);
    text += (c >= 0x20 && c < 0x7F && c != '\t') ? c : '?';
  }
  return text;
}

std::optional<uint32_t> fourCCFromText(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  uint32_t code = 0;
  // The cast to uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
  // extend its sign over the characters already shifted up.
  for (char c : text) code = code << 8 | uint8_t(c);
  return code;
}

std::string encodeObjectLine(const ICAObjectInfo& info) {
  std::string line = std::to_string(info.icaObject);
  // Ten fields follow the object number, making the eleven that decodeObjectLine demands. An empty
  // date is sent as "-".
  for (const std::string& field :
       {std::to_string(info.uniqueID), fourCCText(info.type), fourCCText(info.subtype),
        std::to_string(info.dataSize), std::to_string(info.thumbnailSize), std::to_string(info.width),
        std::to_string(info.height), std::to_string(info.flags),
        info.creationDate.empty() ? std::string("-") : oneLine(info.creationDate), oneLine(info.name)})
    line += "\t" + field;
  return line;
}

std::optional<ICAObjectInfo> decodeObjectLine(std::string_view line) {
  std::vector<std::string_view> f = split(line, '\t', 11);
  ICAObjectInfo info;
  // A short line is refused before f[2] is read. Extra tabs cannot give more than eleven parts;
  // they would end up in the name.
  if (f.size() != 11) return std::nullopt;
  auto type = fourCCFromText(f[2]), subtype = fourCCFromText(f[3]);
  if (!type || !subtype || !number(f[0], info.icaObject) || !number(f[1], info.uniqueID) ||
      !number(f[4], info.dataSize) || !number(f[5], info.thumbnailSize) || !number(f[6], info.width) ||
      !number(f[7], info.height) || !number(f[8], info.flags))
    return std::nullopt;
  info.type = *type;
  info.subtype = *subtype;
  if (f[9] != "-") info.creationDate = f[9];
  info.name = f[10];
  return info;
}

std::string encodeNotificationLine(const HostNotification& n) {
  // The name comes last because it may contain spaces, and the decoder stops splitting after five.
  // An empty name travels as "-", so a name that really is "-" is read back as empty.
  return std::to_string(n.sequence) + " " + std::to_string(n.object) + " " + std::to_string(n.device) + " " +
         fourCCText(n.type) + " " + std::to_string(n.cookie) + " " + (n.name.empty() ? "-" : oneLine(n.name));
}

std::optional<HostNotification> decodeNotificationLine(std::string_view line) {
  std::vector<std::string_view> f = split(line, ' ', 6);
  HostNotification n;
  std::optional<uint32_t> type = f.size() == 6 ? fourCCFromText(f[3]) : std::nullopt;
  if (!type || !number(f[0], n.sequence) || !number(f[1], n.object) || !number(f[2], n.device) ||
      !number(f[4], n.cookie))
    return std::nullopt;
  n.type = *type;
  if (f[5] != "-") n.name = f[5];
  return n;
}

// Separates the status line from the payload. An answer without a line end, with an unknown status
// word or with "ERR 0" gives nullopt, so a decoded error has a nonzero status.
std::optional<BrowserAnswer> decodeBrowserAnswer(std::string answer) {
  size_t end = answer.find('\n');
  if (end == std::string::npos) return std::nullopt;
  BrowserAnswer decoded;
  // A view into `answer`, so it has to be used up before the erase below shifts the text.
  const std::string_view status = std::string_view(answer).substr(0, end);
  if (status != "OK" &&
      (status.substr(0, 4) != "ERR " || !number(status.substr(4), decoded.status) || decoded.status == 0))
    return std::nullopt;
  // The payload keeps the answer's storage: a read's megabyte is moved, not copied.
  answer.erase(0, end + 1);
  decoded.payload = std::move(answer);
  return decoded;
}

std::string answerBrowserRequest(DeviceHost& host, const LocalMessage& request) {
  const std::string& body = request.body;
  if (request.name == "list") {
    std::string answer = "OK\n";
    for (uint32_t index = 0;; ++index) {
      // Parent 0 stands for the host itself, whose children are the open devices. The loop ends at
      // the first index past the last of them.
      const ICAObjectInfo* device = host.child(0, index, nullptr);
      if (!device) break;
      answer += encodeObjectLine(*device) + "\n";
    }
    return answer;
  }
  if (request.name == "child") {
    std::vector<std::string_view> f = split(body, ' ', 2);
    uint32_t parent = 0, index = 0;
    if (f.size() != 2 || !number(f[0], parent) || !number(f[1], index)) return failure(kICAParamError);
    ICAError error = kICANoError;
    const ICAObjectInfo* info = host.child(parent, index, &error);
    return info ? "OK\n" + encodeObjectLine(*info) + "\n" : failure(error);
  }
  if (request.name == "read") {
    std::vector<std::string_view> f = split(body, ' ', 4);
    uint32_t object = 0, offset = 0, length = 0;
    std::optional<uint32_t> type = f.size() == 4 ? fourCCFromText(f[1]) : std::nullopt;
    if (!type || !number(f[0], object) || !number(f[2], offset) || !number(f[3], length) ||
        length > maxBrowserRead)
      return failure(kICAParamError);
    // The bytes go once from the module's buffer into the answer: the buffer is not cleared first
    // (the module fills what it reports) and the status is in place before them.
    const std::unique_ptr<uint8_t[]> bytes = std::make_unique_for_overwrite<uint8_t[]>(length);
    // Goes in as the room available and comes back as the bytes delivered, which DeviceHost::read
    // caps at that room.
    uint32_t got = length;
    ICAError error = host.read(object, *type, offset, bytes.get(), &got);
    if (error != kICANoError) return failure(error);
    std::string answer;
    // The 3 is the length of "OK\n". Reserving status and data together lets both appends run
    // without a reallocation.
    answer.reserve(3 + size_t(got));
    answer += "OK\n";
    answer.append(reinterpret_cast<const char*>(bytes.get()), got);
    return answer;
  }
  if (request.name == "properties") {
    std::vector<std::string_view> f = split(body, ' ', 2);
    uint32_t object = 0;
    std::optional<uint32_t> kind = f.size() == 2 ? fourCCFromText(f[1]) : std::nullopt;
    // Only these two kinds are accepted; the second asks for the device's entry in a device list
    // instead of its full properties.
    if (!kind || !number(f[0], object) || (*kind != kICADevice && *kind != kICADeviceList))
      return failure(kICAParamError);
    Value::Dictionary dictionary;
    ICAError error = host.properties(object, *kind == kICADeviceList, dictionary);
    if (error != kICANoError) return failure(error);
    std::optional<std::string> text = writeXmlPlist(Value(std::move(dictionary)));
    return text ? "OK\n" + *text : failure(kICAMemoryFull);
  }
  if (request.name == "property") {
    std::vector<std::string_view> f = split(body, ' ', 3);
    uint32_t object = 0, room = 0;
    std::optional<uint32_t> code = f.size() == 3 ? fourCCFromText(f[1]) : std::nullopt;
    if (!code || !number(f[0], object) || !number(f[2], room) || room > maxBrowserRead)
      return failure(kICAParamError);
    std::string bytes(room, '\0');
    ICAGetPropertyDataPB pb;
    pb.property = *code;
    pb.dataPtr = bytes.data();
    pb.dataSize = room;
    ICAError error = host.propertyData(object, pb);
    if (error != kICANoError) return failure(error);
    // actualSize may exceed the room: with 300 bytes available and a room of 100, the answer
    // carries the first 100.
    bytes.resize(std::min(pb.actualSize, room));
    return "OK\n" + bytes;
  }
  if (request.name == "message") return answerMessage(host, body);
  if (request.name == "events") {
    uint64_t after = 0;
    if (!number(body, after)) return failure(kICAParamError);
    // The "last" line gives the newest sequence number even when no event follows, so a client
    // knows what to send as `after` next time.
    std::string answer = "OK\nlast " + std::to_string(host.lastNotification()) + "\n";
    for (const HostNotification& n : host.notificationsAfter(after)) {
      const ICAObjectInfo* info = host.object(n.object);
      answer += std::to_string(n.sequence) + " " + std::to_string(n.object) + " " + std::to_string(n.device) +
                " " + fourCCText(n.type) + " " + std::to_string(n.cookie) + " " +
                (info ? oneLine(info->name) : "-") + "\n";
    }
    return answer;
  }
  if (request.name == "launch") {
    ICAError error = host.launch();
    // kICAFileNotFound from the module is answered as success too; other errors are passed on.
    return error == kICANoError || error == kICAFileNotFound ? "OK\n" : failure(error);
  }
  if (request.name == "drop") {
    ICAError error = dropDevice(body);
    return error == kICANoError ? "OK\n" : failure(error);
  }
  if (request.name == "quit") {
    requestQuit();
    return "OK\n";
  }
  return failure(kICAParamError);
}

}  // namespace orvel::icahost
