/*
 * Turns paths into FSSpec records and back. MakeSpec resolves a path, makes the record and keeps a
 * reference to the parent folder in g_folders; PathOf looks that folder up by the record's volume
 * and parent number and joins the name to it. A record therefore converts back only if this
 * process has made a specification in the same folder before. The functions after the unnamed
 * namespace are thin wrappers around these two, and g_foldersMutex guards the map they share.
 */
#include <sys/stat.h>

#include <map>
#include <utility>

#include <orvel/mutex.h>

#include "Borrin/Edition1Members.h"
#include "Borrin/XStringPath.h"
#include "PlainName.h"

namespace borrin {

namespace {

using FolderKey = std::pair<std::int16_t, std::int32_t>;  // volume, folder number

orvel::Mutex g_foldersMutex;
// Folders that hold items this process made specifications of, by volume and folder number.
std::map<FolderKey, orvel::FileReference>* g_folders ORVEL_GUARDED_BY(g_foldersMutex) = nullptr;

// Files the parent of itemPath under the record's volume and parent number: "/a/b" gives "/a",
// while "/a" and "/" both give "/". The folder is looked up before the lock is taken, and a later
// call with the same key replaces the earlier reference.
void RememberFolder(const FSSpec& spec, const std::string& itemPath) {
    const std::size_t slash = itemPath.rfind('/');
    const std::string folder = slash == 0 || slash == std::string::npos ? "/" : itemPath.substr(0, slash);
    auto reference = orvel::referenceTo(folder);
    if (!reference) return;
    orvel::MutexLock lock(g_foldersMutex);
    if (!g_folders) g_folders = new std::map<FolderKey, orvel::FileReference>;
    (*g_folders)[{spec.volume, spec.parent}] = std::move(*reference);
}

// Returns a copy, which stays usable after the lock is released even if another thread replaces
// the entry.
std::optional<orvel::FileReference> RememberedFolder(const FSSpec& spec) {
    orvel::MutexLock lock(g_foldersMutex);
    if (!g_folders) return std::nullopt;
    const auto found = g_folders->find({spec.volume, spec.parent});
    if (found == g_folders->end()) return std::nullopt;
    return found->second;
}

// A name that stays inside its folder, within the record's length.
bool FitsSpecification(const std::string& name) {
    return name.size() <= orvel::kMaxSpecificationName && IsPlainName(name);
}

std::optional<std::string> PathOf(const FSSpec* spec) {
    if (!spec) return std::nullopt;
    const auto folder = RememberedFolder(*spec);
    // The folder must still be the one remembered, at the same place.
    if (!folder || !orvel::statOf(*folder)) return std::nullopt;
    std::string path;
    // The root is kept as its own folder, so joining as below would give "//" for it.
    if (folder->path == "/" && spec->name == "/") {
        path = "/";
    } else {
        if (!FitsSpecification(spec->name)) return std::nullopt;
        path = (folder->path == "/" ? "" : folder->path) + "/" + spec->name;
    }
    const auto item = orvel::referenceTo(path);
    if (!item) return std::nullopt;
    return item->path;
}

// The caller's record is written only after every step has succeeded, so a failed call leaves it
// as it was.
bool MakeSpec(const std::string& path, FSSpec* spec) {
    if (!spec) return false;
    FSRef reference;
    if (!XStringPath::getFSRef(path, &reference)) return false;
    auto made = orvel::specificationOf(reference.path);
    if (!made) return false;
    RememberFolder(*made, reference.path);
    *spec = std::move(*made);
    return true;
}

}  // namespace

std::optional<std::filesystem::path> CFURLCreateFromFSSpec(const FSSpec* spec) {
    auto path = PathOf(spec);
    if (!path) return std::nullopt;
    return std::filesystem::path(std::move(*path));
}

bool CFURLGetFSSpec(const std::filesystem::path* url, FSSpec* spec) {
    return url && MakeSpec(url->string(), spec);
}

namespace FoundationX {

std::optional<std::string> initWithFSSpec(const FSSpec* spec) { return PathOf(spec); }

std::optional<std::string> stringWithFSSpec(const FSSpec* spec) { return initWithFSSpec(spec); }

// Unlike CFURLGetFSSpec, this road expands a tilde before the path is resolved.
bool getFSSpec(const std::string& path, FSSpec* spec) {
    return MakeSpec(XStringPath::expandingTilde(path), spec);
}

}  // namespace FoundationX

}  // namespace borrin
