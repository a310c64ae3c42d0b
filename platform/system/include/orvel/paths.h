// Fixed places of the suite on this system (see README.md for the full table).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel::paths {

// The maker's folder inside the user's Preferences and Application Support folders.
inline constexpr std::string_view makerFolderName = "Orvel";

// One override of the root under which every mapped location lies (system places and the users'
// home folders alike), for tests and demos. A program takes it from its configuration or its
// command line and sets it once at start, before other threads run; it is never read from the
// environment. An empty path restores the real root.
void setRoot(const std::filesystem::path& root);
const std::filesystem::path& root();
// An absolute location moved under the root override.
std::filesystem::path underRoot(const std::filesystem::path& absolute);

// System places.
std::filesystem::path systemLogsFolder();
std::filesystem::path systemStateFolder();  // what root programs keep across reboots
std::filesystem::path systemPreferencesFolder();
std::filesystem::path systemApplicationSupportFolder();
std::filesystem::path runFolder();              // pid, port and socket files of root programs
std::filesystem::path sharedTemporaryFolder();  // world-writable, shared by every user
// The system's name and version as a property list (ProductName, ProductVersion), where a set-up,
// demo or test states them; absent, they come from the system's os-release.
std::filesystem::path systemVersionFile();
// The run folder below another root (empty: the system's own), for a program that reads where
// another one runs without moving its own places.
std::filesystem::path runFolderUnder(const std::filesystem::path& root);

// The installed suite, found from this program's own place: <prefix>/bin/x or a bundle under
// <prefix>/lib/orvel. Not moved by the root override (programs are where they are).
std::filesystem::path suitePrefix();
std::filesystem::path suitePrefixOf(const std::filesystem::path& executable);
std::filesystem::path applicationsFolder();  // application and code bundles of the maker

// The installed suite's configuration folder: /etc/orvel for the system prefix /usr, and also
// <root>/etc/orvel for a <root>/usr unpacked below a DESTDIR or a package root, so that such a
// tree finds its own files; <prefix>/etc/orvel for any other prefix. cmake/InstallPlaces.cmake
// lays the install out by the same rule. Not moved by the root override.
std::filesystem::path configurationFolderOf(const std::filesystem::path& prefix);
std::filesystem::path configurationFolder();
std::filesystem::path handlerRegistrationFolder();  // the daemon's handler files, in the above

// A user's own folders, from the password database (never from $HOME). XDG variables count only
// when this process runs as that user and is not root.
struct UserFolders {
  std::filesystem::path home;
  std::filesystem::path preferences;         // XDG config home
  std::filesystem::path applicationSupport;  // XDG data home
  std::filesystem::path cache;               // XDG cache home
  std::filesystem::path pictures;            // XDG_PICTURES_DIR of user-dirs.dirs, else ~/Pictures
  std::filesystem::path temporary;           // per-user temporary items
  std::filesystem::path runtime;             // per-user sockets
};
std::optional<UserFolders> userFolders(uid_t uid);
// The same folders whoever asks: from the password database and the user's own user-dirs.dirs,
// never from XDG variables. For a file that a user's program writes and a root program reads for
// that user (Lumetra.pref), which both must find in one place.
std::optional<UserFolders> accountFolders(uid_t uid);

// This process's own folders: its XDG variables count for every user, root too, as the XDG rule
// has it. For items a program keeps for itself (its trash), never for another user's.
std::optional<UserFolders> ownFolders();

// The folder that holds local-message sockets of programs running as `uid`.
std::filesystem::path messageSocketFolder(uid_t uid);

// The path with "." and ".." resolved by its text alone and no trailing separator ("/a/b/../" gives
// "/a"); the root stays "/".
std::filesystem::path standardizedPath(const std::filesystem::path& path);

// Reads XDG_PICTURES_DIR from the text of a user-dirs.dirs file; empty when it is not set there.
// "$HOME" at its start is replaced by `home`.
std::filesystem::path picturesFromUserDirs(std::string_view fileText, const std::filesystem::path& home);

}  // namespace orvel::paths

#pragma GCC visibility pop
