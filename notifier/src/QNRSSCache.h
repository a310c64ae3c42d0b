// Where the last good copy of each outline and feed lies and when it was analysed, and which notices
// the user has opened, kept across runs in the notifier's user defaults; the files lie in the cache
// folder.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "QNBundleResources.h"
#include "QNCacheWriter.h"
#include "orvel/user_defaults.h"
#include "orvel/value.h"

namespace qn {

inline constexpr std::string_view QNCache_OPML = "OPML";
inline constexpr std::string_view QNCache_Feed = "Feed";
inline constexpr std::string_view QNCache_Items = "Items";
inline constexpr std::string_view QNCache_Path = "Path";
inline constexpr std::string_view QNCache_ModifiedDate = "Modified Date";
inline constexpr std::string_view QNCache_Clicked = "Clicked";
inline constexpr std::string_view QNCache_ItemDate = "Item Date";

// Saves into `defaults` under the sections' keys, then synchronises them.
QNCacheStore QNUserDefaultsCacheStore(orvel::UserDefaults& defaults);

class QNRSSCache {
public:
    // `cacheHome` is the user's cache folder, `temporaryFolder` the per-user one used when the cache
    // folder cannot be made; neither is ever the shared /tmp. Saves go to `store`, by default to
    // `defaults` (QNUserDefaultsCacheStore).
    QNRSSCache(QNBundleResources& resources, orvel::UserDefaults& defaults, std::filesystem::path cacheHome,
               std::filesystem::path temporaryFolder, QNCacheStore store = {});

    // The process's one cache, made on first use over the shared application's resources and user
    // defaults and this user's cache and temporary folders, and kept until the program ends. Null
    // (logged) when there is no shared application or the folders are unknown; the next call tries
    // again, but without the application that stays so (see sharedApplication).
    static QNRSSCache* sharedRSSCache();

    // The cache folder ("CacheFolderPath" below the cache home; "~/" means the home), made 0700 with
    // its missing parents at every call; else a folder of ours in the per-user temporary folder;
    // nothing when neither can be made.
    std::optional<std::filesystem::path> cacheFolderPath();
    // The folder a download of `url` goes into: one inside the cache folder for each whole address,
    // so that feeds whose addresses end in the same file name never share a cached copy.
    std::optional<std::filesystem::path> downloadFolderForURL(std::string_view url);

    orvel::Value::Dictionary* cachedOPMLFilesInfo() { return section(QNCache_OPML, opml_); }
    orvel::Value::Dictionary* cachedFeedFilesInfo() { return section(QNCache_Feed, feed_); }
    orvel::Value::Dictionary* itemsInfo() { return section(QNCache_Items, items_); }
    // "OPML" (any case) gives the outline section, anything else the feed section.
    orvel::Value::Dictionary* cachedFilesInfoForType(std::string_view type);

    // The file information of an address; one whose file is gone, or lies outside the address's own
    // folder, is emptied first. A missing one is made only when `create` is set.
    orvel::Value::Dictionary* fileInfoForURL(std::string_view url, std::string_view type, bool create);
    // The feed's information for the address, else the outline's.
    orvel::Value::Dictionary* fileInfoForURL(std::string_view url);
    orvel::Value::Dictionary* itemInfoForTitle(std::string_view title, bool create);

    // Forgets the file information of every address not in `listed` and removes the folders of
    // such addresses from the cache folder (each address has one), so that addresses that vary
    // from load to load do not pile up.
    void pruneUnlisted(const std::set<std::string, std::less<>>& listed);

    // Hands a copy of every loaded section to the writer thread, which writes them back and
    // synchronises (a failure is logged there), and returns at once.
    void saveToFile();
    // Waits until every save handed over has been written; false when the last write failed.
    bool finishSaving();

private:
    bool isInOwnFolder(const std::filesystem::path& path, std::string_view url);
    orvel::Value::Dictionary* section(std::string_view key, std::optional<orvel::Value::Dictionary>& loaded);

    QNBundleResources& resources_;
    orvel::UserDefaults& defaults_;
    std::filesystem::path cacheHome_, temporaryFolder_;
    std::optional<std::filesystem::path> folder_;
    std::optional<orvel::Value::Dictionary> opml_, feed_, items_;
    // Last, so that it has written what it holds before the rest goes.
    QNCacheWriter writer_;
};

}  // namespace qn
