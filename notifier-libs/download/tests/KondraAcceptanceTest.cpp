// The module against real peers: nginx serving a folder, curl's copy as the reference.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "FileText.h"
#include "KondraTestSupport.h"
#include "NginxServer.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "TestProcess.h"
#include "WaitFor.h"
#include "orvel/plist.h"

using orvel::test::fileText;

namespace kondra::test {
namespace {

namespace fs = std::filesystem;
using Handle = std::unique_ptr<KondraInstance, decltype(&Kondra_ReleaseInstance)>;

constexpr const char* kUserAgent = "Quillon/2.0 (Orvel; test)";
// The served files are written during the test, so they are newer than this date and older than
// the next one. The first must bring the content, the second a 304.
constexpr const char* kOldDate = "Sat, 01 Jan 2011 00:00:00 GMT";
constexpr const char* kFutureDate = "Fri, 01 Jan 2100 00:00:00 GMT";

// The fixed seed gives the same bytes on each run. Random content makes a shifted, repeated or
// missing stretch show up when files are compared, which a repeating pattern could hide.
std::string RandomBytes(std::size_t size) {
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// Each test gets its own nginx, download folder and probe root, so files, log lines and resume
// records do not pass from one test to another. Connect and Download work in this process, while
// Probe starts a separate one for tests about cancelling, killing and resuming.
class KondraAcceptance : public ::testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a test asks for it.
    void SetUp() override { std::ofstream(m_nginx.html() / "data.bin", std::ios::binary) << m_source; }

    // The connect test's result, with the record it filled.
    int Connect(const std::string& url, _KDR_ConnectInfoStruct& result, const char* modifiedTime = nullptr) {
        auto info = MakeRecord(url, m_folder.path(), nullptr);
        info.userAgent = kUserAgent;
        info.modifiedTime = modifiedTime;
        // The instance stays in m_kondra after the return, so it still exists while the test reads
        // the record.
        m_kondra = Handle(Kondra_MakeInstance(&info), &Kondra_ReleaseInstance);
        return Kondra_ConnectToServer(m_kondra.get(), &result);
    }

    // Downloads in this process; the final callback.
    Callback Download(const std::string& url, int useResume = 1) {
        m_delegate = std::make_unique<RecordingDelegate>();
        auto info = MakeRecord(url, m_folder.path(), m_delegate->table(), -1, useResume);
        info.userAgent = kUserAgent;
        m_kondra = Handle(Kondra_MakeInstance(&info), &Kondra_ReleaseInstance);
        EXPECT_EQ(Kondra_StartDownload(m_kondra.get()), 0);
        // EXPECT is used because ASSERT cannot return from a function that has a result. If no end
        // arrives, the caller gets a Fail with error code 0, which matches neither a Finish nor a
        // specific error.
        EXPECT_TRUE(RunUntilEnded(*m_delegate));
        return m_delegate->ended() ? *m_delegate->final() : Callback{Callback::Fail, {}, 0, ""};
    }

    // Downloads in a process of its own (sharing the resume records of every such process here).
    std::unique_ptr<TestProcess> Probe(const std::string& url, std::uint64_t cancelAfter,
                                       const char* modifiedTime = nullptr) {
        // The last number is the byte count at which the probe cancels. Tests pass 0 when the
        // download should run to its end or be killed from outside.
        std::vector<std::string> argv{KONDRA_DOWNLOAD_PROBE, m_probeRoot.path().string(), url,
                                      m_folder.path().string(), std::to_string(cancelAfter)};
        if (modifiedTime) argv.push_back(modifiedTime);
        // NO_PROXY set to * makes curl go straight to the local server, even where the environment
        // names a proxy.
        return std::make_unique<TestProcess>(argv, std::map<std::string, std::string>{{"NO_PROXY", "*"}});
    }

    // The log line of the request for `uri` that carried a range, once nginx has written it.
    std::optional<std::string> RangeLine(const std::string& uri) {
        std::optional<std::string> found;
        // The log is read again until a line matches or the wait runs out, which leaves the result
        // empty. The bar after the URI keeps a longer path with the same beginning from matching.
        // With several matches the last one wins.
        waitFor([&] {
            for (const auto& line : m_nginx.accessLog())
                if (line.rfind(uri + "|", 0) == 0 && line.find("|bytes=") != std::string::npos) found = line;
            return found.has_value();
        });
        return found;
    }

    // 5000 bytes are positions 0 to 4999, which is why the range requests below end in -4999.
    const std::string m_source = RandomBytes(5000);
    NginxServer m_nginx;
    orvel::test::TempFolder m_folder{"kondra-accept"};
    orvel::test::TempFolder m_probeRoot{"kondra-probe-root"};
    std::unique_ptr<RecordingDelegate> m_delegate;
    // Declared last and so destroyed first: the instance is released while the delegate it calls
    // and the folder it writes to still exist.
    Handle m_kondra{nullptr, &Kondra_ReleaseInstance};
};

TEST_F(KondraAcceptance, TheFileEqualsTheServedOneAndCurlsCopy) {
    // 3145745 bytes is an odd number, so with a buffer of even size the last block is a partial
    // one.
    const std::string big = RandomBytes(3 * 1024 * 1024 + 17);
    std::ofstream(m_nginx.html() / "big.bin", std::ios::binary) << big;
    const auto final = Download(m_nginx.url("/big.bin"));
    ASSERT_EQ(final.kind, Callback::Finish) << final.errorCode;
    const std::string reference = (m_folder / "curl-copy.bin").string();
    // The quotes keep the shell from expanding the star. A result of 0 means that curl ran and
    // reported success, so its copy can serve as the reference.
    ASSERT_EQ(std::system(("curl -sS --noproxy '*' -o " + reference + " " + m_nginx.url("/big.bin")).c_str()),
              0);
    EXPECT_EQ(fileText(m_folder / "big.bin"), big);
    EXPECT_EQ(fileText(reference), fileText(m_folder / "big.bin"));
    // The module's request came before curl's, so it is the first line of the log.
    EXPECT_NE(m_nginx.accessLog().front().find(kUserAgent), std::string::npos);  // sent verbatim
}

// One thread's downloads keep their connection to a host from one to the next, also from one
// object to the next, as one curl process does.
TEST_F(KondraAcceptance, DownloadsOfOneThreadKeepTheirConnection) {
    const std::vector<std::string> names{"a.bin", "b.bin", "c.bin"};
    for (const std::string& name : names) {
        std::ofstream(m_nginx.html() / name, std::ios::binary) << m_source;
        // Each call makes a new instance and releases the previous one, so the connection has to
        // outlive a single instance. Resumption is off here.
        ASSERT_EQ(Download(m_nginx.url("/" + name), 0).kind, Callback::Finish) << name;
        EXPECT_EQ(fileText(m_folder / name), m_source);
    }
    std::vector<std::string> log;
    // nginx may write a line a little after the client has its data, so the test waits for the
    // three lines.
    ASSERT_TRUE(waitFor([&] { return (log = m_nginx.accessLog()).size() == names.size(); }));
    std::set<std::string> connections;
    // The last field of a log line identifies the connection. Three requests with one distinct
    // value there shared a single connection.
    for (const std::string& line : log) connections.insert(line.substr(line.rfind('|') + 1));
    EXPECT_EQ(connections.size(), 1u);
}

TEST_F(KondraAcceptance, ConnectTestAnswersAsTheServerDoes) {
    // The result does not simply follow the status: 304 and 500 count as success, 404 does not.
    // Eight redirects are followed and a ninth is not, so /hop/9 ends with the 302 received last.
    // The path / fails with status 0, so no server answer is recorded for it.
    struct Case {
        std::string path;
        const char* modifiedTime;
        int result;
        std::uint64_t status;
    } const cases[] = {
        {"/data.bin", nullptr, 0, 200},   {"/data.bin", kFutureDate, 0, 304},
        {"/data.bin", kOldDate, 0, 200},  {"/missing.bin", nullptr, -1, 404},
        {"/status/500", nullptr, 0, 500}, {"/hop/8", nullptr, 0, 200},
        {"/hop/9", nullptr, -1, 302},     {"/", nullptr, -1, 0},
    };
    for (const auto& c : cases) {
        // Zeroed for each case, so a status left from the case before cannot pass for this one's.
        _KDR_ConnectInfoStruct result{};
        EXPECT_EQ(Connect(m_nginx.url(c.path), result, c.modifiedTime), c.result) << c.path;
        EXPECT_EQ(result.httpStatus, c.status) << c.path;
    }
    _KDR_ConnectInfoStruct result{};
    // The record describes the end of the chain: URL, size and name belong to /hop/0, and "0" is
    // the last part of that path.
    ASSERT_EQ(Connect(m_nginx.url("/hop/3"), result), 0);
    EXPECT_EQ(std::string(result.targetRealURL), m_nginx.url("/hop/0"));
    EXPECT_EQ(result.downloadFileSize, m_source.size());
    EXPECT_STREQ(result.downloadFileName, "0");
    const auto log = m_nginx.accessLog();
    // Shows that the date really travelled to the server, since the log repeats it between two
    // bars.
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) {
                               return line.find(std::string("|") + kFutureDate + "|") != std::string::npos;
                           }),
              log.end());
}

