// The feed cache: file information per address and read states per item title.
#include "QNRSSCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "QNPropertyListExtend.h"
#include "Quillon/QNFoundationExtend.h"
#include "orvel/log.h"

namespace qn {
namespace {

// Keeps three dictionaries, for outlines, feeds and items, and a folder on disk for the files they
// point to. A dictionary is read from the user defaults on first use; after that callers get
// pointers into the copy held here and edit it in place. Such edits reach the defaults only
// through saveToFile(), which hands copies to the writer, and finishSaving() waits for them.
// Folder names are hashes of addresses, so looking up a file, downloading it and pruning must all
// use the same naming function.
constexpr mode_t kCacheFolderPermissions = 0700;
constexpr std::string_view kOwnFolderName = "Orvel Quillon 2";

// A folder of this user's alone: made 0700 when missing; an existing one must be a real folder
// (no link) of this user, and is closed to others.
bool MakePrivateFolder(const std::filesystem::path& path) {
    if (!CreateAllDirectoryPath(path, kCacheFolderPermissions)) return false;
    struct stat info {};
    // lstat looks at the path itself, so a link to a folder is seen as a link and refused; stat
    // would describe its target instead.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // The mask leaves just the permission bits. A folder found with 0755 differs from 0700 and is
    // changed; if that change fails, the folder is not used.
    return (info.st_mode & 0777) == kCacheFolderPermissions ||
           ::chmod(path.c_str(), kCacheFolderPermissions) == 0;
}

// 64-bit FNV-1a of the address: a folder name of fixed length whatever the address holds.
std::string UrlFolderName(std::string_view url) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    // The cast matters where char is signed: byte 0xE9 would otherwise widen to 0xFFFFFFFFFFFFFFE9
    // and change the upper bits too, giving another folder name. The product wraps modulo 2^64, as
    // the hash needs.
    for (const char byte : url) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3u;
    // "url-", 16 hex digits and the closing zero take 21 bytes.
    char name[24];
    std::snprintf(name, sizeof name, "url-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

bool IsUrlFolderName(std::string_view name) {
    // Must match what UrlFolderName() prints: 4 + 16 = 20 characters, lower-case hex. Pruning
    // relies on this to leave other entries of the cache folder alone.
    return name.size() == 20 && name.starts_with("url-") &&
           name.substr(4).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool IsReadableFile(const orvel::Value& path) {
    if (path.asString() == nullptr || path.asString()->empty()) return false;
    struct stat info {};
    return ::stat(path.asString()->c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.asString()->c_str(), R_OK) == 0;
}

}  // namespace

QNCacheStore QNUserDefaultsCacheStore(orvel::UserDefaults& defaults) {
    // The store holds a reference, so the defaults must outlive it. The sections arrive by value,
    // which lets their contents be moved, and one synchronise follows after they are all set.
    return [&defaults](orvel::Value::Dictionary sections, std::string* error) {
        for (auto& [key, value] : sections) defaults.set(key, std::move(value));
        return defaults.synchronize(error);
    };
}

QNRSSCache::QNRSSCache(QNBundleResources& resources, orvel::UserDefaults& defaults,
                       std::filesystem::path cacheHome, std::filesystem::path temporaryFolder,
                       QNCacheStore store)
    : resources_(resources),
      defaults_(defaults),
      cacheHome_(std::move(cacheHome)),
      temporaryFolder_(std::move(temporaryFolder)),
      writer_(store ? std::move(store) : QNUserDefaultsCacheStore(defaults)) {}

std::optional<std::filesystem::path> QNRSSCache::cacheFolderPath() {
    // The setting is read once; an unusable one leaves an empty path here, which sends later calls
    // straight to the fallback.
    if (!folder_) {
        folder_.emplace();
        const std::string* setting = resources_.constantString("Application.plist", "CacheFolderPath");
        if (setting != nullptr && !setting->empty()) {
            std::filesystem::path relative = *setting;
            if (setting->starts_with("~/")) relative = setting->substr(2);
            // The folder stays below the cache home whatever the setting says.
            relative = relative.relative_path().lexically_normal();
            // After normalising, ".." can remain only at the front, so testing the first part is
            // enough: "a/../../b" becomes "../b" and is refused, while "/x/y" has already become
            // "x/y".
            if (!relative.empty() && *relative.begin() != "..") *folder_ = cacheHome_ / relative;
        }
    }
    if (!folder_->empty() && !cacheHome_.empty() && MakePrivateFolder(*folder_)) return *folder_;
    // The fallback is not stored in folder_, so the next call tries the configured folder again.
    const std::filesystem::path fallback = temporaryFolder_ / kOwnFolderName;
    if (!temporaryFolder_.empty() && MakePrivateFolder(fallback)) return fallback;
    orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to make the cache folder: %s", folder_->c_str());
    return std::nullopt;
}

std::optional<std::filesystem::path> QNRSSCache::downloadFolderForURL(std::string_view url) {
    const std::optional<std::filesystem::path> folder = cacheFolderPath();
    if (!folder) return std::nullopt;
    const std::filesystem::path own = *folder / UrlFolderName(url);
    if (MakePrivateFolder(own)) return own;
    orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to make the cache folder: %s", own.c_str());
    return std::nullopt;
}

orvel::Value::Dictionary* QNRSSCache::section(std::string_view key,
                                              std::optional<orvel::Value::Dictionary>& loaded) {
    if (loaded) return &*loaded;
    const auto value = PropertyListForKey(defaults_, key);
    // The section stays unloaded on failure, so a later call reads again and saveToFile() does not
    // write an empty one over what is stored. Callers must expect null.
    if (!value || value->asDictionary() == nullptr) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to read user default: %.*s",
                            static_cast<int>(key.size()), key.data());
        return nullptr;
    }
    loaded = std::move(*value->asDictionary());
    return &*loaded;
}

orvel::Value::Dictionary* QNRSSCache::cachedFilesInfoForType(std::string_view type) {
    return IsEqualToStringCaseInsensitive(type, QNCache_OPML) ? cachedOPMLFilesInfo() : cachedFeedFilesInfo();
}

// The result points into the section's dictionary, so it must not be used after the entry is
// pruned. An entry whose file is unusable is emptied, not removed: a non-null result does not mean
// there is a copy, and callers look for the path key.
orvel::Value::Dictionary* QNRSSCache::fileInfoForURL(std::string_view url, std::string_view type,
                                                     bool create) {
    orvel::Value::Dictionary* files = cachedFilesInfoForType(type);
    if (files == nullptr) return nullptr;
    auto found = files->find(url);
    if (found != files->end()) {
        // A value of the wrong kind, or one whose file is gone, is as good as empty.
        if (found->second.asDictionary() == nullptr) found->second = orvel::Value::Dictionary();
        orvel::Value::Dictionary& info = *found->second.asDictionary();
        const auto path = info.find(QNCache_Path);
        // A file outside the address's own folder (an older build's, one file for two addresses)
        // may be another feed's copy: it is never taken for this one's.
        if (path == info.end() || !IsReadableFile(path->second) ||
            !isInOwnFolder(*path->second.asString(), url))
            info.clear();
        // A date of the wrong kind is dropped on its own, which keeps the file usable but makes
        // the next request unconditional.
        if (const auto date = info.find(QNCache_ModifiedDate); date != info.end() && !date->second.asDate()) {
            info.erase(date);
        }
        return &info;
    }
    if (!create) return nullptr;
    return files->try_emplace(std::string(url), orvel::Value::Dictionary()).first->second.asDictionary();
}

orvel::Value::Dictionary* QNRSSCache::fileInfoForURL(std::string_view url) {
    // A feed entry, even an emptied one, is returned before the outline section is looked at.
    if (orvel::Value::Dictionary* feed = fileInfoForURL(url, QNCache_Feed, false)) return feed;
    return fileInfoForURL(url, QNCache_OPML, false);
}

// The title is the whole key, so two items with the same title share one read state.
orvel::Value::Dictionary* QNRSSCache::itemInfoForTitle(std::string_view title, bool create) {
    orvel::Value::Dictionary* items = itemsInfo();
    if (items == nullptr) return nullptr;
    auto found = items->find(title);
    if (found != items->end()) {
        if (found->second.asDictionary() == nullptr) found->second = orvel::Value::Dictionary();
        return found->second.asDictionary();
    }
    if (!create) return nullptr;
    return items->try_emplace(std::string(title), orvel::Value::Dictionary()).first->second.asDictionary();
}

bool QNRSSCache::isInOwnFolder(const std::filesystem::path& path, std::string_view url) {
    const std::optional<std::filesystem::path> folder = cacheFolderPath();
    // The parent must be exactly the address's folder, so a file in a subfolder does not count.
    // The comparison works on the path text and does not resolve links.
    return folder && path.is_absolute() &&
           path.lexically_normal().parent_path() == (*folder / UrlFolderName(url)).lexically_normal();
}

void QNRSSCache::pruneUnlisted(const std::set<std::string, std::less<>>& listed) {
    for (orvel::Value::Dictionary* files : {cachedOPMLFilesInfo(), cachedFeedFilesInfo()}) {
        if (files == nullptr) continue;
        std::erase_if(*files, [&](const auto& entry) { return !listed.contains(entry.first); });
    }
    const std::optional<std::filesystem::path> folder = cacheFolderPath();
    if (!folder) return;
    std::set<std::string, std::less<>> kept;
    // The hash cannot be turned back into an address, so the names to keep are computed from the
    // listed addresses.
    for (const std::string& url : listed) kept.insert(UrlFolderName(url));
    std::error_code error;
    // Gathered first and removed afterwards, because changing a directory while iterating over it
    // leaves open which entries the iterator still reports.
    std::vector<std::filesystem::path> unlisted;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
        const std::string name = entry.path().filename().string();
        if (IsUrlFolderName(name) && !kept.contains(name) && entry.is_directory(error) &&
            !entry.is_symlink(error))
            unlisted.push_back(entry.path());
    }
    for (const auto& path : unlisted) {
        // One folder that cannot be removed is logged and does not stop the others.
        std::filesystem::remove_all(path, error);
        if (error)
            orvel::logFormatted(orvel::LogLevel::Warning, "[?] failed to remove cache folder: %s",
                                path.c_str());
    }
}

void QNRSSCache::saveToFile() {
    // Copies: the load and the feed window go on changing the sections while they are written.
    orvel::Value::Dictionary sections;
    // A section never loaded is left out, so its stored value is not touched.
    if (opml_) sections.emplace(QNCache_OPML, *opml_);
    if (feed_) sections.emplace(QNCache_Feed, *feed_);
    if (items_) sections.emplace(QNCache_Items, *items_);
    writer_.save(std::move(sections));
}

bool QNRSSCache::finishSaving() { return writer_.finish(); }

}  // namespace qn
