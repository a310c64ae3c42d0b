/*
 * Checks the cache that remembers, for each address, where its downloaded file lies and when it
 * was analysed, and for each item title marks such as "Clicked". Callers change this information
 * in memory through the returned dictionaries, saveToFile hands it on to be stored, and
 * finishSaving waits until that is done. A later cache reads it back from the defaults and keeps
 * only what still fits the files on disk. Some tests write the defaults directly after making the
 * cache, which works because the cache reads them only when it is asked for information.
 */
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "HeldCacheStore.h"
#include "QNRSSCache.h"
#include "QuillonFixture.h"

namespace qn::test {
namespace {

using orvel::Value;

class QNRSSCacheTest : public QuillonFixture {
protected:
    QNRSSCacheTest() { MakeApplication(); }
    // Both places lie inside the fixture's folder, so neither the usual location nor the fallback
    // touches the user's own. Each call gives a new cache over the same defaults_, with nothing
    // remembered from an earlier object.
    std::unique_ptr<QNRSSCache> MakeCache() {
        return std::make_unique<QNRSSCache>(*resources_, *defaults_, folder_.path() / "cache-home",
                                            folder_.path() / "run-user");
    }
};

// The mask 07777 keeps the setuid, setgid and sticky bits too, so a stray one also fails the
// comparison with 0700. A path that cannot be examined gives 0, which equals no mode expected
// here.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST_F(QNRSSCacheTest, CacheFolderIsPrivateAndFallsBackToTheUsersTemporaryFolder) {
    auto cache = MakeCache();
    const auto folder = cache->cacheFolderPath();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, folder_.path() / "cache-home" / "Orvel" / "Orvel Quillon 2");
    EXPECT_EQ(ModeOf(*folder), 0700u);
    // A folder someone widened is closed again.
    ::chmod(folder->c_str(), 0777);
    // The same cache is asked again, so the mode has to be put right on a later call too, not just
    // when the folder is made.
    EXPECT_TRUE(cache->cacheFolderPath());
    EXPECT_EQ(ModeOf(*folder), 0700u);

    // A cache home that is a file: the per-user temporary folder, never the shared /tmp.
    std::filesystem::remove_all(folder_.path() / "cache-home");
    // With a plain file where the cache home should be, no folder can be created below it, which
    // forces the second choice.
    std::ofstream(folder_.path() / "cache-home") << "x";
    const auto fallback = MakeCache()->cacheFolderPath();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(*fallback, folder_.path() / "run-user" / "Orvel Quillon 2");
    EXPECT_EQ(ModeOf(*fallback), 0700u);
}

