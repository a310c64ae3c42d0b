#include <gtest/gtest.h>

#include <fstream>

#include "FileText.h"
#include "PortalFixture.h"
#include "orvel/run_loop.h"

namespace qn::test {
namespace {

using orvel::Value;

class QNRSSProcessTest : public PortalFixture {
protected:
    QNLoadServices Services() { return {*application_, *cache_, rssBase_, engine_}; }
};

TEST_F(QNRSSProcessTest, LinkHandsDownItsNonEmptyAttributes) {
    const Value::Dictionary link{{"Category", Value("Software")},
                                 {"Product Name", Value("")},
                                 {"Region", Value(std::int64_t{7})},  // of the wrong kind
                                 {"Language", Value("EN")},
                                 {"XMLURL", Value("http://portal/feed.rdf")}};
    QNRSSProcess process(Services(), link);
    EXPECT_EQ(process.targetURL(), "http://portal/feed.rdf");
    EXPECT_EQ(process.parentOutlineParsed().category, "Software");
    EXPECT_EQ(process.parentOutlineParsed().productName, "");
    EXPECT_EQ(process.parentOutlineParsed().region, "");
    EXPECT_EQ(process.parentOutlineParsed().language, "EN");
    EXPECT_EQ(process.status(), QNRSSProcessStatus_NotStarted);

    QNRSSProcess same(Services(), "HTTP://PORTAL/feed.rdf"), none(Services(), ""), other(Services(), "");
    EXPECT_TRUE(process.isEqual(same));
    EXPECT_FALSE(none.isEqual(other));
    EXPECT_TRUE(none.isEqual(none));
    const std::vector<std::string> sources{"http://portal/"};
    same.addSourceURLArray(&sources);
    same.addSourceURL(nullptr);
    same.addSourceURL(&process.targetURL());
    EXPECT_EQ(same.sourceURLArray(), (std::vector<std::string>{"http://portal/", "http://portal/feed.rdf"}));
    EXPECT_NE(same.description().find(
                  "URL[HTTP://PORTAL/feed.rdf] userInfo[(http://portal/, http://portal/feed.rdf)]"),
              std::string::npos);
}

// A process reports its end once, and a second start while it downloads changes nothing.
TEST_F(QNRSSProcessTest, StartWhileDownloadingIsRefused) {
    Serve("feed.rdf", Rss10({{"Only", "2013-05-01T10:00:00Z", {}}}));
    QNRSSProcess process(Services(), Url("/slow/feed.rdf"));
    int ends = 0;
    const orvel::Connection endConnection = process.didEnd().connect([&] { ++ends; });
    process.start();
    EXPECT_TRUE(process.isProcessing());
    process.start();
    EXPECT_EQ(Logged("[?] called start but now processing"), 1u);
    ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return ends > 0; }, std::chrono::seconds(60)));
    orvel::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(process.status(), QNRSSProcessStatus_Ended);
    EXPECT_EQ(process.XMLType(), std::optional<std::string>("Feed"));
    EXPECT_EQ(process.httpStatus(), 200);
    EXPECT_EQ(QNStringFromRSSProcessResult(process.result()), "----,-----/D-,P");
    // The fixture's controller holds no such process and does not hear its end.
    EXPECT_EQ(Logged("[!] end notified process is unknown"), 0u);
    EXPECT_EQ(controller_->RSSResults()->processCount + controller_->OPMLResults()->processCount, 0u);
}

// Without a cache folder nothing is downloaded (the module would get no folder to write into).
TEST_F(QNRSSProcessTest, NoCacheFolderMeansNoDownload) {
    std::ofstream(folder_.path() / "not-a-folder") << "file";
    QNRSSCache cache(*resources_, *defaults_, folder_.path() / "not-a-folder",
                     folder_.path() / "not-a-folder");
    Serve("feed.rdf", Rss10({{"Only", "2013-05-01T10:00:00Z", {}}}));
    QNRSSProcess process({*application_, cache, rssBase_, engine_}, Url("/feed.rdf"));
    process.start();
    EXPECT_EQ(process.status(), QNRSSProcessStatus_Ended);
    EXPECT_EQ(QNStringFromRSSProcessResult(process.result()), "--D-,F----/--,-");
    EXPECT_EQ(Logged("<!> no cache folder to download into"), 1u);
    EXPECT_TRUE(portal_->AccessLog().empty());
}

