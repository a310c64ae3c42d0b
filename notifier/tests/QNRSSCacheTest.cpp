#include <sys/stat.h>

#include <fstream>

#include "Quillon/QNRSSCache.h"
#include "QuillonFixture.h"

namespace qn::test {
namespace {

using orvel::Value;

class QNRSSCacheTest : public QuillonFixture {
protected:
    QNRSSCacheTest() { MakeApplication(); }
    std::unique_ptr<QNRSSCache> MakeCache() {
        return std::make_unique<QNRSSCache>(*resources_, *defaults_, folder_.path() / "cache-home",
                                            folder_.path() / "run-user");
    }
};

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
    EXPECT_TRUE(cache->cacheFolderPath());
    EXPECT_EQ(ModeOf(*folder), 0700u);

    // A cache home that is a file: the per-user temporary folder, never the shared /tmp.
    std::filesystem::remove_all(folder_.path() / "cache-home");
    std::ofstream(folder_.path() / "cache-home") << "x";
    const auto fallback = MakeCache()->cacheFolderPath();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(*fallback, folder_.path() / "run-user" / "Orvel Quillon 2");
    EXPECT_EQ(ModeOf(*fallback), 0700u);
}

TEST_F(QNRSSCacheTest, FileInformationSurvivesARestartWhileItsFileLives) {
    auto cache = MakeCache();
    const auto folder = *cache->cacheFolderPath();
    std::ofstream(folder / "feed.xml") << "<rdf/>";
    std::ofstream(folder / "gone.xml") << "<rdf/>";
    const orvel::Date analysed = orvel::Date::fromUnix(now_);
    const auto remember = [&](std::string_view url, std::string_view type,
                              const std::filesystem::path& path) {
        Value::Dictionary* info = cache->fileInfoForURL(url, type, true);
        ASSERT_NE(info, nullptr);
        info->insert_or_assign("Path", Value(path.string()));
        info->insert_or_assign("Modified Date", Value(analysed));
    };
    remember("http://a/feed", "Feed", folder / "feed.xml");
    remember("http://a/feed", "opml", folder / "gone.xml");
    remember("http://a/gone", "Feed", folder / "gone.xml");
    EXPECT_EQ(cache->fileInfoForURL("http://a/none", "Feed", false), nullptr);
    Value::Dictionary* item = cache->itemInfoForTitle("Firmware 1.1", true);
    item->insert_or_assign("Clicked", Value(true));
    ASSERT_TRUE(cache->saveToFile());
    std::filesystem::remove(folder / "gone.xml");

    Restart();
    MakeApplication();
    cache = MakeCache();
    const Value::Dictionary* feed = cache->fileInfoForURL("http://a/feed");
    ASSERT_NE(feed, nullptr);  // the feed's information wins over the outline's of the same address
    EXPECT_EQ(feed->at("Path"), Value((folder / "feed.xml").string()));
    EXPECT_EQ(feed->at("Modified Date"), Value(analysed));
    const Value::Dictionary* gone = cache->fileInfoForURL("http://a/gone", "Feed", false);
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->empty());
    EXPECT_TRUE(cache->fileInfoForURL("http://a/feed", "OPML", false)->empty());
    EXPECT_EQ(cache->itemInfoForTitle("Firmware 1.1", false)->at("Clicked"), Value(true));
    EXPECT_EQ(cache->itemInfoForTitle("Other", false), nullptr);
}

TEST_F(QNRSSCacheTest, BadCachedValuesAreDropped) {
    auto cache = MakeCache();
    const auto folder = *cache->cacheFolderPath();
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
    EXPECT_TRUE(cache->fileInfoForURL("http://a/dir", "Feed", false)->empty());
    EXPECT_EQ(cache->itemsInfo(), nullptr);
}

}  // namespace
}  // namespace qn::test