TEST_F(KondraAcceptance, DownloadFailuresAndNames) {
    // One redirect more than the eight that still succeed below.
    EXPECT_EQ(Download(m_nginx.url("/hop/9")).errorCode, KDR_ERROR_HTTP_TOO_MANY_REDIRECTS);
    EXPECT_EQ(Download(m_nginx.url("/")).errorCode, KDR_ERROR_UNSUPPORTED_URL);
    EXPECT_EQ(Download(m_nginx.url("/hop/8")).kind, Callback::Finish);
    EXPECT_EQ(fileText(m_folder / "0"), m_source);
    // The shared temporary folder may hold an "x" of someone else's: only a change counts.
    const bool wasOutside = fs::exists(m_folder.path().parent_path() / "x");
    // The URL ends in data.bin but the file is saved as x, so the name comes from the response.
    // The folder above is checked because a name with a parent step in it would land there.
    EXPECT_EQ(Download(m_nginx.url("/disposition/data.bin")).kind, Callback::Finish);
    EXPECT_EQ(fileText(m_folder / "x"), m_source);
    EXPECT_EQ(fs::exists(m_folder.path().parent_path() / "x"), wasOutside);
}

TEST(KondraTls, ASelfSignedCertificateIsRefused) {
    NginxServer server(true);
    std::ofstream(server.html() / "data.bin") << "secret";
    orvel::test::TempFolder folder{"kondra-tls"};
    RecordingDelegate delegate;
    const auto info = MakeRecord(server.url("/data.bin"), folder.path(), delegate.table());
    // Declared after the delegate, so the instance is released before the delegate it reports to.
    Handle kondra(Kondra_MakeInstance(&info), &Kondra_ReleaseInstance);
    _KDR_ConnectInfoStruct result{};
    EXPECT_EQ(Kondra_ConnectToServer(kondra.get(), &result), -1);
    // Starting succeeds even though the certificate is bad. The refusal arrives later, as the
    // error code of the final callback, while the connect test above just returns -1.
    ASSERT_EQ(Kondra_StartDownload(kondra.get()), 0);
    ASSERT_TRUE(RunUntilEnded(delegate));
    EXPECT_EQ(delegate.final()->errorCode, KDR_ERROR_SERVER_CERTIFICATE_UNTRUSTED);
    // The refused transfer may not leave a partial file behind either.
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// A rate-limited transfer cancelled part-way, then started again in a second process.
TEST_F(KondraAcceptance, ResumesInALaterProcessFromThePartialLength) {
    // Both locations get the same range request. With 206 the rest is added to the partial file.
    // With 200 the whole body comes again and has to replace it, as adding it would give a file
    // longer than 5000 bytes.
    struct Case {
        const char* location;
        int rangeStatus;  // what nginx answers the range request with
    } const cases[] = {{"/slow/", 206}, {"/slow-noranges/", 200}};
    for (const auto& c : cases) {
        const std::string url = m_nginx.url(std::string(c.location) + "data.bin");
        // The probe cancels after 1000 bytes and exits with 1. A finished download exits with 0.
        auto first = Probe(url, 1000);
        EXPECT_EQ(first->wait(), 1) << c.location;
        // The size is measured because data arrives in blocks and the cancel may take effect past
        // 1000. The next request must start exactly here: with 1200 bytes on disk it asks for
        // bytes=1200-4999.
        const auto partial = fs::file_size(m_folder / "_tmpdata.bin");
        ASSERT_GT(partial, 0u);
        ASSERT_LT(partial, m_source.size());

        // A new process has nothing in memory from the first one, so what it knows comes from the
        // partial file and the resume record on disk.
        auto second = Probe(url, 0);
        EXPECT_EQ(second->wait(), 0) << c.location;
        EXPECT_EQ(fileText(m_folder / "data.bin"), m_source) << c.location;
        EXPECT_FALSE(fs::exists(m_folder / "_tmpdata.bin"));
        const auto line = RangeLine(std::string(c.location) + "data.bin");
        ASSERT_TRUE(line) << c.location;
        EXPECT_NE(
            line->find("|" + std::to_string(c.rangeStatus) + "|bytes=" + std::to_string(partial) + "-4999|"),
            std::string::npos)
            << *line;
        // The next case saves under the same name in the same folder and must not meet this file.
        fs::remove(m_folder / "data.bin");
    }
}

// The served file changes between the two processes: the rest is asked for only of the version
// the partial file holds (If-Range), so nginx sends the new one whole, which replaces the partial
// file. A record of an earlier build, without a validator, starts afresh at once.
TEST_F(KondraAcceptance, AChangedFileIsFetchedWholeNeverMixed) {
    // The two rounds use different file names, which keeps their log lines and partial files
    // apart.
    for (const bool earlierRecord : {false, true}) {
        const std::string file = earlierRecord ? "earlier.bin" : "tagged.bin";
        const std::string uri = "/slow/" + file;
        const fs::path served = m_nginx.html() / file;
        std::ofstream(served, std::ios::binary) << m_source;
        EXPECT_EQ(Probe(m_nginx.url(uri), 1000)->wait(), 1) << file;
        const auto partial = fs::file_size(m_folder / ("_tmp" + file));
        ASSERT_GT(partial, 0u) << file;
        ASSERT_LT(partial, m_source.size()) << file;
        if (earlierRecord) {
            // The settings file is searched for by name, so the test does not depend on the folder
            // in which it lies below the probe root.
            fs::path stored;
            for (const auto& entry : fs::recursive_directory_iterator(m_probeRoot.path()))
                if (entry.path().filename() == "KondraDownloadProbe.plist") stored = entry.path();
            ASSERT_FALSE(stored.empty());
            const auto defaults = orvel::readPlistFile(stored);
            ASSERT_TRUE(defaults && defaults.value->asDictionary());
            auto top = *defaults.value->asDictionary();
            auto records = *top.at("VXURLDownloadResumeData").asArray();
            // The first round's download finished and must have taken its record with it, so the
            // one left belongs to earlier.bin.
            ASSERT_EQ(records.size(), 1u);
            auto record = *records[0].asDictionary();
            // erase returns how many entries it removed. The sum of 2 proves that both validators
            // were stored, without which taking them out would test nothing.
            EXPECT_EQ(record.erase("__ETag") + record.erase("__LastModified"), 2u);
            // The dictionary and the array are copies, so the change has to be put back level by
            // level before the file is written.
            records[0] = orvel::Value(record);
            top.insert_or_assign("VXURLDownloadResumeData", orvel::Value(records));
            ASSERT_TRUE(orvel::writePlistFile(stored, orvel::Value(top)));
        }

        // Another version: other bytes, another time (nginx's ETag is made of time and size).
        const std::string changed(m_source.rbegin(), m_source.rend());
        // The reversed bytes have the same length, so the size cannot give the change away.
        std::ofstream(served, std::ios::binary) << changed;
        // HTTP dates count whole seconds, and both versions could be written within the same one.
        // The added hour makes them differ for certain.
        fs::last_write_time(served, fs::last_write_time(served) + std::chrono::hours(1));
        EXPECT_EQ(Probe(m_nginx.url(uri), 0)->wait(), 0) << file;
        EXPECT_TRUE(fileText(m_folder / file) == changed) << file;  // 5000 random bytes
        EXPECT_FALSE(fs::exists(m_folder / ("_tmp" + file))) << file;
        std::vector<std::string> lines;
        // The list is emptied on each try, otherwise lines would be counted again. Two are
        // expected: the cancelled request and the one after the change.
        ASSERT_TRUE(waitFor([&] {
            lines.clear();
            for (const auto& line : m_nginx.accessLog())
                if (line.rfind(uri + "|", 0) == 0) lines.push_back(line);
            return lines.size() == 2;
        })) << file;
        // A 200 in answer to a range request means that the validator no longer matched and the
        // whole file was sent. Without validators no range may be asked for, so the count is 0.
        const std::string asked = "|200|bytes=" + std::to_string(partial) + "-4999|";
        const auto withRange = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(asked) != std::string::npos;
        });
        EXPECT_EQ(withRange, earlierRecord ? 0 : 1) << lines[0] << "\n" << lines[1];
    }
}

