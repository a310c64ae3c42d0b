/*
 * Opens a folder as a bundle, reads its Contents/Info.plist into a dictionary, and answers from
 * that where the bundle's program and resources lie. Bundle::open is the entry point; the later
 * questions look keys up through infoValue and do not read the plist again. File names from the
 * plist or the caller must pass isPlainFileName before they are joined to a path. A code look-up
 * runs from executablePath through openCode to dlsym. The free functions at the end go the other
 * way, from a program's path to its bundle or its libraries.
 */
#include "orvel/bundle.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

#include "orvel/mutex.h"
#include "orvel/plist.h"
#include "orvel/processes.h"

namespace orvel {
namespace fs = std::filesystem;

namespace {

// Languages of old bundles' .lproj folders under their English names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> oldLanguageNames{{
    {"en", "English"},
    {"ja", "Japanese"},
    {"de", "German"},
    {"fr", "French"},
    {"es", "Spanish"},
    {"it", "Italian"},
    {"nl", "Dutch"},
    {"sv", "Swedish"},
    {"da", "Danish"},
    {"pt", "Portuguese"},
}};

// Accepts exactly one path component: "a.b" passes, while "", "..", "a/b" and a name with an
// embedded NUL, where a C call would cut the path short, do not.
bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The .lproj names that serve one language, most specific first.
std::vector<std::string> lprojNames(std::string_view language) {
  // "pt_BR" gives pt_BR, pt-BR, pt, Portuguese; "English" gives English, en. The order matters, as
  // resourcePath takes the first folder that has the file.
  std::vector<std::string> names;
  auto add = [&names](std::string_view name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  };
  add(language);
  const auto cut = language.find_first_of("_-");
  const std::string_view base = language.substr(0, cut);
  if (cut != std::string_view::npos) {
    std::string dashed(language);
    // Swaps the first separator only: "zh-Hans_CN" becomes "zh_Hans_CN".
    dashed[cut] = cut == language.find('_') ? '-' : '_';
    add(dashed);
    add(base);
  }
  for (const auto& [code, oldName] : oldLanguageNames) {
    if (base == code) add(oldName);
    if (language == oldName) add(code);
  }
  return names;
}

// dlopen keeps its own count; the handle is never closed, so the code stays loaded.
void* openCode(const fs::path& executable, std::string* error) {
  static Mutex mutex;  // dlerror is per thread, but keep dlopen+dlerror pairs whole
  MutexLock lock(mutex);
  // RTLD_NOW makes a missing symbol fail here, where it can be reported, instead of at a later
  // call; RTLD_LOCAL keeps the bundle's symbols out of the look-ups of libraries loaded
  // afterwards.
  void* handle = dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) {
    // Read once into a variable, because dlerror clears the message it returns.
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "cannot load " + executable.string();
  }
  return handle;
}

// A bundle's programs lie in Name.ext/Contents/MacOS.
bool isBundleCodeFolder(const fs::path& folder) {
  return folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents";
}

}  // namespace

Bundle::Bundle(fs::path path, Value::Dictionary info, std::string infoError)
    : path_(std::move(path)),
      info_(std::make_shared<const Value::Dictionary>(std::move(info))),
      infoError_(std::move(infoError)) {}

// Nothing comes back only when the path is no folder. A missing or unreadable plist still makes a
// bundle, with an empty dictionary and the reason in infoError_.
std::optional<Bundle> Bundle::open(const fs::path& path) {
  std::error_code error;
  if (!fs::is_directory(path, error)) return std::nullopt;
  const fs::path infoFile = path / "Contents" / "Info.plist";
  if (!fs::exists(infoFile, error)) return Bundle(path, {}, "no Info.plist");
  auto read = readPlistFile(infoFile);
  if (!read) return Bundle(path, {}, "Info.plist: " + read.error);
  const Value::Dictionary* dictionary = read.value->asDictionary();
  if (dictionary == nullptr) return Bundle(path, {}, "Info.plist holds no dictionary");
  return Bundle(path, *dictionary, {});
}

const Value::Dictionary& Bundle::info() const { return *info_; }

// The pointer leads into the dictionary this bundle holds, so it must not outlive that dictionary.
const Value* Bundle::infoValue(std::string_view key) const {
  const auto found = info_->find(key);
  return found == info_->end() ? nullptr : &found->second;
}

