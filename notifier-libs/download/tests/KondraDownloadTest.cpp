/*
 * Runs whole downloads against a local HTTP server and checks the callbacks, the files left in the
 * folder and the stored resume records. A test starts a download, turns the run loop until the
 * final callback arrives, then looks at the recorded calls and the disk. The resume tests do this
 * twice on one URL: the first answer is cut after 1000 bytes, and the second request shows what
 * becomes of the partial file. Tests that share a folder between cases depend on what the earlier
 * case left there, so their clean-up and the order of their rows matter.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "FileText.h"
#include "Kondra.h"
#include "KondraTestSupport.h"
#include "MountedImage.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "orvel/standard_user_defaults.h"

using orvel::test::fileText;

namespace kondra::test {
namespace {

namespace fs = std::filesystem;
using Handle = std::unique_ptr<KondraInstance, decltype(&Kondra_ReleaseInstance)>;

// Owns the instance and releases it with the scope. Releasing a running download makes a cancel
// callback, so the delegate has to outlive the handle.
Handle Make(const _KDR_ConnectInfoStruct& info) {
    return Handle(Kondra_MakeInstance(&info), &Kondra_ReleaseInstance);
}

// Makes text in which misplaced bytes show. The step of 7 runs through the alphabet every 26
// bytes, and the extra i / 251 shifts that cycle by one letter per 251 bytes: byte 251 is 'q'
// (1758 % 26 = 16) where the plain cycle would give 'p'. A shorter pattern is a prefix of a longer
// one.
std::string Pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

// The resume records the library keeps, as stored in this process's shared user defaults.
std::size_t StoredRecords() {
    // A missing key and a value that is not an array both count as no records.
    orvel::UserDefaults* defaults = orvel::standardUserDefaults();
    defaults->synchronize();
    const auto list = defaults->value("VXURLDownloadResumeData");
    return list && list->asArray() ? list->asArray()->size() : 0;
}

class KondraDownload : public ::testing::Test {
protected:
    // Starts a download of `url` and runs the loop until its final callback.
    void Download(const std::string& url, int useResume = 1, const char* modifiedTime = nullptr,
                  int timeout = -1) {
        // The previous instance is released only when m_kondra is assigned below, after its
        // delegate has gone. Its download must therefore have ended by now, or the cancel callback
        // made on release would reach a destroyed delegate.
        m_delegate = std::make_unique<RecordingDelegate>();
        auto info = MakeRecord(url, m_folder.path(), m_delegate->table(), timeout, useResume);
        info.modifiedTime = modifiedTime;
        m_kondra = Make(info);
        ASSERT_TRUE(m_kondra);
        ASSERT_EQ(Kondra_StartDownload(m_kondra.get()), 0);
        ASSERT_TRUE(RunUntilEnded(*m_delegate));
    }
    // Valid only once the current delegate has its final callback, because the pointer is
    // dereferenced unchecked.
    const Callback& Final() const { return *m_delegate->final(); }

    // Members are destroyed in reverse order: first the instance, then the delegate its callbacks
    // write to, and last the folder that holds its files. Keep this order.
    orvel::test::TempFolder m_folder{"kondra-download"};
    std::unique_ptr<RecordingDelegate> m_delegate;
    Handle m_kondra{nullptr, &Kondra_ReleaseInstance};
};

TEST_F(KondraDownload, WritesATemporaryFileAndMovesItToTheSuggestedName) {
    const std::string body = Pattern(300000);
    TestHttpServer server([&](const TestRequest&) { return Respond(200, {}, body); });
    Download(server.url("/files/feed.xml"));
    ASSERT_EQ(Final().kind, Callback::Finish);
    EXPECT_EQ(fileText(m_folder / "feed.xml"), body);
    EXPECT_FALSE(fs::exists(m_folder / "_tmpfeed.xml"));
    EXPECT_EQ(Final().info.downloadedSize, body.size());
    EXPECT_EQ(Final().info.downloadFileSize, body.size());
    EXPECT_EQ(Final().info.downloadStatus, KDR_STATUS_IDLE);
    EXPECT_EQ(Final().info.httpStatus, 200u);
    EXPECT_EQ(Final().fileName, "feed.xml");
    EXPECT_EQ(Final().info.reserved, 0);
    EXPECT_EQ(Final().info.useResume, 1);
    EXPECT_GE(m_delegate->count(Callback::Progress), 2u);  // the response, then each block
    // The finished file has mode 0644, readable by others and writable by its owner alone. The
    // mask drops bits outside the nine permission bits before comparing.
    EXPECT_EQ(
        fs::status(m_folder / "feed.xml").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(StoredRecords(), 0u);  // the finished file's record is gone
}

TEST_F(KondraDownload, ProgressComesAfterTheGranularityOfBytes) {
    const std::string body = Pattern(1000000);
    TestHttpServer server([&](const TestRequest&) { return Respond(200, {}, body); });
    m_delegate = std::make_unique<RecordingDelegate>();
    m_kondra = Make(MakeRecord(server.url("/big.bin"), m_folder.path(), m_delegate->table()));
    // The granularity is set between making the instance and starting it, so it covers the
    // transfer from the first byte.
    ASSERT_EQ(Kondra_SetDownloadDataSize(m_kondra.get(), 65536), 0);
    ASSERT_EQ(Kondra_StartDownload(m_kondra.get()), 0);
    ASSERT_TRUE(RunUntilEnded(*m_delegate));
    ASSERT_EQ(Final().kind, Callback::Finish);
    std::uint64_t last = 0;
    // The check covers the last progress call too. A million bytes hold fifteen steps of 65536
    // (983040) and a shorter rest, and a callback for that rest alone would fail here; it is
    // reported by the finish callback instead.
    for (const auto& call : m_delegate->calls()) {
        if (call.kind != Callback::Progress || call.info.downloadedSize == 0) continue;  // the response's
        EXPECT_GE(call.info.downloadedSize - last, 65536u);
        last = call.info.downloadedSize;
    }
    EXPECT_GT(last, 0u);
}

TEST_F(KondraDownload, ServerChosenNamesStayInTheFolder) {
    TestHttpServer server([](const TestRequest&) {
        // The name climbs two folders up. Only its last component, "x", may be used, and it takes
        // precedence over a name from the URL.
        return Respond(200, {{"Content-Disposition", "attachment; filename=\"../../x\""}}, "payload");
    });
    Download(server.url("/get?id=1"));
    ASSERT_EQ(Final().kind, Callback::Finish);
    EXPECT_EQ(fileText(m_folder / "x"), "payload");
    EXPECT_EQ(fs::directory_iterator(m_folder.path())->path().filename(), "x");
}

TEST_F(KondraDownload, FailuresReportTheirCodeOnceAndLeaveNoFile) {
    TestHttpServer server([](const TestRequest& request) {
        if (request.target == "/dir/") return Respond(200, {}, "listing");
        if (request.target == "/to-file") return Respond(302, {{"Location", "file:///etc/passwd"}}, "");
        if (request.target == "/to-ftp") return Respond(302, {{"Location", "ftp://127.0.0.1/x"}}, "");
        if (request.target == "/short.bin") {
            // The answer announces 5000 bytes and delivers 1000, so the early end of the
            // connection can be told from a complete body.
            TestResponse response = Respond(200, {}, Pattern(5000));
            response.bodyBytes = 1000;  // then the line drops
            return response;
        }
        if (request.target == "/stall") {
            TestResponse response;
            response.neverAnswer = true;
            return response;
        }
        if (request.target.rfind("/hop/", 0) == 0) {
            const int n = std::stoi(request.target.substr(5));
            if (n > 0) return Respond(302, {{"Location", "/hop/" + std::to_string(n - 1)}}, "");
            return Respond(200, {}, "end");
        }
        return Respond(404, {}, "none");
    });
    // "/dir/" fails although the server answers 200, because its URL gives no file name. The two
    // redirects fail because they leave HTTP. "/hop/9" needs nine redirects, one more than the
    // eight that "/hop/8" uses successfully below.
    struct Case {
        std::string target;
        int code;
    } const cases[] = {
        {"/dir/", KDR_ERROR_UNSUPPORTED_URL},   {"/to-file", KDR_ERROR_UNSUPPORTED_URL},
        {"/to-ftp", KDR_ERROR_UNSUPPORTED_URL}, {"/short.bin", KDR_ERROR_NETWORK_CONNECTION_LOST},
        {"/stall", KDR_ERROR_TIMED_OUT},        {"/hop/9", KDR_ERROR_HTTP_TOO_MANY_REDIRECTS},
    };
    for (const auto& c : cases) {
        // The one-second time-out is there for "/stall"; the other cases end before it matters.
        Download(server.url(c.target), 0, nullptr, 1);
        EXPECT_EQ(m_delegate->count(Callback::Fail), 1u) << c.target;
        EXPECT_EQ(m_delegate->count(Callback::Finish), 0u) << c.target;
        EXPECT_EQ(Final().errorCode, c.code) << c.target;
        EXPECT_EQ(Final().info.downloadStatus, KDR_STATUS_IDLE) << c.target;
        EXPECT_TRUE(fs::is_empty(m_folder.path())) << c.target;  // resumption off: no partial file stays
    }
    Download(server.url("/hop/8"));
    EXPECT_EQ(Final().kind, Callback::Finish);
    // The file is named after the last URL in the chain, "/hop/0", and not after the one
    // requested.
    EXPECT_EQ(fileText(m_folder / "0"), "end");
}

TEST_F(KondraDownload, UnknownLengthStillCompletes) {
    TestHttpServer server([](const TestRequest& request) {
        // A length that does not parse as a whole, or is negative, is treated as if none had been
        // sent. The body then ends where the connection closes, and that counts as completion, not
        // as a lost connection.
        if (request.target == "/bad-length")
            return Respond(200, {{"Content-Length", "12abc"}}, "twelve bytes", false);
        if (request.target == "/minus-one")
            return Respond(200, {{"Content-Length", "-1"}}, "length minus one", false);
        return Respond(200, {}, "closed at the end", false);
    });
    for (const char* target : {"/bad-length", "/minus-one", "/no-length.txt"}) {
        Download(server.url(target));
        ASSERT_EQ(Final().kind, Callback::Finish) << target << " " << Final().errorCode;
        EXPECT_EQ(Final().info.downloadFileSize, KDR_UNKNOWN_LENGTH) << target;
    }
    EXPECT_EQ(fileText(m_folder / "no-length.txt"), "closed at the end");
    EXPECT_EQ(fileText(m_folder / "minus-one"), "length minus one");
}

// The time-out is the longest silence allowed: a body that comes slower than a byte a second, but
// never pauses that long, arrives whole; a silence that long ends the download.
TEST_F(KondraDownload, TheTimeOutIsTheLongestSilence) {
    TestHttpServer server([](const TestRequest& request) {
        // The four bytes are sent one at a time, 1.3 seconds apart, so the transfer takes at least
        // 3 × 1.3 = 3.9 seconds. That is longer than the two-second time-out used for it, while no
        // single pause reaches it; a limit on the total time would fail this test.
        TestResponse response = Respond(200, {}, "drip");
        response.bodyBytes = 1;
        if (request.target == "/drip.txt")
            response.dripEvery = std::chrono::milliseconds(1300);
        else
            response.closeAfterBodyBytes = false;  // the rest never comes
        return response;
    });
    Download(server.url("/drip.txt"), 0, nullptr, 2);
    ASSERT_EQ(Final().kind, Callback::Finish) << Final().errorCode;
    EXPECT_EQ(fileText(m_folder / "drip.txt"), "drip");
    Download(server.url("/silent.txt"), 0, nullptr, 1);
    EXPECT_EQ(Final().errorCode, KDR_ERROR_TIMED_OUT);
    // The server was told to hold this connection open, so the test has to end it.
    server.dropConnection();
}

// A body beyond the caller's limit is refused, announced or not, and a transfer still running at
// the deadline ends; neither leaves a partial file or a record to resume, even with resumption on.
TEST_F(KondraDownload, LimitsRefuseTheRestAndLeaveNoPartialFile) {
    // 1 << 20 is 1048576 bytes, sixteen times the limit of 65536 used below.
    const std::string body = Pattern(1 << 20);
    TestHttpServer server([&](const TestRequest& request) {
        if (request.target == "/announced.bin") return Respond(200, {}, body);
        if (request.target == "/small.bin") return Respond(200, {}, body.substr(0, 1000));
        // Without an announced length the excess can be noticed only by counting the bytes as they
        // arrive, which is the "/endless.bin" case.
        TestResponse response = Respond(200, {}, body, false);
        if (request.target == "/held.bin") {
            response.bodyBytes = 1000;
            response.closeAfterBodyBytes = false;  // the rest never comes
        }
        return response;
    });
    // A limit of 0 means none, both for the bytes and for the deadline. "/small.bin" has exactly
    // its 1000 permitted bytes, so the maximum itself is still allowed. It has to stay the last
    // row: its finished file remains in the folder, which the failing rows expect to find empty.
    struct Case {
        std::string target;
        std::uint64_t maximumBytes;
        std::int32_t deadlineSeconds;
        int code;
    } const cases[] = {
        {"/announced.bin", 64 * 1024, 0, KDR_ERROR_DATA_LENGTH_EXCEEDS_MAXIMUM},
        {"/endless.bin", 64 * 1024, 0, KDR_ERROR_DATA_LENGTH_EXCEEDS_MAXIMUM},
        {"/held.bin", 0, 1, KDR_ERROR_TIMED_OUT},
        {"/small.bin", 1000, 60, 0},
    };
    for (const auto& c : cases) {
        m_delegate = std::make_unique<RecordingDelegate>();
        m_kondra = Make(MakeRecord(server.url(c.target), m_folder.path(), m_delegate->table(), -1, 1));
        ASSERT_TRUE(m_kondra);
        EXPECT_EQ(Kondra_SetLimits(m_kondra.get(), c.maximumBytes, c.deadlineSeconds), 0);
        ASSERT_EQ(Kondra_StartDownload(m_kondra.get()), 0);
        ASSERT_TRUE(RunUntilEnded(*m_delegate));
        if (c.code == 0) {
            EXPECT_EQ(Final().kind, Callback::Finish);
            EXPECT_EQ(fileText(m_folder / "small.bin"), body.substr(0, 1000));
            continue;
        }
        EXPECT_EQ(Final().kind, Callback::Fail) << c.target;
        EXPECT_EQ(Final().errorCode, c.code) << c.target;
        EXPECT_TRUE(fs::is_empty(m_folder.path())) << c.target;
        EXPECT_EQ(StoredRecords(), 0u) << c.target;
        server.dropConnection();
    }
    // A negative deadline is refused, and so is a null handle.
    EXPECT_EQ(Kondra_SetLimits(m_kondra.get(), 1, -1), -1);
    EXPECT_EQ(Kondra_SetLimits(nullptr, 1, 1), -1);
}

// An interrupted transfer, then a second start that continues it as the server answers.
class KondraResume : public KondraDownload {
protected:
    // With the first answer cut after 1000 bytes, 4000 are left for the second request.
    const std::string m_body = Pattern(5000);
    // The version the first answer names: only a file with a validator is resumed.
    const std::vector<std::pair<std::string, std::string>> m_version{{"ETag", "\"v1\""}};
};

TEST_F(KondraResume, ContinuesAnInterruptedTransferWhereItStopped) {
    int requests = 0;
    TestHttpServer server([&](const TestRequest& request) {
        if (++requests == 1) {
            // The first answer announces the whole body and names its version, then breaks off.
            // That leaves what a resumption needs: a partial file, its full length and a
            // validator.
            TestResponse response = Respond(200, m_version, m_body);
            response.bodyBytes = 1000;
            return response;
        }
        return ServeWithRanges(request, m_body, m_version);
    });
    Download(server.url("/files/data.bin"));
    ASSERT_EQ(Final().errorCode, KDR_ERROR_NETWORK_CONNECTION_LOST);
    EXPECT_EQ(fs::file_size(m_folder / "_tmpdata.bin"), 1000u);
    EXPECT_EQ(StoredRecords(), 1u);

    Download(server.url("/files/data.bin"));
    ASSERT_EQ(Final().kind, Callback::Finish) << Final().errorCode;
    // Both ends of a byte range are inclusive, so 1000-4999 asks for the missing 4000 bytes.
    // If-Range makes the server send the whole file instead if the tag no longer matches.
    EXPECT_EQ(server.requests().back().header("Range"), "bytes=1000-4999");
    EXPECT_EQ(server.requests().back().header("If-Range"), "\"v1\"");
    EXPECT_EQ(fileText(m_folder / "data.bin"), m_body);
    EXPECT_EQ(Final().info.downloadFileSize, 5000u);
    EXPECT_EQ(m_delegate->calls().front().info.downloadedSize, 1000u);  // counted from the partial length
    EXPECT_EQ(StoredRecords(), 0u);
}

TEST_F(KondraResume, AnswersToTheRangeRequestDecideWhatHappensToThePartialFile) {
    // `answer` gets the second request and the whole body. The partial file is gone in every row:
    // either it is completed or replaced and then moved to its final name, or the answer does not
    // fit and it is discarded together with its record. The 206 that starts at byte 0 is such a
    // misfit, because appending it at 1000 would repeat the beginning.
    struct Case {
        const char* name;
        std::function<TestResponse(const TestRequest&, const std::string&)> answer;
        bool finished;
        bool partialStays;
    } const cases[] = {
        {"206 from the partial length",
         [this](const TestRequest& r, const std::string& b) { return ServeWithRanges(r, b, m_version); },
         true, false},
        {"200 with the whole resource",
         [](const TestRequest&, const std::string& b) { return Respond(200, {}, b); }, true, false},
        {"206 from elsewhere",
         [](const TestRequest&, const std::string& b) {
             return Respond(206, {{"Content-Range", "bytes 0-4999/5000"}}, b);
         },
         false, false},
        {"416", [](const TestRequest&, const std::string&) { return Respond(416, {}, ""); }, false, false},
    };
    for (const auto& c : cases) {
        // Declared before the server, whose handler refers to it, so it outlives the server. The
        // exchange returns true for the first request only.
        bool first = true;
        TestHttpServer server([&](const TestRequest& request) {
            if (std::exchange(first, false)) {
                TestResponse response = Respond(200, m_version, m_body);
                response.bodyBytes = 1000;
                return response;
            }
            return c.answer(request, m_body);
        });
        Download(server.url("/data.bin"));
        ASSERT_EQ(Final().kind, Callback::Fail) << c.name;
        Download(server.url("/data.bin"));
        EXPECT_EQ(Final().kind == Callback::Finish, c.finished) << c.name << " " << Final().errorCode;
        if (c.finished) {
            EXPECT_EQ(fileText(m_folder / "data.bin"), m_body) << c.name;
        }
        EXPECT_EQ(fs::exists(m_folder / "_tmpdata.bin"), c.partialStays) << c.name;
        EXPECT_EQ(StoredRecords(), 0u) << c.name;
        // A finished file left here would stand in the way of the next case, since an existing
        // file is kept when no modified time is given. Removing a file that is absent is not an
        // error.
        fs::remove(m_folder / "data.bin");
    }
}

// The rest of a partial file comes only from the version it began, as long as announced:
// whatever else the server answers, the file is never made of two versions.
TEST_F(KondraResume, ARestOfAnotherVersionOrLengthIsNeverAppended) {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // The reversed body has the same 5000 bytes in length, so a mixture of both versions could not
    // be noticed by its size.
    const std::string changed(m_body.rbegin(), m_body.rend());
    // The first 5000 bytes equal m_body, so only the total length, 6000 against 5000, gives this
    // version away.
    const std::string longer = Pattern(6000);
    const Headers tagged{{"ETag", "\"v1\""}}, dated{{"Last-Modified", "Sat, 01 Jan 2011 00:00:00 GMT"}};
    const Headers newTag{{"ETag", "\"v2\""}}, newDate{{"Last-Modified", "Sun, 02 Jan 2011 00:00:00 GMT"}};
    // A server whose file changed to `now`, honouring If-Range against `current` (or not at all).
    const auto changedTo = [](const std::string& now, const Headers& current, bool honoursIfRange) {
        // The values are captured by copy because the returned handler outlives the references
        // passed in.
        return [now, current, honoursIfRange](const TestRequest& request) {
            const auto ifRange = request.header("If-Range");
            // front() needs a non-empty list. The rows that pass no headers also pass false for
            // honoursIfRange, and that is tested first, so front() is not reached for them.
            if (honoursIfRange && ifRange && *ifRange != current.front().second)
                return Respond(200, current, now);
            TestResponse response = ServeWithRanges(request, now);
            response.headers.insert(response.headers.end(), current.begin(), current.end());
            return response;
        };
    };
    // The rows show three outcomes. An answer of 200 replaces the partial file. A 206 with another
    // tag, another total or the wrong amount of data fails and discards everything. A 206 that
    // fits but repeats no validator proves nothing about its version, so the partial file is given
    // up and the whole file is requested anew.
    struct Case {
        const char* name;
        Headers first;  // the validator of the version the partial file holds
        std::function<TestResponse(const TestRequest&)> answer;
        std::optional<std::string> finishedWith;  // else a failure without any file
        // The If-Range expected in the second request. When it is absent, no Range is expected
        // either, and the file is fetched from its beginning.
        std::optional<std::string> ifRange;
        bool fetchedWhole = false;  // after the rest, in a request of its own
    } const cases[] = {
        {"changed, tagged", tagged, changedTo(changed, newTag, true), changed, "\"v1\""},
        {"changed, dated", dated, changedTo(changed, newDate, true), changed, dated.front().second},
        {"changed, If-Range ignored", tagged, changedTo(changed, newTag, false), std::nullopt, "\"v1\""},
        {"longer, If-Range ignored", tagged, changedTo(longer, {{"X-Version", "2"}}, false), std::nullopt,
         "\"v1\""},
        {"a rest that stops short", tagged,
         [&](const TestRequest&) {
             // The tag and total match, but the range ends at 2999 where 4999 was requested, which
             // would leave 2000 bytes missing.
             return Respond(206, {{"ETag", "\"v1\""}, {"Content-Range", "bytes 1000-2999/5000"}},
                            m_body.substr(1000, 2000));
         },
         std::nullopt, "\"v1\""},
        {"a body shorter than its range", tagged,
         [&](const TestRequest&) {
             // The range promises 4000 bytes and the body holds 3000.
             return Respond(206, {{"ETag", "\"v1\""}, {"Content-Range", "bytes 1000-4999/5000"}},
                            m_body.substr(1000, 3000));
         },
         std::nullopt, "\"v1\""},
        {"a rest without length running past the end", tagged,
         [&](const TestRequest&) {
             // The whole 5000 bytes come where 4000 belong. With no length announced this shows
             // only while reading, when the file would grow past its 5000 bytes.
             return Respond(206, {{"ETag", "\"v1\""}, {"Content-Range", "bytes 1000-4999/5000"}}, m_body,
                            false);
         },
         std::nullopt, "\"v1\""},
        {"no validator: fetched whole", {}, changedTo(changed, newTag, false), changed, std::nullopt},
        {"a rest that repeats no tag", tagged, changedTo(changed, {}, false), changed, "\"v1\"", true},
        {"a rest that repeats no date", dated, changedTo(changed, {}, false), changed, dated.front().second,
         true},
    };
    for (const auto& c : cases) {
        bool first = true;
        TestHttpServer server([&](const TestRequest& request) {
            if (std::exchange(first, false)) {
                TestResponse response = Respond(200, c.first, m_body);
                response.bodyBytes = 1000;
                return response;
            }
            return c.answer(request);
        });
        Download(server.url("/data.bin"));
        ASSERT_EQ(Final().errorCode, KDR_ERROR_NETWORK_CONNECTION_LOST) << c.name;
        Download(server.url("/data.bin"));
        const auto requests = server.requests();
        // The interrupted request, the one for the rest and, where the rest could not be used, a
        // third for the whole file, which must not carry a Range.
        EXPECT_EQ(requests.size(), c.fetchedWhole ? 3u : 2u) << c.name;
        EXPECT_EQ(requests[1].header("If-Range"), c.ifRange) << c.name;
        EXPECT_EQ(requests[1].header("Range").has_value(), c.ifRange.has_value()) << c.name;
        EXPECT_FALSE(requests.back().header("Range") && c.fetchedWhole) << c.name;
        if (c.finishedWith) {
            EXPECT_EQ(Final().kind, Callback::Finish) << c.name << " " << Final().errorCode;
            EXPECT_TRUE(fileText(m_folder / "data.bin") == *c.finishedWith) << c.name;  // 5000 bytes
        } else {
            // An answer that does not fit has a code of its own, so it can be told from a
            // connection that merely broke and left something to continue.
            EXPECT_EQ(Final().errorCode, KDR_ERROR_BAD_SERVER_RESPONSE) << c.name;
            EXPECT_FALSE(fs::exists(m_folder / "data.bin")) << c.name;
        }
        EXPECT_FALSE(fs::exists(m_folder / "_tmpdata.bin")) << c.name;
        EXPECT_EQ(StoredRecords(), 0u) << c.name;
        fs::remove(m_folder / "data.bin");
    }
}

// A deadline takes the partial file it cut, also the one a resumed request was continuing,
// whether the server had answered yet or not.
TEST_F(KondraResume, ADeadlineTakesThePartialFileItWasContinuing) {
    struct Case {
        const char* name;
        bool answers;
    } const cases[] = {{"no answer yet", false}, {"held after 206", true}};
    for (const auto& c : cases) {
        bool first = true;
        TestHttpServer server([&](const TestRequest& request) {
            TestResponse response = Respond(200, m_version, m_body);
            if (std::exchange(first, false)) {
                response.bodyBytes = 1000;
                return response;
            }
            // The deadline has to work without a response as well as in the middle of a body. In
            // the other case 500 of the remaining 4000 bytes arrive and then nothing more.
            if (!c.answers) {
                response.neverAnswer = true;
                return response;
            }
            response = ServeWithRanges(request, m_body, m_version);
            response.bodyBytes = 500;
            response.closeAfterBodyBytes = false;
            return response;
        });
        Download(server.url("/data.bin"));
        ASSERT_EQ(Final().errorCode, KDR_ERROR_NETWORK_CONNECTION_LOST) << c.name;
        // Without a partial file here the second run would be a fresh download, and the checks
        // below would pass without testing a continuation.
        ASSERT_TRUE(fs::exists(m_folder / "_tmpdata.bin")) << c.name;

        m_delegate = std::make_unique<RecordingDelegate>();
        m_kondra = Make(MakeRecord(server.url("/data.bin"), m_folder.path(), m_delegate->table()));
        // No limit on the bytes and one second for the whole transfer.
        ASSERT_EQ(Kondra_SetLimits(m_kondra.get(), 0, 1), 0);
        ASSERT_EQ(Kondra_StartDownload(m_kondra.get()), 0);
        ASSERT_TRUE(RunUntilEnded(*m_delegate));
        EXPECT_EQ(server.requests().back().header("Range"), "bytes=1000-4999") << c.name;
        EXPECT_EQ(Final().errorCode, KDR_ERROR_TIMED_OUT) << c.name;
        EXPECT_TRUE(fs::is_empty(m_folder.path())) << c.name;
        EXPECT_EQ(StoredRecords(), 0u) << c.name;
        server.dropConnection();
    }
}

TEST_F(KondraResume, CancelKeepsThePartialFileOnlyWithResumption) {
    TestHttpServer server([&](const TestRequest&) {
        TestResponse response = Respond(200, {}, m_body);
        response.bodyBytes = 1000;
        response.closeAfterBodyBytes = false;  // the rest never comes
        return response;
    });
    // Both passes use the same URL and folder, so the pass without resumption starts with the
    // partial file that the first one kept. It has to be gone at the end, which makes the order 1,
    // 0 the stricter one.
    for (const int useResume : {1, 0}) {
        m_delegate = std::make_unique<RecordingDelegate>();
        m_kondra =
            Make(MakeRecord(server.url("/data.bin"), m_folder.path(), m_delegate->table(), -1, useResume));
        // -2 stands for "not called yet", as the cancel function returns 0 or -1. It also keeps a
        // later progress callback from cancelling a second time.
        int cancelled = -2;
        m_delegate->onProgress = [&](KDR_Handle handle, const _KDR_ConnectInfoStruct& info) {
            // The cancel comes from inside a callback, while the library is still handling the
            // data it reports.
            if (info.downloadedSize >= 1000 && cancelled == -2) cancelled = Kondra_CancelDownload(handle);
        };
        ASSERT_EQ(Kondra_StartDownload(m_kondra.get()), 0);
        ASSERT_TRUE(RunUntilEnded(*m_delegate));
        EXPECT_EQ(cancelled, 0);
        EXPECT_EQ(Final().kind, Callback::Cancel);
        EXPECT_EQ(Final().info.downloadStatus, KDR_STATUS_CANCELLED);
        EXPECT_EQ(fs::exists(m_folder / "_tmpdata.bin"), useResume == 1) << useResume;
        EXPECT_EQ(Kondra_CancelDownload(m_kondra.get()), -1);  // nothing runs any more
        server.dropConnection();
    }
}

// A resume record serves only a download that may be resumed: with resumption off none is kept,
// not even while the partial file exists.
TEST_F(KondraResume, ARecordIsKeptOnlyWithResumption) {
    TestHttpServer server([&](const TestRequest&) {
        TestResponse response = Respond(200, m_version, m_body);
        response.bodyBytes = 1000;
        response.closeAfterBodyBytes = false;  // the rest never comes
        return response;
    });
    for (const int useResume : {1, 0}) {
        const std::size_t before = StoredRecords();  // earlier cases' records stay
        m_delegate = std::make_unique<RecordingDelegate>();
        // The two passes use different names, data1.bin and data0.bin, so the record kept by the
        // first cannot be taken for one of the second.
        m_kondra = Make(MakeRecord(server.url("/data" + std::to_string(useResume) + ".bin"), m_folder.path(),
                                   m_delegate->table(), -1, useResume));
        // Filled at the first callback that reports 1000 bytes, when the partial file exists and
        // the transfer is still open. Being optional, it also shows whether that moment came at
        // all.
        std::optional<std::size_t> recordsWhileRunning;
        m_delegate->onProgress = [&](KDR_Handle handle, const _KDR_ConnectInfoStruct& info) {
            if (info.downloadedSize < 1000 || recordsWhileRunning) return;
            recordsWhileRunning = StoredRecords();
            // The server holds the rest back, so this cancel is what ends the run.
            Kondra_CancelDownload(handle);
        };
        ASSERT_EQ(Kondra_StartDownload(m_kondra.get()), 0);
        ASSERT_TRUE(RunUntilEnded(*m_delegate));
        ASSERT_TRUE(recordsWhileRunning) << useResume;
        EXPECT_EQ(*recordsWhileRunning - before, useResume == 1 ? 1u : 0u) << useResume;
        server.dropConnection();
    }
}

int g_recordLookups = 0;

// Stands in for the shared records and counts how often they are asked for. The object is static,
// so its records last from one case to the next; only the counter is reset.
VXURLDownloadResumeDataManager& CountedRecords() {
    ++g_recordLookups;
    static VXURLDownloadResumeDataManager records(nullptr);  // in memory only
    return records;
}

// The shared records live in the user defaults, whose first look-up reads the password database
// and a property list: a download without resumption, finished or failed, never asks for them.
TEST_F(KondraResume, OnlyADownloadThatMayResumeLooksUpTheRecords) {
    TestHttpServer server([&](const TestRequest& request) {
        TestResponse response = Respond(200, m_version, m_body);
        if (request.target == "/cut.bin") response.bodyBytes = 1000;
        return response;
    });
    struct Case {
        int useResume;
        const char* target;
        Callback::Kind end;
    } const cases[] = {
        {0, "/whole.bin", Callback::Finish},
        {0, "/cut.bin", Callback::Fail},
        {1, "/whole.bin", Callback::Finish},
        {1, "/cut.bin", Callback::Fail},
    };
    for (const Case& c : cases) {
        // A file left by an earlier case has the same name as one downloaded later, so the folder
        // is emptied to make every case a fresh download.
        for (const auto& entry : fs::directory_iterator(m_folder.path())) fs::remove(entry.path());
        g_recordLookups = 0;
        m_delegate = std::make_unique<RecordingDelegate>();
        // Uses the class directly, because this is where the source of the records can be passed
        // in.
        const auto kondra = Kondra::Make(
            MakeRecord(server.url(c.target), m_folder.path(), m_delegate->table(), -1, c.useResume),
            &CountedRecords);
        ASSERT_TRUE(kondra);
        ASSERT_TRUE(kondra->GoDownload());
        ASSERT_TRUE(RunUntilEnded(*m_delegate));
        EXPECT_EQ(Final().kind, c.end) << c.target << " " << c.useResume;
        // Checked in both directions: with resumption the records must be looked up at least once,
        // otherwise the zero in the other cases would prove nothing.
        EXPECT_EQ(g_recordLookups > 0, c.useResume == 1) << c.target << " " << c.useResume;
        server.dropConnection();
    }
}

TEST_F(KondraResume, ReleasingARunningDownloadCancelsItFirst) {
    TestHttpServer server([&](const TestRequest&) {
        TestResponse response = Respond(200, {}, m_body);
        response.bodyBytes = 1000;
        response.closeAfterBodyBytes = false;
        return response;
    });
    m_delegate = std::make_unique<RecordingDelegate>();
    const auto info = MakeRecord(server.url("/data.bin"), m_folder.path(), m_delegate->table());
    // A plain handle, because the test itself releases it at a chosen moment; an owning one would
    // release it again.
    KDR_Handle handle = Kondra_MakeInstance(&info);
    ASSERT_EQ(Kondra_StartDownload(handle), 0);
    // The first progress call reports the response and the second the first data, so the download
    // is certainly running when it is released.
    ASSERT_TRUE(orvel::RunLoop::current().runUntil([&] { return m_delegate->count(Callback::Progress) >= 2; },
                                                   std::chrono::seconds(20)));
    Kondra_ReleaseInstance(handle);
    // The cancel callback is made before the release returns, as the loop has not turned since.
    EXPECT_EQ(m_delegate->calls().back().kind, Callback::Cancel);
    // Lets the loop carry out whatever is still queued, which must not touch the released
    // instance.
    orvel::RunLoop::current().runUntilIdle();
    server.dropConnection();
}

// Without resumption nothing would continue a partial file, so none has a name while it is written:
// the folder shows only what was there until the whole file appears under its final name. A file
// that replaces an older one is written under its temporary name and moved over it.
TEST_F(KondraDownload, WithoutResumptionAHalfWrittenFileHasNoName) {
    // 25 bytes in pieces of four make seven pieces, which leaves several moments at which the file
    // is half written.
    const std::string body = "the new version, dripping";
    TestHttpServer server([&](const TestRequest&) {
        TestResponse response = Respond(200, {}, body);
        response.bodyBytes = 4;
        response.dripEvery = std::chrono::milliseconds(5);
        return response;
    });
    struct Case {
        const char* name;
        const char* modifiedTime;  // with an older file in place: the newer version replaces it
        std::set<std::string> namesWhileWritten;
    } const cases[] = {
        {"a fresh file", nullptr, {}},
        {"a newer version", "Sat, 01 Jan 2011 00:00:00 GMT", {"feed.xml", "_tmpfeed.xml"}},
    };
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(m_folder.path())) fs::remove(entry.path());
        if (c.modifiedTime) m_folder.file("feed.xml", "the old version");
        m_delegate = std::make_unique<RecordingDelegate>();
        std::set<std::string> seen;
        bool oldStood = true;
        m_delegate->onProgress = [&](KDR_Handle, const _KDR_ConnectInfoStruct& info) {
            // The response's own callback comes before any data, and at full length the file may
            // be about to take its name. Only the callbacks in between show a half-written file.
            if (info.downloadedSize == 0 || info.downloadedSize == body.size()) return;
            for (const auto& entry : fs::directory_iterator(m_folder.path()))
                seen.insert(entry.path().filename().string());
            // Once false it stays false, so a single moment without the old file is enough to
            // fail.
            if (c.modifiedTime) oldStood = oldStood && fileText(m_folder / "feed.xml") == "the old version";
        };
        auto info = MakeRecord(server.url("/feed.xml"), m_folder.path(), m_delegate->table(), -1, 0);
        info.modifiedTime = c.modifiedTime;
        m_kondra = Make(info);
        ASSERT_EQ(Kondra_StartDownload(m_kondra.get()), 0) << c.name;
        ASSERT_TRUE(RunUntilEnded(*m_delegate)) << c.name;
        ASSERT_EQ(Final().kind, Callback::Finish) << c.name;
        // With too few callbacks the folder would hardly have been looked at, and the empty set
        // expected for a fresh file would match by default.
        EXPECT_GT(m_delegate->count(Callback::Progress), 3u) << c.name;
        EXPECT_EQ(seen, c.namesWhileWritten) << c.name;
        EXPECT_TRUE(oldStood) << c.name;
        EXPECT_EQ(fileText(m_folder / "feed.xml"), body) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.path()), fs::directory_iterator()), 1)
            << c.name;
    }
}

// An existing final file stands unless a newer version (asked with a modified time) arrives whole.
TEST_F(KondraDownload, AnExistingFileIsReplacedOnlyByACompleteNewerOne) {
    // The handler reads this through a reference, so changing it between downloads changes the
    // server's next answer.
    bool cut = false;
    TestHttpServer server([&](const TestRequest&) {
        TestResponse response = Respond(200, {}, "the new version");
        if (cut) response.bodyBytes = 4;
        return response;
    });
    m_folder.file("feed.xml", "the old version");
    Download(server.url("/feed.xml"));
    // The download ends with a finish although the file on disk is still the old one: without a
    // modified time, an existing file is kept.
    EXPECT_EQ(Final().kind, Callback::Finish);
    EXPECT_EQ(fileText(m_folder / "feed.xml"), "the old version");

    cut = true;
    // Four of the fifteen bytes arrive. The answer has no validator, so the next download fetches
    // the file whole instead of continuing this one.
    Download(server.url("/feed.xml"), 1, "Sat, 01 Jan 2011 00:00:00 GMT");
    EXPECT_EQ(Final().kind, Callback::Fail);
    EXPECT_EQ(fileText(m_folder / "feed.xml"), "the old version");

    cut = false;
    Download(server.url("/feed.xml"), 1, "Sat, 01 Jan 2011 00:00:00 GMT");
    EXPECT_EQ(Final().kind, Callback::Finish);
    EXPECT_EQ(fileText(m_folder / "feed.xml"), "the new version");
    EXPECT_EQ(server.requests().back().header("If-Modified-Since"), "Sat, 01 Jan 2011 00:00:00 GMT");
}

// A download folder may lie on a card's FAT or exFAT, which know neither a rename that never
// replaces nor a hard link: the file takes its name there all the same, and nothing else stays.
class KondraDownloadOn : public orvel::test::OnEachDisk {};

TEST_P(KondraDownloadOn, TheFileTakesItsNameOnEveryFileSystem) {
    const fs::path& folder = Folder();
    const std::string body = Pattern(100000);
    TestHttpServer server([&](const TestRequest&) { return Respond(200, {}, body); });
    struct Case {
        const char* name;
        int useResume;             // without resumption the file is written unnamed where it can be
        const char* modifiedTime;  // with an older file in place: the newer version replaces it
        bool claimLeft = false;    // the empty claim of the name and the whole temporary beside it
    } const cases[] = {
        {"a fresh file", 1, nullptr},
        {"a fresh file written unnamed", 0, nullptr},
        {"a newer version", 1, "Sat, 01 Jan 2011 00:00:00 GMT"},
        {"after a kill between the claim and the rename over it", 1, nullptr, true},
    };
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        if (c.modifiedTime) std::ofstream(folder / "feed.xml") << "the old version";
        // Recreates what a killed run leaves behind. No modified time is given, and yet the empty
        // feed.xml must be replaced: an empty claim does not count as an existing file that
        // stands. Both streams are closed at the end of their statements, so the files are
        // complete before the download starts.
        if (c.claimLeft) {
            std::ofstream(folder / "feed.xml").close();
            std::ofstream(folder / "_tmpfeed.xml") << body;
        }
        // Declared before the handle, so that it is destroyed after it.
        RecordingDelegate delegate;
        auto info = MakeRecord(server.url("/feed.xml"), folder, delegate.table(), -1, c.useResume);
        info.modifiedTime = c.modifiedTime;
        const Handle kondra = Make(info);
        ASSERT_EQ(Kondra_StartDownload(kondra.get()), 0) << c.name;
        ASSERT_TRUE(RunUntilEnded(delegate)) << c.name;
        EXPECT_EQ(delegate.final()->kind, Callback::Finish)
            << c.name << ": code " << delegate.final()->errorCode;
        EXPECT_TRUE(fileText(folder / "feed.xml") == body) << c.name;
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        // Comparing the whole set also catches a temporary file left beside the finished one.
        EXPECT_EQ(names, std::set<std::string>{"feed.xml"}) << c.name;
    }
}

// A TEST_P body runs only through an instantiation. This one repeats it for the entries of
// kEachDisk and takes the test names from diskName.
INSTANTIATE_TEST_SUITE_P(Disks, KondraDownloadOn, orvel::test::kEachDisk, orvel::test::diskName);

}  // namespace
}  // namespace kondra::test
