/*
 * Chooses the name under which a program's preferences are kept and hands out one process-wide
 * UserDefaults for it, made on first use.
 */
#include "orvel/standard_user_defaults.h"

#include <unistd.h>

#include <memory>
#include <mutex>

#include "orvel/bundle.h"
#include "orvel/paths.h"
#include "orvel/processes.h"

namespace orvel {
// The name has to be a single path component: a slash, or . and .., would point away from a file
// inside the preferences folder.
bool isUsableDefaultsDomain(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string defaultsDomainOf(const std::filesystem::path& executable) {
  if (const auto bundle = bundleOfExecutable(executable)) {
    if (auto identifier = bundle->identifier(); identifier && isUsableDefaultsDomain(*identifier))
      return *identifier;
  }
  // Outside a bundle, or in one without a usable identifier, /usr/bin/tool gives "tool".
  const std::string name = executable.filename().string();
  // A program without a usable name still needs a file; this one says whose it is.
  return isUsableDefaultsDomain(name) ? name : "orvel.program";
}

std::string standardDefaultsDomain() { return defaultsDomainOf(ownExecutable()); }

UserDefaults* standardUserDefaults() {
  static std::once_flag once;
  static std::unique_ptr<UserDefaults> shared;
  std::call_once(once, [] {
    const auto folders = paths::userFolders(geteuid());
    // The once flag is spent on this path too, so later calls keep returning nullptr.
    if (!folders) return;
    shared = std::make_unique<UserDefaults>(folders->preferences, standardDefaultsDomain());
  });
  return shared.get();
}

}  // namespace orvel
