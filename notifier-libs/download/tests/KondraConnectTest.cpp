/*
 * Checks the part of the library that asks a server about a URL without starting a download, using
 * a local HTTP server whose answers the tests choose. A typical test fills an info record, makes
 * an instance from it, runs the connection test and reads the status, size, name and final URL
 * from a second record. The fixture supplies the save folder and a recording delegate, which also
 * lets the tests show that this path makes no callbacks. A server has to exist before the record
 * is filled, because its port is part of the URL.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "KondraTestSupport.h"
#include "TempFolder.h"
#include "TestHttpServer.h"

namespace kondra::test {
namespace {

using Handle = std::unique_ptr<KondraInstance, decltype(&Kondra_ReleaseInstance)>;

// The deleter ties the release to the scope. A refused record gives a null handle, which callers
// may compare with nullptr, since unique_ptr does not run its deleter on null.
Handle Make(const _KDR_ConnectInfoStruct& info) {
    return Handle(Kondra_MakeInstance(&info), &Kondra_ReleaseInstance);
}

// Serves /hop/N as a redirect to /hop/N-1 and /hop/0 as the file.
TestResponse Redirects(const TestRequest& request) {
    // A search with start position 0 can match only at the front, so this is a prefix test. For
    // "/hop/8" the text after five characters is "8", and the answer points to "/hop/7".
    if (request.target.rfind("/hop/", 0) == 0) {
        const int n = std::stoi(request.target.substr(5));
        if (n > 0) return Respond(302, {{"Location", "/hop/" + std::to_string(n - 1)}}, "moved");
        return Respond(200, {}, "end of the chain");
    }
    // These four bytes are the size expected for "/missing" below.
    return Respond(404, {}, "none");
}

class KondraConnect : public ::testing::Test {
protected:
    orvel::test::TempFolder m_folder{"kondra-connect"};
    RecordingDelegate m_delegate;
};

TEST_F(KondraConnect, MakeInstanceTakesOnlyHttpAndHttps) {
    struct Case {
        const char* url;
        bool made;
    } const cases[] = {
        {"http://127.0.0.1/x", true},  {"https://127.0.0.1/x", true}, {"ftp://127.0.0.1/x", false},
        {"HTTP://127.0.0.1/x", false}, {"file:///etc/passwd", false}, {"not a url", false},
    };
    for (const auto& c : cases) {
        const auto info = MakeRecord(c.url, m_folder.path(), m_delegate.table());
        EXPECT_EQ(Make(info) != nullptr, c.made) << c.url;
    }
    // A zeroed record has no URL and is refused just as a null record is.
    _KDR_ConnectInfoStruct none{};
    EXPECT_EQ(Kondra_MakeInstance(&none), nullptr);
    EXPECT_EQ(Kondra_MakeInstance(nullptr), nullptr);
}

TEST_F(KondraConnect, LearnsStatusNameLengthAndFinalUrlWithoutTheBody) {
    const std::string body(100000, 'b');
    TestHttpServer server([&](const TestRequest& request) {
        // The Location is a bare path, so the library has to resolve it against the server that
        // sent it. The name and real URL expected below come from this second address, not from
        // "/start".
        if (request.target == "/start") return Respond(301, {{"Location", "/files/feed.xml"}}, "");
        return Respond(200, {}, body);
    });
    auto info = MakeRecord(server.url("/start"), m_folder.path(), m_delegate.table());
    info.userAgent = "Quillon/2.0 (test)";
    info.modifiedTime = "Sat, 01 Jan 2011 00:00:00 GMT";
    const auto kondra = Make(info);
    ASSERT_TRUE(kondra);
    _KDR_ConnectInfoStruct result{};
    ASSERT_EQ(Kondra_ConnectToServer(kondra.get(), &result), 0);
    EXPECT_EQ(result.httpStatus, 200u);
    EXPECT_EQ(result.downloadFileSize, body.size());
    EXPECT_STREQ(result.downloadFileName, "feed.xml");
    EXPECT_EQ(std::string(result.targetRealURL), server.url("/files/feed.xml"));
    // One request for the redirect and one for its target. Both must carry the caller's headers,
    // so following a redirect may not drop them.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("User-Agent"), "Quillon/2.0 (test)");
        EXPECT_EQ(request.header("If-Modified-Since"), "Sat, 01 Jan 2011 00:00:00 GMT");
    }
    EXPECT_TRUE(m_delegate.calls().empty());  // the test makes no callbacks
}

TEST_F(KondraConnect, JudgesOnly404AndUnusableAnswers) {
    TestHttpServer server([](const TestRequest& request) {
        if (request.target == "/304") return Respond(304, {}, "", false);
        if (request.target == "/500") return Respond(500, {}, "oops");
        if (request.target == "/dir/") return Respond(200, {}, "listing");
        if (request.target == "/to-file") return Respond(302, {{"Location", "file:///etc/passwd"}}, "");
        if (request.target == "/to-nothing") return Respond(302, {{"Location", "http://exa mple/"}}, "");
        if (request.target == "/bad-length")
            return Respond(200, {{"Content-Length", "12abc"}}, "twelve bytes", false);
        return Redirects(request);
    });
    // `result` is the return value, and the other two are what the record holds afterwards. A 500
    // still counts as a reached server and returns 0, while 404 returns -1 but keeps its status
    // and size. "/dir/" answers 200 yet leaves zeros, as its URL ends without a file name.
    // "/hop/9" uses up eight redirects on reaching "/hop/1", whose 302 is then the status
    // reported.
    struct Case {
        std::string target;
        int result;
        std::uint64_t status;
        std::uint64_t size;
    } const cases[] = {
        {"/304", 0, 304, KDR_UNKNOWN_LENGTH},
        {"/500", 0, 500, 4},
        {"/missing", -1, 404, 4},
        {"/dir/", -1, 0, 0},
        {"/hop/8", 0, 200, 16},
        {"/hop/9", -1, 302, 0},
        {"/to-file", -1, 0, 0},  // no request follows an unusable Location
        {"/to-nothing", -1, 0, 0},
        {"/bad-length", 0, 200, KDR_UNKNOWN_LENGTH},
    };
    for (const auto& c : cases) {
        auto info = MakeRecord(server.url(c.target), m_folder.path(), m_delegate.table());
        info.modifiedTime = "Sat, 01 Jan 2011 00:00:00 GMT";
        const auto kondra = Make(info);
        _KDR_ConnectInfoStruct result{};
        EXPECT_EQ(Kondra_ConnectToServer(kondra.get(), &result), c.result) << c.target;
        EXPECT_EQ(result.httpStatus, c.status) << c.target;
        EXPECT_EQ(result.downloadFileSize, c.size) << c.target;
        // A second test on the same object has its own eight redirects.
        EXPECT_EQ(Kondra_ConnectToServer(kondra.get(), &result), c.result) << c.target << " again";
    }
}

TEST_F(KondraConnect, FailsAtOnceWithoutAServerAndAfterTheIdleLimitWithASilentOne) {
    std::uint16_t closedPort;
    {
        // The server lives only long enough to be given a port. Once it is gone nothing listens
        // there, so the connection fails without waiting.
        TestHttpServer gone([](const TestRequest&) { return TestResponse{}; });
        closedPort = gone.port();
    }
    auto info = MakeRecord("http://127.0.0.1:" + std::to_string(closedPort) + "/x", m_folder.path(), nullptr);
    _KDR_ConnectInfoStruct result{};
    // The temporary handle lives until the end of the full expression, so the instance is still
    // valid during the call.
    EXPECT_EQ(Kondra_ConnectToServer(Make(info).get(), &result), -1);

    TestHttpServer silent([](const TestRequest&) {
        TestResponse response;
        response.neverAnswer = true;
        return response;
    });
    // The last argument sets the idle limit to one second.
    info = MakeRecord(silent.url("/stall"), m_folder.path(), nullptr, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Kondra_ConnectToServer(Make(info).get(), &result), -1);
    // Only a lower bound is checked, with 100 ms of slack: it shows that the failure came from
    // waiting, and a slow machine cannot break it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(KondraConnect, SmallMembersAnswerAsDocumented) {
    const auto kondra = Make(MakeRecord("http://127.0.0.1/x", m_folder.path(), m_delegate.table()));
    // A negative granularity is refused. Cancelling returns -1 here because no download is
    // running, and it makes no callback either.
    EXPECT_EQ(Kondra_SetDownloadDataSize(kondra.get(), -1), -1);
    EXPECT_EQ(Kondra_SetDownloadDataSize(kondra.get(), 65536), 0);
    EXPECT_EQ(Kondra_CancelDownload(kondra.get()), -1);
    EXPECT_TRUE(m_delegate.calls().empty());
    EXPECT_EQ(Kondra_ConnectToServer(nullptr, nullptr), -1);
    EXPECT_EQ(Kondra_StartDownload(nullptr), -1);
    Kondra_ReleaseInstance(nullptr);
}

}  // namespace
}  // namespace kondra::test
