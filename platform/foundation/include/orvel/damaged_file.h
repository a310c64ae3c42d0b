// Keeping a state file that cannot be read: it is moved aside under a name that says so, so that
// the next save writes a new file beside it instead of over it.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "orvel/value.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// A file found damaged, where it was and where it is kept now.
struct DamagedFile {
  std::filesystem::path file;
  std::filesystem::path keptAs;
  std::string reason;  // why it could not be read
  bool operator==(const DamagedFile&) const = default;
};

// The name a damaged file is kept under: "<name>.damaged-<UTC date>-<time>" in its own folder
// ("com.orvel.quillon2.plist.damaged-20261224-233653"), with "-2", "-3", ... added while such a
// file is there already.
std::filesystem::path damagedFileName(const std::filesystem::path& file, std::time_t when, int attempt = 1);

// Moves the file at `file` aside under damagedFileName, never over another file. With `expected`
// (the status of the file that was read), only while that very file (device and inode) is still
// at the path: a file another writer put there meanwhile stays. Nothing, with *error set, when
// the file could not be moved (it then stays where it is).
std::optional<std::filesystem::path> keepDamagedFile(const std::filesystem::path& file,
                                                     const struct stat* expected = nullptr,
                                                     std::string* error = nullptr);

// A property-list state file read so that it is never lost: its value, or, when the file was there
// but could not be read, was no property list or not of the `kind` wanted, nothing and `damaged`
// (kept aside by keepDamagedFile; `keptAs` empty, with the reason why, when it could not be moved:
// the caller then must not write over it). A missing file gives neither.
struct StateFileRead {
  std::optional<Value> value;
  std::optional<DamagedFile> damaged;
};
StateFileRead readStateFile(const std::filesystem::path& file, Value::Kind kind = Value::Kind::Dictionary);

}  // namespace orvel

#pragma GCC visibility pop
