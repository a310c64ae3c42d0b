// icabrowse's side of the browser socket: the camera tree walked through the module, downloads
// written into a folder without overwriting anything.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ICAHost/ICADeviceModule.h"
#include "ICAHost/device_host.h"
#include "ICAHost/event_subscribers.h"
#include "orvel/unique_fd.h"

namespace orvel::icahost {

struct ListedFile {
  ICAObjectInfo info;
  std::string folder;  // the path of folders above it, "/"-separated, from the storage
};

class BrowserClient {
 public:
  // `socket` is the browser socket; the event socket lies beside it.
  explicit BrowserClient(std::filesystem::path socket) : socket_(std::move(socket)) {}
  std::filesystem::path eventSocket() const { return socket_.parent_path() / std::string(eventSocketName); }

  // Throws std::runtime_error with the reason when the module cannot be reached or answers badly.
  std::vector<ICAObjectInfo> devices() const;
  // The child at `index` of `parent`, or nothing past the last one.
  std::optional<ICAObjectInfo> child(ICAObject parent, uint32_t index) const;
  // Every file below the device, in the order listed (storages, then folders depth first).
  std::vector<ListedFile> files(ICAObject device) const;
  // Reads `length` bytes at `offset` of `dataType`; throws on a module error.
  std::string read(ICAObject object, uint32_t dataType, uint32_t offset, uint32_t length) const;
  void request(const std::string& name, const std::string& body) const;

  // The dictionary the module fills for `object`, or for a device's list entry; throws on an error.
  Value::Dictionary properties(ICAObject object, bool listEntry) const;
  struct MessageAnswer {
    ICAError status = kICANoError;
    std::string data;  // what the module left in the message's data (a property list for 'pas2')
  };
  // A message with `room` bytes of data room, `data` at its start; the module's result.
  MessageAnswer message(ICAObject object, uint32_t type, uint32_t dataType, uint32_t room,
                        const std::string& data) const;
  struct Notifications {
    uint64_t last = 0;
    std::vector<HostNotification> kept;
  };
  // The notifications kept after sequence `after`, and the last sequence given.
  Notifications events(uint64_t after) const;

 private:
  std::string call(const std::string& name, const std::string& body, ICAError* status) const;
  void walk(const ICAObjectInfo& folder, const std::string& path, std::vector<ListedFile>& out,
            int depth) const;

  std::filesystem::path socket_;
};

// A kept connection to the module's event socket: the notifications from the moment it is made.
class EventSubscription {
 public:
  // Connects and waits for the module's greeting; throws std::runtime_error when it cannot.
  explicit EventSubscription(const std::filesystem::path& socket);
  // The next notification; nothing when `timeout` passed first. Throws when the module went away
  // or sent a malformed record.
  std::optional<HostNotification> next(std::optional<std::chrono::milliseconds> timeout);

 private:
  std::optional<std::string> record(std::optional<std::chrono::milliseconds> timeout);

  UniqueFd fd_;
  std::string received_;
};

// A camera's file name made safe as one name in a local folder: no '/', no control characters,
// no leading dot; "file" when nothing is left.
std::string sanitizedFileName(const std::string& cameraName);
// The name a download takes at its `number`th try: `name` itself for 0, else "stem-N.ext", the
// stem cut (on a character boundary) so that the whole stays within 255 bytes.
std::string numberedName(const std::string& name, int number);

// A download into `folder`: written under a hidden temporary name and given its own name only once
// complete, so that a failed download leaves nothing under a real name. Unless kept, the temporary
// is closed and removed when this ends.
class NewFile {
 public:
  // Throws std::runtime_error when the temporary cannot be made.
  explicit NewFile(std::filesystem::path folder);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Throws std::runtime_error when the bytes cannot be written.
  void write(std::string_view bytes);
  // Closes the file and gives it the first free numberedName of `name` (nothing is ever replaced);
  // the name taken. Throws std::runtime_error when it cannot.
  std::string keep(const std::string& name);

 private:
  void discard();

  std::filesystem::path folder_;
  std::filesystem::path temporary_;
  UniqueFd fd_;
};

}  // namespace orvel::icahost