// A process killed part-way leaves its partial file and resume record; the next one resumes.
TEST_F(KondraAcceptance, ADownloadKilledPartWayResumesInTheNextProcess) {
    auto first = Probe(m_nginx.url("/slow/data.bin"), 0);
    bool partway = false;
    // The loop also ends when the probe's output ends, so the flag tells a download caught
    // part-way from one that stopped by itself. The number starts at position 9, after "progress "
    // with its space.
    while (const auto line = first->readLine()) {
        if (line->rfind("progress ", 0) == 0 && std::stoull(line->substr(9)) > 0) {
            partway = true;
            break;
        }
    }
    ASSERT_TRUE(partway);
    // SIGKILL cannot be caught, so the probe gets no chance to save anything on the way out. The
    // resume record must already be on disk by now.
    first->kill(SIGKILL);
    // Once the process has ended, the partial file no longer grows and its size can be compared
    // with the range asked for later.
    first->wait();
    const auto partial = fs::file_size(m_folder / "_tmpdata.bin");
    ASSERT_GT(partial, 0u);
    ASSERT_LT(partial, m_source.size());

    EXPECT_EQ(Probe(m_nginx.url("/slow/data.bin"), 0)->wait(), 0);
    EXPECT_EQ(fileText(m_folder / "data.bin"), m_source);
    const auto line = RangeLine("/slow/data.bin");
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("|206|bytes=" + std::to_string(partial) + "-4999|"), std::string::npos) << *line;
}