TEST_F(QNRSSCacheTest, FileInformationSurvivesARestartWhileItsFileLives) {
    auto cache = MakeCache();
    const auto feedFolder = *cache->downloadFolderForURL("http://a/feed");
    const auto goneFolder = *cache->downloadFolderForURL("http://a/gone");
    std::ofstream(feedFolder / "feed.xml") << "<rdf/>";
    std::ofstream(feedFolder / "gone.xml") << "<rdf/>";
    std::ofstream(goneFolder / "gone.xml") << "<rdf/>";
    const orvel::Date analysed = orvel::Date::fromUnix(now_);
    // An ASSERT macro returns from the enclosing function, here just the lambda, which therefore
    // has to return void; the test itself would go on after a failure.
    const auto remember = [&](std::string_view url, std::string_view type,
                              const std::filesystem::path& path) {
        Value::Dictionary* info = cache->fileInfoForURL(url, type, true);
        ASSERT_NE(info, nullptr);
        info->insert_or_assign("Path", Value(path.string()));
        info->insert_or_assign("Modified Date", Value(analysed));
    };
    remember("http://a/feed", "Feed", feedFolder / "feed.xml");
    remember("http://a/feed", "opml", feedFolder / "gone.xml");
    remember("http://a/gone", "Feed", goneFolder / "gone.xml");
    EXPECT_EQ(cache->fileInfoForURL("http://a/none", "Feed", false), nullptr);
    Value::Dictionary* item = cache->itemInfoForTitle("Firmware 1.1", true);
    item->insert_or_assign("Clicked", Value(true));
    cache->saveToFile();
    // The save has to be over before the restart, or the new cache could read settings that lack
    // these entries.
    ASSERT_TRUE(cache->finishSaving());
    std::filesystem::remove(feedFolder / "gone.xml");
    std::filesystem::remove(goneFolder / "gone.xml");

    Restart();
    MakeApplication();
    cache = MakeCache();
    const Value::Dictionary* feed = cache->fileInfoForURL("http://a/feed");
    ASSERT_NE(feed, nullptr);  // the feed's information wins over the outline's of the same address
    EXPECT_EQ(feed->at("Path"), Value((feedFolder / "feed.xml").string()));
    EXPECT_EQ(feed->at("Modified Date"), Value(analysed));
    // An entry whose file has gone is still found, but empty; null is kept for addresses and
    // titles that were never remembered.
    const Value::Dictionary* gone = cache->fileInfoForURL("http://a/gone", "Feed", false);
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->empty());
    // The entry was made under "opml" and is found under "OPML", so the case of the type does not
    // matter. It is empty because its gone.xml was deleted, while the "Feed" entry of the same
    // address keeps its own file.
    EXPECT_TRUE(cache->fileInfoForURL("http://a/feed", "OPML", false)->empty());
    EXPECT_EQ(cache->itemInfoForTitle("Firmware 1.1", false)->at("Clicked"), Value(true));
    EXPECT_EQ(cache->itemInfoForTitle("Other", false), nullptr);
}

// Saves that come while one is written (loads ending close together, read marks) wait as one: the
// newest is written next, and nothing older after it.
TEST_F(QNRSSCacheTest, OfSavesThatPileUpTheNewestIsWhatTheSettingsKeep) {
    // The wrapped store keeps writes waiting until they are released, so the test decides when the
    // first one may end.
    HeldCacheStore held(QNUserDefaultsCacheStore(*defaults_));
    QNRSSCache cache(*resources_, *defaults_, folder_.path() / "cache-home", folder_.path() / "run-user",
                     held.store());
    const auto markRead = [&](const char* title) {
        cache.itemInfoForTitle(title, true)->insert_or_assign("Clicked", Value(true));
        cache.saveToFile();
    };
    markRead("Firmware 1.1");
    // The first write has to be under way before more saves come; otherwise they could replace it
    // while it waits, and there would be fewer than two writes.
    ASSERT_TRUE(held.waitUntilBegun(1));
    markRead("Firmware 1.2");
    markRead("Firmware 1.3");
    held.release(2);
    ASSERT_TRUE(cache.finishSaving());
    const auto written = held.written();
    // Three saves give two writes: the first with one item, then the newest with all three. The
    // state with two items is never written, because the third save took its place while it
    // waited.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].at("Items").asDictionary()->size(), 3u);
    // A separate UserDefaults object on the same folder shows what was really stored, not what
    // defaults_ holds in memory.
    const auto items = orvel::UserDefaults(folder_.path() / "defaults", "com.orvel.quillon2").value("Items");
    ASSERT_TRUE(items);
    for (const char* title : {"Firmware 1.1", "Firmware 1.2", "Firmware 1.3"})
        EXPECT_NE(items->find(title), nullptr) << title;
}

