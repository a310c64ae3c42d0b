/*
 * Works out where the suite keeps its files: system folders, per-user folders and folders found
 * from the running program's own place. The system and per-user places are moved below one
 * process-wide root override, while those derived from the executable are not. Per-user folders
 * start from the account's home and may be replaced by XDG variables as far as the chosen
 * Environment allows. The override is a plain static without a lock, so setRoot must not run while
 * another thread asks for a path.
 */
#include "orvel/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <sstream>
#include <string>

#include "orvel/processes.h"
#include "orvel/small_file.h"
#include "orvel/users.h"

namespace orvel::paths {
namespace fs = std::filesystem;

namespace {

fs::path& rootOverride() {
  static fs::path value;
  return value;
}

// Whose XDG variables count: none, those of a user's own process that is not root, or those of
// this process whoever it runs as.
enum class Environment { ignored, userNotRoot, own };

// An XDG variable counts only for a process of that user itself: a root program acting for a
// user must not take its places from its own caller's environment.
std::optional<fs::path> xdgVariable(const char* name, uid_t uid, Environment environment) {
  // Both ids must match, so a set-user-ID program takes nothing from the environment of whoever
  // started it.
  if (environment == Environment::ignored || uid != geteuid() || uid != getuid()) return std::nullopt;
  if (environment == Environment::userNotRoot && uid == 0) return std::nullopt;
  const char* value = std::getenv(name);
  // An empty value fails this test too, since its first character is the terminator.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

// The value of NAME="value" in shell quoting as user-dirs.dirs writes it.
std::optional<std::string> unquote(std::string_view value) {
  // The size check keeps a lone quote from serving as both the opening and the closing one.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    // A backslash gives way to the character after it, so "a\$b" yields a$b. The bound keeps the
    // closing quote from being taken as the escaped character.
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

void setRoot(const fs::path& root) { rootOverride() = root.empty() ? fs::path() : root.lexically_normal(); }

const fs::path& root() { return rootOverride(); }

fs::path underRoot(const fs::path& absolute) {
  if (rootOverride().empty()) return absolute;
  // Joining with an absolute path would discard the root, hence relative_path: with root /mnt/a,
  // /var/log/orvel becomes /mnt/a/var/log/orvel.
  return rootOverride() / absolute.relative_path();
}

fs::path systemLogsFolder() { return underRoot("/var/log/orvel"); }
fs::path systemStateFolder() { return underRoot("/var/lib/orvel"); }
fs::path systemPreferencesFolder() { return systemStateFolder() / "Preferences"; }
fs::path systemApplicationSupportFolder() { return systemStateFolder() / "Application Support"; }
fs::path runFolder() { return runFolderUnder(rootOverride()); }
fs::path runFolderUnder(const fs::path& root) {
  const fs::path folder = "/run/orvel";
  return root.empty() ? folder : root.lexically_normal() / folder.relative_path();
}
fs::path sharedTemporaryFolder() { return underRoot("/tmp"); }
fs::path systemVersionFile() { return systemStateFolder() / "SystemVersion.plist"; }

fs::path suitePrefix() {
  const fs::path exe = ownExecutable();
  return exe.empty() ? fs::path() : suitePrefixOf(exe);
}

fs::path suitePrefixOf(const fs::path& exe) {
  // Climbs from the executable's folder, and the nearest match wins: /usr/bin/x and
  // /usr/lib/orvel/y/z both give /usr, but /usr/lib/orvel/y/bin/z gives /usr/lib/orvel/y.
  for (fs::path folder = exe.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
    if (folder.filename() == "bin") return folder.parent_path();
    if (folder.filename() == "orvel" && folder.parent_path().filename() == "lib")
      return folder.parent_path().parent_path();
  }
  // Neither layout was found, so the folder above the executable's own is taken: /build/out/x
  // gives /build.
  return exe.parent_path().parent_path();
}

fs::path applicationsFolder() { return suitePrefix() / "lib/orvel"; }

fs::path configurationFolderOf(const fs::path& prefix) {
  fs::path folder = prefix.lexically_normal();
  if (folder.filename().empty()) folder = folder.parent_path();  // "/usr/" names /usr
  // /usr keeps its configuration beside it, in /etc/orvel, while /usr/local gives
  // /usr/local/etc/orvel.
  if (folder.filename() == "usr") return folder.parent_path() / "etc/orvel";
  return folder / "etc/orvel";
}

fs::path configurationFolder() { return configurationFolderOf(suitePrefix()); }

fs::path handlerRegistrationFolder() { return configurationFolder() / "Pirrow"; }

fs::path picturesFromUserDirs(std::string_view text, const fs::path& home) {
  constexpr std::string_view key = "XDG_PICTURES_DIR=";
  // A later valid line replaces an earlier one, as when a shell reads the file. It stays empty if
  // no line counts.
  fs::path found;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string_view rest(line);
    rest.remove_prefix(start + key.size());
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
      rest.remove_suffix(1);
    auto value = unquote(rest);
    if (!value) continue;
    // The name must end or meet a slash after $HOME, so $HOMEX is refused. For $HOME/Pics six
    // characters go, slash included, because an absolute remainder would replace home.
    if (value->rfind("$HOME", 0) == 0 && (value->size() == 5 || (*value)[5] == '/')) {
      found = home / std::string_view(*value).substr(value->size() > 5 ? 6 : 5);
      // A bare $HOME leaves a trailing slash, which would make the result differ from the home it
      // is compared with in foldersOf.
      if (found.filename().empty()) found = found.parent_path();
    } else if (!value->empty() && value->front() == '/') {
      found = *value;
    }
  }
  return found.lexically_normal();
}

namespace {

std::optional<UserFolders> foldersOf(uid_t uid, Environment environment) {
  const auto entry = userAccountById(uid);
  if (!entry) return std::nullopt;
  const auto variable = [&](const char* name) { return xdgVariable(name, uid, environment); };
  UserFolders folders;
  folders.home = underRoot(entry->home);
  // These paths are kept without the root until underRoot is applied once to each result; applying
  // it earlier would add the root twice.
  const fs::path configHome = variable("XDG_CONFIG_HOME").value_or(entry->home / ".config");
  const fs::path dataHome = variable("XDG_DATA_HOME").value_or(entry->home / ".local/share");
  folders.preferences = underRoot(configHome);
  folders.applicationSupport = underRoot(dataHome);
  folders.cache = underRoot(variable("XDG_CACHE_HOME").value_or(entry->home / ".cache"));
  // The file is read below the root, but $HOME in it stands for the plain home, since the result
  // goes through underRoot later.
  fs::path pictures = picturesFromUserDirs(
      readSmallFile(folders.preferences / "user-dirs.dirs", 64 * 1024).value_or(""), entry->home);
  // A pictures folder equal to the home itself means "not set" to the XDG tools.
  if (pictures.empty() || pictures == entry->home.lexically_normal()) pictures = entry->home / "Pictures";
  folders.pictures = underRoot(pictures);
  if (uid == 0) {
    folders.runtime = runFolder();
    folders.temporary = underRoot("/var/tmp/orvel");
  } else {
    folders.runtime = underRoot("/run/user/" + std::to_string(uid));
    folders.temporary = folders.runtime;
  }
  return folders;
}

}  // namespace

std::optional<UserFolders> userFolders(uid_t uid) { return foldersOf(uid, Environment::userNotRoot); }

std::optional<UserFolders> accountFolders(uid_t uid) { return foldersOf(uid, Environment::ignored); }

std::optional<UserFolders> ownFolders() { return foldersOf(geteuid(), Environment::own); }

fs::path messageSocketFolder(uid_t uid) {
  if (uid == 0) return runFolder();
  return underRoot("/run/user/" + std::to_string(uid)) / "orvel";
}

fs::path standardizedPath(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  // Drops a trailing slash, so /a/b/../c/ ends as /a/c. The bare root has no relative part and
  // stays as it is. The work is on the text alone, so symbolic links are not resolved.
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}

}  // namespace orvel::paths