TEST_F(KondraAcceptance, WithoutResumptionACancelledPartialFileIsGone) {
    m_delegate = std::make_unique<RecordingDelegate>();
    const auto info = MakeRecord(m_nginx.url("/slow/data.bin"), m_folder.path(), m_delegate->table(), -1, 0);
    m_kondra = Handle(Kondra_MakeInstance(&info), &Kondra_ReleaseInstance);
    // The cancel is called from inside the progress callback, on the handle that the callback
    // receives. The slow location leaves most of the 5000 bytes still to come when 1000 have
    // arrived.
    m_delegate->onProgress = [](KDR_Handle handle, const _KDR_ConnectInfoStruct& progress) {
        if (progress.downloadedSize >= 1000) Kondra_CancelDownload(handle);
    };
    ASSERT_EQ(Kondra_StartDownload(m_kondra.get()), 0);
    ASSERT_TRUE(RunUntilEnded(*m_delegate));
    EXPECT_EQ(m_delegate->final()->kind, Callback::Cancel);
    // Neither the partial file nor a finished one may remain.
    EXPECT_TRUE(fs::is_empty(m_folder.path()));
}

TEST_F(KondraAcceptance, AKilledDownloadLeavesTheExistingFile) {
    m_folder.file("data.bin", "the version before");
    // The old date makes the server send the content, since the served file is newer. A 304 would
    // leave the existing file alone without testing anything.
    auto probe = Probe(m_nginx.url("/slow/data.bin"), 0, kOldDate);
    bool partway = false;
    while (const auto line = probe->readLine()) {
        if (line->rfind("progress ", 0) == 0 && std::stoull(line->substr(9)) > 0) {
            partway = true;
            break;
        }
    }
    ASSERT_TRUE(partway);
    probe->kill(SIGKILL);
    probe->wait();
    // The new bytes are gathered under the temporary name, so a kill part-way cannot damage the
    // file already there.
    EXPECT_EQ(fileText(m_folder / "data.bin"), "the version before");

    // A complete newer body replaces it.
    EXPECT_EQ(Probe(m_nginx.url("/data.bin"), 0, kOldDate)->wait(), 0);
    EXPECT_EQ(fileText(m_folder / "data.bin"), m_source);
}

