#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "FileText.h"
#include "NginxServer.h"
#include "OvRSSLib/Q7R3XmlNode.h"
#include "QNDownload.h"
#include "Quillon/QNFoundationExtend.h"
#include "TempFolder.h"
#include "orvel/log.h"
#include "orvel/run_loop.h"

using orvel::test::fileText;

namespace qn {
namespace {

using namespace std::chrono_literals;

class Recorder : public QNDownloadDelegate {
public:
    void downloadHttpStatus(std::uint64_t status) override { statuses.push_back(status); }
    void downloadDidEnd(QNDownload& download) override {
        ++ends;
        result = download.result();
    }
    std::vector<std::uint64_t> statuses;
    int ends = 0;
    std::int32_t result = 0;
};

class QNDownloadTest : public ::testing::Test {
protected:
    QNDownloadTest() {
        previousSink_ = orvel::setLogSink([](orvel::LogLevel, std::string_view) {});
        std::filesystem::create_directory(cache_);
        std::filesystem::permissions(cache_, std::filesystem::perms::owner_all);
        std::ofstream(server_.html() / "feed.xml") << "<rdf>new</rdf>";
        std::ofstream(server_.html() / "big.xml") << std::string(200000, 'x');
    }
    ~QNDownloadTest() override {
        QNSetCancelLoading(false);
        orvel::setLogSink(previousSink_);
    }

    std::unique_ptr<QNDownload> Make(const std::string& url,
                                     std::optional<std::string> modified = std::nullopt) {
        return std::make_unique<QNDownload>(
            recorder_, QNDownloadRequest{url, cache_, std::move(modified), "Quillon%2FTest"});
    }
    // Runs the main loop until the download ended; a broken download fails the test after a minute.
    void RunToEnd() {
        ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return recorder_.ends > 0; }, 60s));
    }

    kondra::test::NginxServer server_;
    orvel::test::TempFolder folder_{"quillon-download"};
    std::filesystem::path cache_ = folder_.path() / "cache";
    Recorder recorder_;
    orvel::LogSink previousSink_;
};

TEST_F(QNDownloadTest, DownloadsIntoTheCacheFolderAsAPrivateFile) {
    std::ofstream(cache_ / "feed.xml") << "<rdf>old</rdf>";
    auto download = Make(server_.url("/feed.xml"));
    download->start();
    RunToEnd();
    EXPECT_EQ(recorder_.result, QNDownload_Downloaded);
    EXPECT_EQ(recorder_.statuses, std::vector<std::uint64_t>{200});
    ASSERT_TRUE(download->downloadedFilePath());
    EXPECT_EQ(*download->downloadedFilePath(), cache_ / "feed.xml");
    EXPECT_EQ(fileText(cache_ / "feed.xml"), "<rdf>new</rdf>");
    struct stat info {};
    ASSERT_EQ(::stat((cache_ / "feed.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_FALSE(std::filesystem::exists(cache_ / ".feed.xml.previous"));
    EXPECT_NE(server_.accessLog().back().find("Quillon%2FTest"), std::string::npos);
}

TEST_F(QNDownloadTest, ServerAnswersBecomeResultBits) {
    struct Case {
        std::string url;
        std::optional<std::string> modified;
        std::int32_t result;
        std::uint64_t status;
    };
    const Case cases[] = {
        {server_.url("/feed.xml"), DescriptionWithRFC1123Format(4102444800.0), QNDownload_NotModified, 304},
        {server_.url("/missing.xml"), std::nullopt, QNDownload_ConnectionFailed, 404},
        {server_.url("/status/500"), std::nullopt, QNDownload_ConnectionFailed, 500},
        {"http://127.0.0.1:1/feed.xml", std::nullopt, QNDownload_ConnectionFailed, 0},
        {"ftp://127.0.0.1/feed.xml", std::nullopt, QNDownload_NetworkUnusable, 0},
    };
    for (const auto& c : cases) {
        recorder_ = Recorder();
        std::ofstream(cache_ / "feed.xml") << "<rdf>old</rdf>";
        auto download = Make(c.url, c.modified);
        download->start();
        RunToEnd();
        EXPECT_EQ(recorder_.ends, 1) << c.url;
        EXPECT_EQ(recorder_.result, c.result) << c.url;
        if (c.result != QNDownload_NetworkUnusable) {
            EXPECT_EQ(recorder_.statuses.at(0), c.status) << c.url;
        }
        EXPECT_FALSE(download->downloadedFilePath()) << c.url;
        EXPECT_EQ(fileText(cache_ / "feed.xml"), "<rdf>old</rdf>") << c.url;
    }
    EXPECT_NE(server_.accessLog().front().find(*cases[0].modified), std::string::npos);
}

// Cancelled in the middle of a slow body, the download leaves the last good copy where it was.
TEST_F(QNDownloadTest, CancelledBodyKeepsThePreviousCopy) {
    std::ofstream(cache_ / "big.xml") << "<rdf>old</rdf>";
    auto download = Make(server_.url("/slow/big.xml"));
    download->start();
    ASSERT_TRUE(orvel::RunLoop::main().runUntil(
        [&] { return !std::filesystem::exists(cache_ / "big.xml") || recorder_.ends > 0; }, 60s));
    // The body is on its way (at 1000 bytes a second it takes minutes).
    download->cancelDownload();
    RunToEnd();
    EXPECT_EQ(recorder_.result, QNDownload_Cancelled);
    EXPECT_EQ(recorder_.ends, 1);
    EXPECT_EQ(fileText(cache_ / "big.xml"), "<rdf>old</rdf>");
    EXPECT_FALSE(std::filesystem::exists(cache_ / ".big.xml.previous"));
}

// A body above the limit and a body still coming at the deadline both fail the download, leave no
// partial file and put the last good copy back.
TEST_F(QNDownloadTest, LimitsEndTheDownloadAndLeaveOnlyThePreviousCopy) {
    struct Case {
        std::string path;
        std::uint64_t maximumBytes;
        int deadlineSeconds;
    } const cases[] = {{"/big.xml", 1000, 60}, {"/slow/big.xml", 0, 1}};
    for (const auto& c : cases) {
        recorder_ = Recorder();
        std::ofstream(cache_ / "big.xml") << "<rdf>old</rdf>";
        QNDownloadRequest request{server_.url(c.path), cache_, std::nullopt, "Quillon%2FTest"};
        request.maximumBytes = c.maximumBytes;
        request.deadlineSeconds = c.deadlineSeconds;
        QNDownload download(recorder_, std::move(request));
        download.start();
        RunToEnd();
        EXPECT_EQ(recorder_.result, QNDownload_DownloadFailed) << c.path;
        EXPECT_FALSE(download.downloadedFilePath()) << c.path;
        EXPECT_EQ(fileText(cache_ / "big.xml"), "<rdf>old</rdf>") << c.path;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(cache_))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"big.xml"}) << c.path;
    }
}