// Damage costs no more than the part it touches. A date of the wrong kind is dropped while the
// path beside it stays, an entry that is no dictionary reads as an empty one, and an item table of
// the wrong kind counts as none.
TEST_F(QNRSSCacheTest, BadCachedValuesAreDropped) {
    auto cache = MakeCache();
    const auto folder = *cache->downloadFolderForURL("http://a/date");
    std::ofstream(folder / "feed.xml") << "<rdf/>";
    defaults_->set("Feed",
                   Value::Dictionary{
                       {"http://a/date", Value::Dictionary{{"Path", Value((folder / "feed.xml").string())},
                                                           {"Modified Date", Value("no date")}}},
                       {"http://a/kind", Value(4)},
                       {"http://a/dir", Value::Dictionary{{"Path", Value(folder.string())}}},
                   });
    defaults_->set("Items", Value("wrong"));
    Value::Dictionary* dated = cache->fileInfoForURL("http://a/date", "Feed", false);
    ASSERT_NE(dated, nullptr);
    EXPECT_TRUE(dated->count("Path"));
    EXPECT_FALSE(dated->count("Modified Date"));
    EXPECT_TRUE(cache->fileInfoForURL("http://a/kind", "Feed", false)->empty());
    // This path exists but names a folder instead of a file, and one belonging to another address,
    // so nothing of the entry is kept.
    EXPECT_TRUE(cache->fileInfoForURL("http://a/dir", "Feed", false)->empty());
    EXPECT_EQ(cache->itemsInfo(), nullptr);
}

// Two addresses never share a stored copy: a path outside the address's own folder (another
// address's, or the one file an older build shared) is not trusted, even on a 304.
TEST_F(QNRSSCacheTest, AnAddressTrustsOnlyACopyInItsOwnFolder) {
    auto cache = MakeCache();
    const auto folder = *cache->cacheFolderPath();
    const auto own = *cache->downloadFolderForURL("http://a/one");
    std::ofstream(own / "feed.xml") << "<rdf/>";
    std::ofstream(folder / "shared.xml") << "<rdf/>";
    // The files behind all four paths exist, so a refusal comes from where a file lies and not
    // from its absence. The last path leads through ".." back to the shared file.
    struct Case {
        const char* url;
        std::filesystem::path path;
        bool trusted;
    } const cases[] = {
        {"http://a/one", own / "feed.xml", true},
        {"http://a/two", own / "feed.xml", false},
        {"http://a/three", folder / "shared.xml", false},
        {"http://a/four", own / ".." / "shared.xml", false},
    };
    Value::Dictionary feeds;
    for (const auto& c : cases)
        feeds.insert_or_assign(c.url, Value::Dictionary{{"Path", Value(c.path.string())}});
    defaults_->set("Feed", feeds);
    for (const auto& c : cases) {
        const Value::Dictionary* info = cache->fileInfoForURL(c.url, "Feed", false);
        // A refused path does not remove the entry: the dictionary is still there, only without
        // "Path".
        ASSERT_NE(info, nullptr) << c.url;
        EXPECT_EQ(info->contains("Path"), c.trusted) << c.url;
    }
}

// Addresses that vary from load to load ("?t=N") leave nothing behind once no load lists them.
TEST_F(QNRSSCacheTest, UnlistedAddressesLoseTheirInformationAndFolders) {
    auto cache = MakeCache();
    const auto folder = *cache->cacheFolderPath();
    std::vector<std::string> urls;
    for (int load = 0; load < 4; ++load) {
        urls.push_back("http://a/feed?t=" + std::to_string(load));
        const auto own = *cache->downloadFolderForURL(urls.back());
        std::ofstream(own / "feed") << "<rdf/>";
        // The first address goes into the OPML table and the other three into the feed table, so
        // pruning has to respect both: one of one stays there, and one of three here.
        cache->fileInfoForURL(urls.back(), load == 0 ? "OPML" : "Feed", true)
            ->insert_or_assign("Path", Value((own / "feed").string()));
    }
    // A folder the cache did not name itself has to survive the pruning.
    std::filesystem::create_directory(folder / "not-ours");
    cache->pruneUnlisted({urls[0], urls[3]});
    // The names are collected before downloadFolderForURL is called again below, so a folder made
    // by that call could not hide a wrong deletion.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"not-ours", cache->downloadFolderForURL(urls[0])->filename(),
                                           cache->downloadFolderForURL(urls[3])->filename()}));
    EXPECT_EQ(cache->cachedOPMLFilesInfo()->size(), 1u);
    EXPECT_EQ(cache->cachedFeedFilesInfo()->size(), 1u);
    EXPECT_TRUE(cache->fileInfoForURL(urls[3], "Feed", false)->contains("Path"));
}

}  // namespace
}  // namespace qn::test
