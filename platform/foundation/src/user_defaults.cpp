#include "orvel/user_defaults.h"

#include <stdexcept>
#include <utility>

#include "orvel/plist.h"

namespace orvel {
namespace {

// Settings are the user's own business: the file is private to them.
constexpr unsigned file_mode = 0600;

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path folder, std::string domain) {
  if (domain.empty() || domain == "." || domain == ".." || domain.find('/') != std::string::npos ||
      domain.find('\0') != std::string::npos)
    throw std::invalid_argument("bad user-defaults domain \"" + domain + "\"");
  file_ = std::move(folder) / (domain + ".plist");
  StateFileRead read = readStateFile(file_);
  MutexLock lock(mutex_);
  noteReadLocked(read);
  if (read.value) {
    for (auto& [key, value] : *read.value->asDictionary())
      stored_.emplace(key, std::make_shared<const Value>(std::move(value)));
  }
}

bool UserDefaults::noteReadLocked(StateFileRead& read) {
  if (!read.damaged) return true;
  const bool moved = !read.damaged->keptAs.empty();
  // A file that stays in the way is told once, not at every save.
  if (moved || damaged_.empty() || damaged_.back() != *read.damaged)
    damaged_.push_back(std::move(*read.damaged));
  return moved;
}

std::vector<DamagedFile> UserDefaults::damagedFiles() const {
  MutexLock lock(mutex_);
  return damaged_;
}

UserDefaults::~UserDefaults() {
  bool pending = false;
  {
    MutexLock lock(mutex_);
    pending = !changed_.empty();
  }
  if (pending) synchronize(nullptr);
}

void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
  MutexLock lock(mutex_);
  for (const auto& [key, value] : defaults) registered_.insert_or_assign(key, value);
}

std::optional<Value> UserDefaults::value(std::string_view key) const {
  std::shared_ptr<const Value> stored;
  {
    MutexLock lock(mutex_);
    if (const auto it = stored_.find(key); it != stored_.end())
      stored = it->second;
    else if (const auto it = registered_.find(key); it != registered_.end())
      return it->second;
    else
      return std::nullopt;
  }
  // Copied outside the lock: a large value takes a while.
  return *stored;
}

void UserDefaults::set(std::string key, Value value) {
  auto shared = std::make_shared<const Value>(std::move(value));
  std::shared_ptr<const Value> old;  // freed after the lock is let go
  MutexLock lock(mutex_);
  changed_.insert_or_assign(key, ++changes_);
  old = std::exchange(stored_[std::move(key)], std::move(shared));
}

void UserDefaults::remove(std::string_view key) {
  std::shared_ptr<const Value> old;  // freed after the lock is let go
  MutexLock lock(mutex_);
  changed_.insert_or_assign(std::string(key), ++changes_);
  if (const auto it = stored_.find(key); it != stored_.end()) {
    old = std::move(it->second);
    stored_.erase(it);
  }
}

Value::Dictionary UserDefaults::dictionaryRepresentation() const {
  MutexLock lock(mutex_);
  Value::Dictionary merged = registered_;
  for (const auto& [key, value] : stored_) merged.insert_or_assign(key, *value);
  return merged;
}

bool UserDefaults::synchronize(std::string* error) {
  MutexLock one(sync_mutex_);
  // The file is read, merged and written outside mutex_: readers and setters on other threads
  // wait only while the changes are taken and while the result takes their place.
  StateFileRead read = readStateFile(file_);
  Stored taken;  // the changed values; null: removed
  std::uint64_t taken_up_to = 0;
  {
    MutexLock lock(mutex_);
    if (!noteReadLocked(read)) {
      if (error) *error = damaged_.back().reason;
      return false;
    }
    taken_up_to = changes_;
    for (const auto& [key, number] : changed_) {
      const auto it = stored_.find(key);
      taken.emplace(key, it == stored_.end() ? nullptr : it->second);
    }
  }
  Value whole = read.value ? std::move(*read.value) : Value(Value::Dictionary());
  Value::Dictionary& merged = *whole.asDictionary();
  for (const auto& [key, value] : taken) {
    if (value)
      merged.insert_or_assign(key, *value);
    else
      merged.erase(key);
  }
  if (!taken.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (!writePlistFile(file_, whole, PlistFormat::Xml, error, file_mode)) return false;
  }
  // Declared before the lock, so that the values it replaces are freed after the lock is let go.
  Stored fresh;
  for (auto& [key, value] : merged) {
    const auto own = taken.find(key);
    fresh.emplace(key, own != taken.end() ? own->second : std::make_shared<const Value>(std::move(value)));
  }
  MutexLock lock(mutex_);
  for (auto it = changed_.begin(); it != changed_.end();) {
    if (it->second <= taken_up_to) {
      it = changed_.erase(it);
      continue;
    }
    // Changed while the file was written: the newer value stays, to be saved next time.
    if (const auto now = stored_.find(it->first); now != stored_.end())
      fresh.insert_or_assign(it->first, now->second);
    else
      fresh.erase(it->first);
    ++it;
  }
  stored_.swap(fresh);
  return true;
}

}  // namespace orvel