// Two feeds of the same file name on different paths each keep a cached copy of their own: the
// second load of the first, answered "not modified", reads the first feed's copy.
TEST_F(QNRSSProcessTest, FeedsOfTheSameFileNameKeepCopiesOfTheirOwn) {
    Serve("a/news.rdf", Rss10({{"Alpha", "2013-05-01T10:00:00Z", {}}}));
    Serve("b/news.rdf", Rss10({{"Beta", "2013-05-01T10:00:00Z", {}}}));
    const auto run = [&](const std::string& path) {
        QNRSSProcess process(Services(), Url(path));
        bool ended = false;
        const orvel::Connection endConnection = process.didEnd().connect([&] { ended = true; });
        process.start();
        EXPECT_TRUE(orvel::RunLoop::main().runUntil([&] { return ended; }, std::chrono::seconds(60)));
        orvel::RunLoop::main().runUntilIdle();
        return std::make_pair(process.downloadedFile().value_or(""), process.httpStatus());
    };
    const auto [alpha, alphaStatus] = run("/a/news.rdf");
    const auto [beta, betaStatus] = run("/b/news.rdf");
    EXPECT_NE(alpha, beta);
    const auto [again, againStatus] = run("/a/news.rdf");
    EXPECT_EQ(againStatus, 304);
    EXPECT_EQ(again, alpha);
    EXPECT_NE(orvel::test::fileText(again).find("Alpha"), std::string::npos);
    EXPECT_NE(orvel::test::fileText(beta).find("Beta"), std::string::npos);
    const Value::Dictionary* info = cache_->fileInfoForURL(Url("/a/news.rdf"));
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->find(QNCache_Path), info->end());
    EXPECT_EQ(*info->find(QNCache_Path)->second.asString(), alpha.string());
}

// A cache entry of an earlier version (the file named by the last part of the address alone) is
// still the fallback while the server answers "not modified".
// A copy an earlier build stored outside the address's own folder (where two addresses could
// share one file) is not trusted: the request goes unconditional and a fresh copy comes.
TEST_F(QNRSSProcessTest, ACopyCachedOutsideTheAddressFolderIsNotTrusted) {
    Serve("a/news.rdf", Rss10({{"Alpha", "2013-05-01T10:00:00Z", {}}}));
    const auto folder = cache_->cacheFolderPath();
    ASSERT_TRUE(folder);
    const auto old = *folder / "news.rdf";
    std::ofstream(old) << Rss10({{"Cached", "2013-05-01T10:00:00Z", {}}});
    Value::Dictionary* info = cache_->fileInfoForURL(Url("/a/news.rdf"), QNXMLTypeFeed, true);
    ASSERT_NE(info, nullptr);
    info->insert_or_assign(std::string(QNCache_Path), Value(old.string()));
    info->insert_or_assign(std::string(QNCache_ModifiedDate), Value(orvel::Date::fromUnix(4102444800.0)));
    QNRSSProcess process(Services(), Url("/a/news.rdf"));
    bool ended = false;
    const orvel::Connection endConnection = process.didEnd().connect([&] { ended = true; });
    process.start();
    ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return ended; }, std::chrono::seconds(60)));
    orvel::RunLoop::main().runUntilIdle();
    EXPECT_EQ(process.httpStatus(), 200);
    ASSERT_TRUE(process.downloadedFile());
    EXPECT_EQ(process.downloadedFile()->parent_path(), *cache_->downloadFolderForURL(Url("/a/news.rdf")));
}

}  // namespace
}  // namespace qn::test