// The load's deadline bounds each download too: one still coming when the load's time is up fails
// like one at its own deadline, and one that would start after it is not even asked for.
TEST_F(QNDownloadTest, TheLoadsDeadlineEndsTheDownloadsOfThatLoad) {
    struct Case {
        const char* name;
        std::chrono::seconds left;
        bool asked;
    };
    // The case that asks nothing comes first: nginx logs a cut request only once it notices the
    // cut, which may be during the next case.
    const Case cases[] = {{"passed", std::chrono::seconds(-1), false},
                          {"cut", std::chrono::seconds(1), true}};
    for (const auto& c : cases) {
        recorder_ = Recorder();
        std::ofstream(cache_ / "big.xml") << "<rdf>old</rdf>";
        const std::size_t asked = server_.accessLog().size();
        QNDownloadRequest request{server_.url("/slow/big.xml"), cache_, std::nullopt, "Quillon%2FTest"};
        request.deadlineSeconds = 60;
        request.loadDeadline = std::chrono::steady_clock::now() + c.left;
        QNDownload download(recorder_, std::move(request));
        download.start();
        RunToEnd();
        EXPECT_EQ(recorder_.result, QNDownload_DownloadFailed) << c.name;
        EXPECT_EQ(fileText(cache_ / "big.xml"), "<rdf>old</rdf>") << c.name;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(cache_))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"big.xml"}) << c.name;
        if (!c.asked) {
            EXPECT_EQ(server_.accessLog().size(), asked) << c.name;
        }
    }
}

// Feeds are bounded by what the feed library parses at most, and a load by a deadline.
TEST_F(QNDownloadTest, AFeedIsBoundedByTheParseLimitAndADeadline) {
    const QNDownloadRequest request;
    EXPECT_EQ(request.maximumBytes, Q7R3RSSLib::Q7R3XmlFile::kMaximumFileBytes);
    EXPECT_GT(request.deadlineSeconds, 0);
}

TEST_F(QNDownloadTest, CancelledDuringTheConnectTestEndsAtOnce) {
    auto download = Make(server_.url("/slow/big.xml"));
    download->start();
    // The connect thread cannot hand over before the loop runs: it is still running now.
    download->cancelDownload();
    EXPECT_EQ(recorder_.ends, 1);
    EXPECT_EQ(recorder_.result, QNDownload_Cancelled);
    download.reset();  // the thread outlives the download and finds it gone
    orvel::RunLoop::main().runUntil([] { return false; }, 200ms);
    EXPECT_EQ(recorder_.ends, 1);
    EXPECT_TRUE(recorder_.statuses.empty());
}

TEST_F(QNDownloadTest, CancelledLoadingStartsNothing) {
    QNSetCancelLoading(true);
    auto download = Make(server_.url("/feed.xml"));
    download->start();
    EXPECT_EQ(recorder_.ends, 1);
    EXPECT_EQ(recorder_.result, QNDownload_Cancelled);
    EXPECT_TRUE(server_.accessLog().empty());
}

// A server naming "../../x" creates and deletes nothing outside the cache folder.
TEST_F(QNDownloadTest, SuggestedNameStaysInsideTheCacheFolder) {
    std::ofstream(folder_.path() / "x") << "mine";
    // The shared temporary folder may hold an "x" of someone else's: only a change counts.
    const std::filesystem::path elsewhere = folder_.path().parent_path() / "x";
    const bool wasOutside = std::filesystem::exists(elsewhere);
    auto download = Make(server_.url("/disposition/feed.xml"));
    download->start();
    RunToEnd();
    EXPECT_EQ(fileText(folder_.path() / "x"), "mine");
    EXPECT_EQ(std::filesystem::exists(elsewhere), wasOutside);
    if (download->downloadedFilePath()) {
        EXPECT_EQ(download->downloadedFilePath()->parent_path(), cache_);
    }
    std::vector<std::filesystem::path> outside;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
        outside.push_back(entry.path());
    EXPECT_EQ(outside.size(), 2u);  // cache and x
}

}  // namespace
}  // namespace qn
