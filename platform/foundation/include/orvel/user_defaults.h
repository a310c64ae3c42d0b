// User defaults: an application's settings kept as one XML property-list file
// per domain (the application identifier) in a folder the caller names, in
// front of a registration domain of built-in defaults that is never saved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/damaged_file.h"
#include "orvel/mutex.h"
#include "orvel/value.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

class UserDefaults {
 public:
  // Settings of `domain` live in folder/<domain>.plist. The domain must be a
  // plain file name (no '/', not "." or ".."); anything else throws
  // std::invalid_argument. The file is read now; a missing file reads as no
  // settings, and so does a damaged one (unreadable, no property list, no
  // dictionary), which is kept aside (damagedFiles) rather than saved over.
  UserDefaults(std::filesystem::path folder, std::string domain);
  // Saves changes not yet synchronised (errors are then lost; call
  // synchronize() where they matter).
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // Adds to the registration domain (a key given again takes the new value).
  void registerDefaults(const Value::Dictionary& defaults);

  // The stored value, else the registered one, else nothing.
  std::optional<Value> value(std::string_view key) const;
  void set(std::string key, Value value);
  // Removes the stored value; a registered default for the key shows again.
  void remove(std::string_view key);
  // Stored and registered values merged, stored ones winning.
  Value::Dictionary dictionaryRepresentation() const;

  // Rereads the file, so changes saved by another process show, keeps this
  // object's own unsaved changes on top, and writes the result (crash-safe)
  // when there were any. Returns false with *error set when the write fails,
  // or when a damaged file could not be moved aside (it is never written
  // over); the changes then stay pending for the next call. One call runs at
  // a time; other calls, of any thread, wait for none of its reading and
  // writing, and a value set meanwhile stays pending for the next call.
  bool synchronize(std::string* error = nullptr);

  // The settings files this object found damaged, in the order found, each
  // with where it is kept now, so that the program can tell the person.
  std::vector<DamagedFile> damagedFiles() const;

 private:
  // Stored values are shared and never changed in place, so that a synchronisation takes them
  // under the lock without copying and writes them while the lock is free.
  using Stored = std::map<std::string, std::shared_ptr<const Value>, std::less<>>;
  // Notes the damaged file of a read, if any; false when it is still in the way.
  bool noteReadLocked(StateFileRead& read) ORVEL_REQUIRES(mutex_);

  std::filesystem::path file_;
  // Taken before mutex_, for a whole synchronisation: the file is read and written by one at a time.
  Mutex sync_mutex_;
  mutable Mutex mutex_;
  Stored stored_ ORVEL_GUARDED_BY(mutex_);
  Value::Dictionary registered_ ORVEL_GUARDED_BY(mutex_);
  // Keys set or removed since the last save, each with the number of its latest change.
  std::map<std::string, std::uint64_t, std::less<>> changed_ ORVEL_GUARDED_BY(mutex_);
  std::uint64_t changes_ ORVEL_GUARDED_BY(mutex_) = 0;
  std::vector<DamagedFile> damaged_ ORVEL_GUARDED_BY(mutex_);
};

}  // namespace orvel

#pragma GCC visibility pop
