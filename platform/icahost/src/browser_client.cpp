/*
 * Asks the module for objects, properties and data over a local socket, follows its notifications,
 * and stores downloads on disk. Requests go through call(), which sends a name and a text body,
 * waits for the answer and splits it into a status and a payload that the public methods decode.
 * Listing files is many such exchanges, one per child index. EventSubscription instead keeps one
 * connection open and cuts length-prefixed records out of a buffer that lasts between calls.
 * NewFile is independent of the sockets: bytes are written to a temporary in the target folder,
 * and keep() closes it and renames it.
 */
#include "ICAHost/browser_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ICAHost/browser_protocol.h"
#include "orvel/file_name.h"
#include "orvel/local_messages.h"
#include "orvel/plist.h"
#include "orvel/rename_without_replacing.h"
#include "orvel/text.h"
#include "orvel/write_all.h"

namespace orvel::icahost {
namespace {

// Deeper folders than this are no camera's; the walk stops there.
constexpr int kMaxDepth = 32;

}  // namespace

// Throws only when the answer cannot be decoded. An error reported by the module comes back in
// *status, because some codes have a meaning to the caller: child() takes one as the end of a
// list.
std::string BrowserClient::call(const std::string& name, const std::string& body, ICAError* status) const {
  std::string answer = sendLocalRequest(socket_, {name, body}, std::chrono::seconds(120));
  std::optional<BrowserAnswer> decoded = decodeBrowserAnswer(std::move(answer));
  if (!decoded) throw std::runtime_error("the module sent a malformed answer");
  *status = decoded->status;
  return std::move(decoded->payload);
}

void BrowserClient::request(const std::string& name, const std::string& body) const {
  ICAError status = 0;
  call(name, body, &status);
  if (status != kICANoError) throw std::runtime_error(name + " failed: error " + std::to_string(status));
}

Value::Dictionary BrowserClient::properties(ICAObject object, bool listEntry) const {
  ICAError status = 0;
  std::string payload =
      call("properties", std::to_string(object) + " " + fourCCText(listEntry ? kICADeviceList : kICADevice),
           &status);
  if (status != kICANoError) throw std::runtime_error("properties: error " + std::to_string(status));
  PlistResult parsed = readPlist(payload);
  if (!parsed.value || !parsed.value->asDictionary())
    throw std::runtime_error("the module sent malformed properties");
  return *parsed.value->asDictionary();
}

// Unlike properties() or read(), this returns a module error in the answer's status, with empty
// data, and throws only for an answer it cannot parse.
BrowserClient::MessageAnswer BrowserClient::message(ICAObject object, uint32_t type, uint32_t dataType,
                                                    uint32_t room, const std::string& data) const {
  MessageAnswer answer;
  std::string payload = call("message",
                             std::to_string(object) + " " + fourCCText(type) + " " +
                                 std::to_string(dataType) + " " + std::to_string(room) + "\n" + data,
                             &answer.status);
  if (answer.status != kICANoError) return answer;
  // The payload is a decimal size, a line feed and exactly that many bytes. "5\nhello" has lineEnd
  // 1 and size 5, and 7 - 1 - 1 = 5 bytes follow. With no line feed the first test below already
  // fails, so the subtraction never uses npos.
  const size_t lineEnd = payload.find('\n');
  uint32_t size = 0;
  const std::string_view sizeText = std::string_view(payload).substr(0, lineEnd);
  auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
  if (lineEnd == std::string::npos || error != std::errc() || end != sizeText.data() + sizeText.size() ||
      payload.size() - lineEnd - 1 != size)
    throw std::runtime_error("the module sent a malformed message answer");
  answer.data = payload.substr(lineEnd + 1);
  return answer;
}

BrowserClient::Notifications BrowserClient::events(uint64_t after) const {
  ICAError status = 0;
  std::string payload = call("events", std::to_string(after), &status);
  if (status != kICANoError) throw std::runtime_error("events: error " + std::to_string(status));
  Notifications out;
  std::istringstream lines(payload);
  std::string word;
  if (!(lines >> word >> out.last) || word != "last")
    throw std::runtime_error("the module sent malformed events");
  // The extraction above stops before the line feed that ends "last N". Left there, it would make
  // the first getline return an empty line instead of a notification.
  lines.ignore(1);
  for (std::string line; std::getline(lines, line);) {
    std::optional<HostNotification> n = decodeNotificationLine(line);
    if (!n) throw std::runtime_error("the module sent a malformed event");
    out.kept.push_back(std::move(*n));
  }
  return out;
}

EventSubscription::EventSubscription(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that fills sun_path exactly is refused too, so that the zeroed address keeps a
  // terminating zero after the copied bytes.
  if (socket.native().size() >= sizeof address.sun_path)
    throw std::runtime_error("event socket path too long");
  std::memcpy(address.sun_path, socket.c_str(), socket.native().size());
  fd_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd_ || ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot subscribe to the module's events: " + std::string(std::strerror(errno)));
  // Only once the greeting came is the subscriber counted: nothing after it is missed.
  std::optional<std::string> greeting = record(std::chrono::seconds(30));
  if (!greeting || !greeting->starts_with("subscribed "))
    throw std::runtime_error("the module did not take the subscription");
}

// Returns one whole record, or nothing at the deadline. One recv may bring part of a record or
// several at once; whatever is left over stays in received_, so a timeout in the middle of a
// record loses nothing and the next call goes on from there.
std::optional<std::string> EventSubscription::record(std::optional<std::chrono::milliseconds> timeout) {
  // A record is short: its length (32 bits, little-endian) and an event line.
  constexpr uint32_t kMaxRecord = 4096;
  const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
  for (;;) {
    if (received_.size() >= 4) {
      uint32_t length = 0;
      // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended into the higher
      // bits. The bytes 05 01 00 00 give 5 + 256 = 261.
      for (int i = 0; i < 4; ++i) length |= uint32_t(uint8_t(received_[size_t(i)])) << (8 * i);
      if (length > kMaxRecord) throw std::runtime_error("the module sent a malformed event record");
      if (received_.size() >= 4 + size_t(length)) {
        std::string text = received_.substr(4, length);
        received_.erase(0, 4 + size_t(length));
        return text;
      }
    }
    // Without a timeout poll waits indefinitely, and the deadline computed above is not used.
    int wait = -1;
    if (timeout) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Checked only after the buffer, so a complete record already received is returned even when
      // no time is left.
      if (left.count() <= 0) return std::nullopt;
      // The cap keeps the value within an int. A longer timeout is waited out in rounds of at most
      // a minute: poll returns 0 and the loop checks the deadline again.
      wait = int(std::min<int64_t>(left.count(), 60000));
    }
    pollfd ready{fd_.get(), POLLIN, 0};
    const int n = ::poll(&ready, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("event socket: " + std::string(std::strerror(errno)));
    if (n == 0) continue;
    char buffer[4096];
    const ssize_t got = ::recv(fd_.get(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes means the module closed its end. Bytes of an unfinished record are of no use
    // then, so this is an error and not a timeout.
    if (got <= 0) throw std::runtime_error("the module ended the event subscription");
    received_.append(buffer, size_t(got));
  }
}

std::optional<HostNotification> EventSubscription::next(std::optional<std::chrono::milliseconds> timeout) {
  std::optional<std::string> text = record(timeout);
  if (!text) return std::nullopt;
  std::optional<HostNotification> n = decodeNotificationLine(*text);
  if (!n) throw std::runtime_error("the module sent a malformed event");
  return n;
}

std::vector<ICAObjectInfo> BrowserClient::devices() const {
  ICAError status = 0;
  std::string payload = call("list", "", &status);
  std::vector<ICAObjectInfo> devices;
  size_t start = 0;
  // Takes the text up to each line feed as one device; an empty payload gives an empty list.
  for (size_t end; (end = payload.find('\n', start)) != std::string::npos; start = end + 1) {
    std::optional<ICAObjectInfo> info =
        decodeObjectLine(std::string_view(payload).substr(start, end - start));
    if (!info) throw std::runtime_error("the module sent a malformed device line");
    devices.push_back(*info);
  }
  return devices;
}

std::optional<ICAObjectInfo> BrowserClient::child(ICAObject parent, uint32_t index) const {
  ICAError status = 0;
  std::string payload = call("child", std::to_string(parent) + " " + std::to_string(index), &status);
  // This code is the normal end of a list. files() and walk() count the index up from 0 until they
  // get nothing, while other errors end the whole listing with an exception.
  if (status == kICAIndexOutOfRange) return std::nullopt;
  if (status != kICANoError)
    throw std::runtime_error("object " + std::to_string(index) + " of " + std::to_string(parent) +
                             ": error " + std::to_string(status));
  if (!payload.empty() && payload.back() == '\n') payload.pop_back();
  std::optional<ICAObjectInfo> info = decodeObjectLine(payload);
  if (!info) throw std::runtime_error("the module sent a malformed object line");
  return info;
}

// Adds the files below `folder` to `out`, going into a subfolder where it is met, before the
// siblings after it. A file in DCIM on a storage named SD gets the path "/SD/DCIM". Storages start
// at depth 0, so a folder at depth 33 is passed over without an error, as is one whose lowest flag
// bit is clear.
void BrowserClient::walk(const ICAObjectInfo& folder, const std::string& path, std::vector<ListedFile>& out,
                         int depth) const {
  if (depth > kMaxDepth || !(folder.flags & 1)) return;
  for (uint32_t index = 0;; ++index) {
    std::optional<ICAObjectInfo> item = child(folder.icaObject, index);
    if (!item) break;
    if (item->type == kICADirectory) {
      walk(*item, path + "/" + item->name, out, depth + 1);
    } else {
      out.push_back({*item, path});
    }
  }
}

std::vector<ListedFile> BrowserClient::files(ICAObject device) const {
  std::vector<ListedFile> out;
  for (uint32_t index = 0;; ++index) {
    std::optional<ICAObjectInfo> storage = child(device, index);
    if (!storage) break;
    walk(*storage, "/" + storage->name, out, 0);
  }
  return out;
}

// An answer shorter than `length` is accepted, so a caller must go by the size of the returned
// string.
std::string BrowserClient::read(ICAObject object, uint32_t dataType, uint32_t offset, uint32_t length) const {
  ICAError status = 0;
  std::string payload = call("read",
                             std::to_string(object) + " " + fourCCText(dataType) + " " +
                                 std::to_string(offset) + " " + std::to_string(length),
                             &status);
  if (status != kICANoError) throw std::runtime_error("read failed: error " + std::to_string(status));
  if (payload.size() > length) throw std::runtime_error("the module sent more than asked");
  return payload;
}

namespace {

constexpr size_t kMaxName = 255;

// The process's file mode mask, read without changing it (another thread may be creating files).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The value is octal text after a tab, which strtoul skips: "0022" becomes 022.
    if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  }
  // Without such a line the mask can be learned only by setting one, so the old mask is put back
  // at once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

std::string sanitizedFileName(const std::string& cameraName) {
  // No hidden file appears among the user's downloads.
  return fileNameFrom(cameraName, kMaxName, "file", {ControlsInName::Replaced, DotsInName::LeadingDropped});
}

// For "IMG.JPG" and 2 this gives "IMG-2.JPG". A name whose only dot comes first, such as ".x",
// counts as having no extension. For a 255-byte name ending in ".JPG" and number 1, the stem is
// cut to at most 255 - 2 - 4 = 249 bytes. Number 0 returns the name uncut.
std::string numberedName(const std::string& name, int number) {
  if (number == 0) return name;
  const std::string suffix = "-" + std::to_string(number);
  const size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  // An extension that leaves no room for the number is part of the stem.
  if (extension.size() + suffix.size() >= kMaxName) {
    stem = name;
    extension.clear();
  }
  return std::string(text::cutAtCharacter(stem, kMaxName - suffix.size() - extension.size())) + suffix +
         extension;
}

// The temporary lies in the target folder itself, so that keep() can rename it there without
// copying. mkostemp replaces the X's in `pattern`, which afterwards holds the real path.
NewFile::NewFile(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::string pattern = (folder_ / ".icabrowse-XXXXXX").string();
  fd_ = UniqueFd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd_)
    throw std::runtime_error("cannot create a file in " + folder_.string() + ": " + std::strerror(errno));
  temporary_ = pattern;
}

NewFile::~NewFile() { discard(); }

// An empty temporary_ means there is nothing to remove, either because keep() succeeded or because
// this already ran. That makes it harmless for the destructor to call it again.
void NewFile::discard() {
  if (temporary_.empty()) return;
  fd_ = UniqueFd();
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

void NewFile::write(std::string_view bytes) {
  if (!writeAll(fd_.get(), bytes))
    throw std::runtime_error("cannot write: " + std::string(std::strerror(errno)));
}

// After this the descriptor is closed whether it succeeds or throws, so it must be the last call
// after all writes. With a umask of 022 the file's mode becomes 0666 & ~022 = 0644.
std::string NewFile::keep(const std::string& name) {
  // mkostemp makes the file 0600; a kept download follows the umask as any other new file does.
  // A file system without modes (FUSE's FAT: ENOSYS, the kernel's: EPERM) gives every file the mount's.
  if (::fchmod(fd_.get(), 0666 & ~currentUmask()) != 0 && errno != ENOSYS && errno != EPERM) {
    // Saved first, since closing and unlinking in discard() may change errno before the message is
    // built.
    const int error = errno;
    discard();
    throw std::runtime_error("cannot write: " + std::string(std::strerror(error)));
  }
  // Closing can report a write error that came late, so it is checked before the file gets a real
  // name. release() gives up the descriptor, so that fd_ does not close it a second time.
  if (::close(fd_.release()) != 0) {
    const int error = errno;
    discard();
    throw std::runtime_error("cannot write: " + std::string(std::strerror(error)));
  }
  int error = EEXIST;
  // Tries the plain name, then "-1" up to "-9999". If all are taken, the last EEXIST is the error
  // reported.
  for (int number = 0; number < 10000; ++number) {
    const std::string candidate = numberedName(name, number);
    const std::filesystem::path target = folder_ / candidate;
    // Never replacing; on a card's FAT or exFAT by a claim of the name, whose leftover after a kill
    // is an empty file beside the hidden temporary that such a kill leaves anyway.
    const ClaimRoad claim;
    error = renameWithoutReplacing(AT_FDCWD, temporary_, AT_FDCWD, target, &claim).error;
    if (error == 0) {
      // The file now belongs to the user under its new name; clearing the path keeps the
      // destructor from unlinking anything.
      temporary_.clear();
      return candidate;
    }
    // Only a taken name is worth another number; a different error would most likely come back for
    // each one.
    if (error != EEXIST) break;
  }
  discard();
  throw std::runtime_error("cannot name " + name + ": " + std::strerror(error));
}

}  // namespace orvel::icahost