std::optional<std::string> Bundle::identifier() const {
  const Value* value = infoValue("CFBundleIdentifier");
  if (value == nullptr || value->asString() == nullptr) return std::nullopt;
  return *value->asString();
}

// Without CFBundleExecutable the folder's name less its extension serves: "Tool.app" gives "Tool".
// A key that is no string gives nothing rather than that fallback. Whether the file exists is not
// checked.
std::optional<fs::path> Bundle::executablePath() const {
  std::string name = path_.stem().string();
  if (const Value* value = infoValue("CFBundleExecutable")) {
    if (value->asString() == nullptr) return std::nullopt;
    name = *value->asString();
  }
  // The name comes from a file: it must not lead out of MacOS/.
  if (!isPlainFileName(name)) return std::nullopt;
  return executableFolder() / name;
}

std::optional<fs::path> Bundle::resourcePath(std::string_view name, std::string_view type,
                                             std::span<const std::string> languages,
                                             std::string_view subfolder) const {
  std::string fileName(name);
  if (!type.empty()) fileName += "." + std::string(type);
  if (!isPlainFileName(fileName) || fs::path(subfolder).is_absolute()) return std::nullopt;
  // Compared part by part, so a folder called "a..b" is still allowed.
  for (const auto& part : fs::path(subfolder)) {
    if (part == "..") return std::nullopt;
  }
  // The unlocalized folder comes first, so a file there wins over each localized one; then the
  // caller's languages in order, and the development region last.
  std::vector<fs::path> folders{resourcesFolder() / subfolder};
  std::vector<std::string> order(languages.begin(), languages.end());
  if (const Value* region = infoValue("CFBundleDevelopmentRegion");
      region != nullptr && region->asString() != nullptr)
    order.push_back(*region->asString());
  for (const auto& language : order) {
    for (const auto& lproj : lprojNames(language)) {
      // Languages come from the caller or the plist, so a name with a slash in it is skipped.
      if (isPlainFileName(lproj)) folders.push_back(resourcesFolder() / (lproj + ".lproj") / subfolder);
    }
  }
  std::error_code error;
  for (const auto& folder : folders) {
    const fs::path candidate = folder / fileName;
    // With the error code, a folder that is missing or cannot be read just counts as not having
    // the file.
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

void* Bundle::lookUpEntry(std::string_view name, std::string* error) const {
  const auto executable = executablePath();
  if (!executable) {
    if (error != nullptr) *error = "the bundle's CFBundleExecutable is not a plain file name";
    return nullptr;
  }
  void* handle = openCode(*executable, error);
  if (handle == nullptr) return nullptr;
  // A string_view need not end in NUL, which dlsym needs.
  const std::string symbol(name);
  void* entry = dlsym(handle, symbol.c_str());
  if (entry == nullptr && error != nullptr) *error = "no entry " + symbol + " in " + executable->string();
  return entry;
}

// LANGUAGE comes first, then one locale variable: "de_AT:de" with LANG=en_US.UTF-8 gives de_AT,
// de, en_US.
std::vector<std::string> preferredLanguages() {
  std::vector<std::string> languages;
  auto add = [&languages](std::string value) {
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX") return;
    if (std::find(languages.begin(), languages.end(), value) == languages.end()) languages.push_back(value);
  };
  if (const char* list = std::getenv("LANGUAGE")) {
    std::istringstream parts(list);
    for (std::string part; std::getline(parts, part, ':');) add(part);
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // The first variable that is set and not empty ends the search even if it adds nothing:
    // LC_ALL=C hides LANG.
    if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') {
      add(value);
      break;
    }
  }
  return languages;
}

// Judged by the path's form alone: /A/X.app/Contents/MacOS/X leads to /A/X.app, which is then
// opened.
std::optional<Bundle> bundleOfExecutable(const fs::path& executable) {
  const fs::path macOS = executable.parent_path();
  if (!isBundleCodeFolder(macOS)) return std::nullopt;
  return Bundle::open(macOS.parent_path().parent_path());
}

// X.app/Contents/MacOS/X gives X.app/Contents/Frameworks; outside a bundle, /opt/x/bin/tool gives
// /opt/x/lib.
fs::path hostFrameworksFolderOf(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  if (isBundleCodeFolder(folder)) return folder.parent_path() / "Frameworks";
  return folder.parent_path() / "lib";
}

fs::path hostFrameworksFolder() {
  const fs::path executable = ownExecutable();
  return executable.empty() ? fs::path() : hostFrameworksFolderOf(executable);
}

}  // namespace orvel
