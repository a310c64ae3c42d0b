// Finding and reading the installer's value files.
#include "InstallerTools/InstallerPreferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "InstallerTools/HeldFolder.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/unique_fd.h"
#include "orvel/users.h"

namespace insttools {

namespace {

// Installer value files are a few keys; anything far larger is no such file.
constexpr off_t kMaxPreferencesBytes = 1 << 20;

}  // namespace

std::filesystem::path defaultInstallerPreferencesPath() {
    return "/tmp/" + std::string(kMakerPrefix) + ".installer.plist";
}

orvel::Value::Dictionary readDictionaryFile(const std::filesystem::path& path) {
    auto result = orvel::readPlistFile(path);
    if (result && result.value->asDictionary()) return std::move(*result.value->asDictionary());
    return {};
}

std::filesystem::path standardizedWithHome(const std::string& path) {
    if (path.empty() || path[0] != '~') return orvel::paths::standardizedPath(path);
    const auto slash = path.find('/');
    const std::string name = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const auto account = name.empty() ? orvel::userAccountById(::geteuid()) : orvel::userAccountByName(name);
    // An unknown user leaves the path as it is, like a shell does.
    if (!account) return orvel::paths::standardizedPath(path);
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    return orvel::paths::standardizedPath(account->home.string() + rest);
}

std::filesystem::path installerPreferencesPath(const orvel::Value::Dictionary& common, EmptyPath empty) {
    const auto found = common.find("TemporaryPlistPath");
    const std::string* value = found == common.end() ? nullptr : found->second.asString();
    if (!value) return defaultInstallerPreferencesPath();
    auto path = standardizedWithHome(*value);
    if (path.empty() && empty == EmptyPath::UsesDefault) return defaultInstallerPreferencesPath();
    return path;
}

namespace {

// The file's folder, held, reached through no link another user placed on the way (the default
// place is below the shared /tmp, and root reads and writes here); *error says why not.
orvel::UniqueFd heldFolderOf(const std::filesystem::path& path, std::string* error) {
    if (path.filename().empty()) {
        if (error) *error = path.string() + ": no file name";
        return orvel::UniqueFd();
    }
    std::string reason;
    orvel::UniqueFd folder = openFolderHeld(path.parent_path(), &reason);
    if (!folder && error) *error = path.string() + ": " + reason;
    return folder;
}

// The file's bytes and status when it counts: a regular file of root or of the login user in the
// held folder.
std::optional<std::string> readCountingFile(int folder, const std::filesystem::path& path,
                                            std::optional<uid_t> loginUid, std::string* error,
                                            struct stat* status = nullptr) {
    const auto bytes = readOwnedFileAt(
        folder, path.filename().string(),
        [&](const struct stat& file) { return file.st_uid == 0 || (loginUid && file.st_uid == *loginUid); },
        error, status);
    if (!bytes && error) *error = path.parent_path().string() + "/" + *error;
    return bytes;
}

std::optional<orvel::Value::Dictionary> dictionaryOf(const std::string& bytes,
                                                     const std::filesystem::path& path, std::string* error) {
    auto result = orvel::readPlist(bytes);
    if (!result || !result.value->asDictionary()) {
        if (error) *error = path.string() + ": " + (result ? "no dictionary" : result.error);
        return std::nullopt;
    }
    return std::move(*result.value->asDictionary());
}

// The rights a rewritten file keeps: never a write right of group or others, as the default place
// is the shared /tmp.
constexpr mode_t kKeptModeBits = 07755;

}  // namespace

std::optional<orvel::Value::Dictionary> readInstallerPreferences(const std::filesystem::path& path,
                                                                 std::optional<uid_t> loginUid,
                                                                 std::string* error) {
    const orvel::UniqueFd folder = heldFolderOf(path, error);
    if (!folder) return std::nullopt;
    const auto bytes = readCountingFile(folder.get(), path, loginUid, error);
    if (!bytes) return std::nullopt;
    return dictionaryOf(*bytes, path, error);
}

bool setInstallerPreferencesValue(const std::filesystem::path& path, std::optional<uid_t> loginUid,
                                  const std::string& key, const orvel::Value& value, std::string* error) {
    const orvel::UniqueFd folder = heldFolderOf(path, error);
    if (!folder) return false;
    struct stat status {};
    const auto bytes = readCountingFile(folder.get(), path, loginUid, error, &status);
    if (!bytes) return false;
    auto dictionary = dictionaryOf(*bytes, path, error);
    if (!dictionary) return false;
    dictionary->insert_or_assign(key, value);
    // The installer's own format stays.
    std::optional<orvel::Data> written;
    const orvel::Value whole(std::move(*dictionary));
    if (bytes->starts_with("bplist")) {
        written = orvel::writeBinaryPlist(whole, error);
    } else if (const auto text = orvel::writeXmlPlist(whole, error)) {
        written.emplace(text->begin(), text->end());
    }
    if (!written) return false;
    // Into the folder read from, whatever its path leads to by now.
    return writeFileAtomicallyAt(folder.get(), path.filename().string(), *written,
                                 status.st_mode & kKeptModeBits,
                                 orvel::FileOwner{status.st_uid, status.st_gid}, error, path.string());
}

std::optional<std::string> readOwnedFile(const std::filesystem::path& path,
                                         const std::function<bool(const struct stat&)>& accepted,
                                         std::string* error, struct stat* status) {
    return readOwnedFileAt(AT_FDCWD, path.string(), accepted, error, status);
}

std::optional<std::string> readOwnedFileAt(int folder, const std::string& name,
                                           const std::function<bool(const struct stat&)>& accepted,
                                           std::string* error, struct stat* status) {
    auto fail = [&](std::string reason) -> std::optional<std::string> {
        if (error) *error = name + ": " + reason;
        return std::nullopt;
    };
    // O_NONBLOCK: a FIFO planted at the path must not hang the reader.
    const orvel::UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail("no regular file");
    if (!accepted(st)) return fail("owned by uid " + std::to_string(st.st_uid));
    if (st.st_size > kMaxPreferencesBytes) return fail("too large");
    if (status) *status = st;
    std::string bytes;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(std::strerror(errno));
        if (got == 0) break;
        bytes.append(chunk, size_t(got));
        if (bytes.size() > size_t(kMaxPreferencesBytes)) return fail("too large");
    }
    return bytes;
}

}  // namespace insttools