// The connect test blocks in the poll while the server takes its time.
TEST(KondraBlocking, AWaitingConnectTestUsesNextToNoProcessorTime) {
    // The connect test blocks this thread for the whole delay, so the server has to answer from
    // another one.
    TestHttpServer server([](const TestRequest&) {
        TestResponse response = Respond(200, {}, "late");
        response.delayBeforeAnswer = std::chrono::seconds(10);
        return response;
    });
    orvel::test::TempFolder folder{"kondra-blocking"};
    const auto info = MakeRecord(server.url("/late.txt"), folder.path(), nullptr);
    Handle kondra(Kondra_MakeInstance(&info), &Kondra_ReleaseInstance);
    // The clock used counts the processor time of the calling thread alone, so the server's work
    // in the same process is left out.
    timespec before{}, after{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    const auto start = std::chrono::steady_clock::now();
    _KDR_ConnectInfoStruct result{};
    EXPECT_EQ(Kondra_ConnectToServer(kondra.get(), &result), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    // The nanosecond part may be negative: from 1.9 s to 2.1 s the sum is 1 - 0.8 = 0.2.
    const double cpu = double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
    // Proves that the call really waited. Without this, a call that returned at once would also
    // pass the check on processor time.
    EXPECT_GE(waited, std::chrono::seconds(9));
    EXPECT_LT(cpu, 0.5) << "seconds of processor time while waiting";
}

}  // namespace
}  // namespace kondra::test
