#include "orvel/user_defaults.h"

#include <stdexcept>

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
  MutexLock lock(mutex_);
  readLocked(stored_);
}

bool UserDefaults::readLocked(Value::Dictionary& settings) {
  settings.clear();
  auto read = readStateFile(file_);
  if (read.value) settings = std::move(*read.value->asDictionary());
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
  MutexLock lock(mutex_);
  if (!changed_.empty()) synchronizeLocked(nullptr);
}

void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
  MutexLock lock(mutex_);
  for (const auto& [key, value] : defaults) registered_.insert_or_assign(key, value);
}

std::optional<Value> UserDefaults::value(std::string_view key) const {
  MutexLock lock(mutex_);
  if (const auto it = stored_.find(key); it != stored_.end()) return it->second;
  if (const auto it = registered_.find(key); it != registered_.end()) return it->second;
  return std::nullopt;
}

void UserDefaults::set(std::string key, Value value) {
  MutexLock lock(mutex_);
  changed_.insert(key);
  stored_.insert_or_assign(std::move(key), std::move(value));
}

void UserDefaults::remove(std::string_view key) {
  MutexLock lock(mutex_);
  changed_.emplace(key);
  if (const auto it = stored_.find(key); it != stored_.end()) stored_.erase(it);
}

Value::Dictionary UserDefaults::dictionaryRepresentation() const {
  MutexLock lock(mutex_);
  Value::Dictionary merged = registered_;
  for (const auto& [key, value] : stored_) merged.insert_or_assign(key, value);
  return merged;
}

bool UserDefaults::synchronize(std::string* error) {
  MutexLock lock(mutex_);
  return synchronizeLocked(error);
}

bool UserDefaults::synchronizeLocked(std::string* error) {
  Value::Dictionary merged;
  if (!readLocked(merged)) {
    if (error) *error = damaged_.back().reason;
    return false;
  }
  for (const auto& key : changed_) {
    if (const auto it = stored_.find(key); it != stored_.end())
      merged.insert_or_assign(key, it->second);
    else if (const auto gone = merged.find(key); gone != merged.end())
      merged.erase(gone);
  }
  if (!changed_.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (!writePlistFile(file_, Value(merged), PlistFormat::Xml, error, file_mode)) return false;
    changed_.clear();
  }
  stored_ = std::move(merged);
  return true;
}

}  // namespace orvel
