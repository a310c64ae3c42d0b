#include <gtest/gtest.h>

#include <fstream>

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
    const auto observer = orvel::NotificationCenter::defaultCenter().addObserver(
        std::string(QNRSSProcessDidEndNotification), &process, [&](const orvel::Notification&) { ++ends; });
    process.start();
    EXPECT_TRUE(process.isProcessing());
    process.start();
    EXPECT_EQ(Logged("[?] called start but now processing"), 1u);
    ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return ends > 0; }, std::chrono::seconds(60)));
    orvel::RunLoop::main().runUntilIdle();
    orvel::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(process.status(), QNRSSProcessStatus_Ended);
    EXPECT_EQ(process.XMLType(), std::optional<std::string>("Feed"));
    EXPECT_EQ(process.httpStatus(), 200);
    EXPECT_EQ(QNStringFromRSSProcessResult(process.result()), "----,-----/D-,P");
    // The fixture's controller holds no such process and leaves its report alone.
    EXPECT_EQ(Logged("[!] end notified process is unknown"), 1u);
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

}  // namespace
}  // namespace qn::test
