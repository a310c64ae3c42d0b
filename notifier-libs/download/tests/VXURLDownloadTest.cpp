/*
 * Runs real downloads against a local server and checks where the bytes land, which delegate calls
 * arrive and what is logged. Placer is the delegate: it answers the question about the destination
 * and records the outcome. The fixture's Run() drives one download on the current thread's run
 * loop until Placer has heard of a finish or a failure. The tests then compare Placer's fields
 * with the files on disk.
 */
#include "VXURLDownload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "FileText.h"
#include "Kondra/Kondra.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "orvel/log.h"
#include "orvel/paths.h"

using orvel::test::fileText;

namespace kondra {
namespace {

namespace fs = std::filesystem;
using test::Respond;
using test::TestHttpServer;
using test::TestRequest;

// Places the file where the test says, and keeps what it heard.
class Placer : public VXURLDownloadDelegate {
public:
    // Left empty, the delegate sets no destination and the download has to choose one itself.
    std::optional<std::string> destination;
    bool allowOverwrite = false;
    std::string created;
    std::optional<int> failure;
    bool finished = false;
    bool resumed = false;

    // Either outcome ends the run; a test that expects a failure must not sit out the time limit.
    bool done() const { return finished || failure; }

private:
    void URLDownloadDecideDestination(VXURLDownload& download, const std::string&) override {
        if (destination) download.SetDestination(*destination, allowOverwrite);
    }
    void URLDownloadWillResumeWithResponse(VXURLDownload&, const HttpResponse&, std::uint64_t) override {
        resumed = true;
    }
    void URLDownloadDidCreateDestination(VXURLDownload&, const std::string& path) override { created = path; }
    void URLDownloadDidFinish(VXURLDownload&) override { finished = true; }
    void URLDownloadDidFailWithError(VXURLDownload&, int code) override { failure = code; }
};

class VXURLDownloadTest : public ::testing::Test {
protected:
    // The download lives only within this call, so the placer passed in must outlive it. A failed
    // ASSERT here leaves Run() alone and the calling test carries on, which is why the tests check
    // the outcome themselves.
    void Run(Placer& placer, const std::string& target, bool resumeMode = false) {
        orvel::RunLoop& loop = orvel::RunLoop::current();
        HttpRequest request;
        request.url = m_server.url(target);
        VXURLDownload download(loop, request, &placer);
        download.SetResumeMode(resumeMode);
        // The partial file must be known before the request starts, and overwriting is allowed
        // because that file already exists.
        if (resumeMode) download.SetDestination(placer.destination, true);
        ASSERT_TRUE(loop.runUntil([&] { return placer.done(); }, std::chrono::seconds(20)));
    }

    orvel::test::TempFolder m_folder{"kondra-vxdownload"};
    TestHttpServer m_server{[](const TestRequest& request) {
        // This answer is fixed and does not look at the Range header: it is bytes 3 to 5 of 6, so
        // it fits only after a partial file of exactly 3 bytes.
        if (request.target == "/rest") return Respond(206, {{"Content-Range", "bytes 3-5/6"}}, "def");
        return Respond(200, {}, "body");
    }};
};

TEST_F(VXURLDownloadTest, AnExistingFileGetsTheNextFreeNumberedName) {
    // The number goes before the extension and counts up from 1 to the first free name. README has
    // no extension and the leading dot of .profile does not start one, so both get the number at
    // the end.
    struct Case {
        std::vector<std::string> existing;
        std::string destination, created;
    } const cases[] = {
        {{}, "report.xml", "report.xml"},
        {{"report.xml"}, "report.xml", "report-1.xml"},
        {{"report.xml", "report-1.xml"}, "report.xml", "report-2.xml"},
        {{"README"}, "README", "README-1"},
        {{".profile"}, ".profile", ".profile-1"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, since files left by an earlier one would shift the numbers.
        orvel::test::TempFolder folder{"kondra-names"};
        for (const auto& name : c.existing) folder.file(name, "old");
        Placer placer;
        placer.destination = (folder / c.destination).string();
        Run(placer, "/file");
        EXPECT_TRUE(placer.finished) << c.destination;
        EXPECT_EQ(placer.created, (folder / c.created).string());
        EXPECT_EQ(fileText(folder / c.created), "body");
        for (const auto& name : c.existing) EXPECT_EQ(fileText(folder / name), "old");
    }
}

TEST_F(VXURLDownloadTest, AllThousandNamesTakenFailsTheFirstBlock) {
    m_folder.file("report.xml", "old");
    // Together with report.xml itself this takes the plain name and the numbers 1 to 1000. The
    // search has to give up there and not go on to report-1001.xml.
    for (int n = 1; n <= 1000; ++n) m_folder.file("report-" + std::to_string(n) + ".xml");
    Placer placer;
    placer.destination = (m_folder / "report.xml").string();
    Run(placer, "/file");
    EXPECT_EQ(placer.failure, KDR_ERROR_CANNOT_CREATE_FILE);
    EXPECT_FALSE(placer.finished);
}

TEST_F(VXURLDownloadTest, OverwritingReplacesAFileButNeverAFolder) {
    m_folder.file("f.txt", "old");
    m_folder.folder("d");
    Placer file;
    file.destination = (m_folder / "f.txt").string();
    file.allowOverwrite = true;
    Run(file, "/file");
    EXPECT_TRUE(file.finished);
    EXPECT_EQ(fileText(m_folder / "f.txt"), "body");

    // The same permission to overwrite does not extend to a folder: the download fails and the
    // folder stays in place.
    Placer folder;
    folder.destination = (m_folder / "d").string();
    folder.allowOverwrite = true;
    Run(folder, "/file");
    EXPECT_EQ(folder.failure, KDR_ERROR_CANNOT_CREATE_FILE);
    EXPECT_TRUE(fs::is_directory(m_folder / "d"));
}

TEST_F(VXURLDownloadTest, ALinkAtTheDestinationIsNotFollowed) {
    // The 3 bytes match the start of the served range, so a wrong length cannot be what makes the
    // download fail; only the link is left as the cause.
    const fs::path outside = m_folder.file("outside.txt", "abc");  // as long as the part asked after
    m_folder.folder("in");
    fs::create_symlink(outside, m_folder / "in" / "part.bin");
    Placer placer;
    placer.destination = (m_folder / "in" / "part.bin").string();
    Run(placer, "/rest", true);
    EXPECT_EQ(placer.failure, KDR_ERROR_CANNOT_OPEN_FILE);
    EXPECT_EQ(fileText(outside), "abc");
}

TEST_F(VXURLDownloadTest, ResumeModeAppendsAfterTheExistingEnd) {
    m_folder.file("part.bin", "abc");
    Placer placer;
    placer.destination = (m_folder / "part.bin").string();
    Run(placer, "/rest", true);
    EXPECT_TRUE(placer.finished);
    EXPECT_TRUE(placer.resumed);
    EXPECT_EQ(fileText(m_folder / "part.bin"), "abcdef");
    // Appending to an existing file is not a creation, so the delegate hears of the resume but
    // gets no created path.
    EXPECT_TRUE(placer.created.empty());
}

TEST_F(VXURLDownloadTest, WithoutADestinationTheUsersTemporaryFolderServes) {
    Placer placer;
    Run(placer, "/fallback.txt");
    EXPECT_TRUE(placer.finished);
    const auto folders = orvel::paths::userFolders(::geteuid());
    ASSERT_TRUE(folders);
    // The file name comes from the last part of the URL.
    EXPECT_EQ(placer.created, (folders->temporary / "fallback.txt").string());
    EXPECT_EQ(fileText(placer.created), "body");
    // This file lies outside the fixture's folder, so the test has to remove it itself.
    fs::remove(placer.created);
}

// Each request and response is described in the debug log, the way the module describes them.
TEST_F(VXURLDownloadTest, RequestsAndResponsesAreDescribedInTheDebugLog) {
    std::vector<std::string> debugLines;
    // The sink holds a reference to the local vector, so it must be replaced before the test
    // returns; a later log line would otherwise write to a dead object.
    orvel::setLogSink([&](orvel::LogLevel level, std::string_view text) {
        if (level == orvel::LogLevel::Debug) debugLines.emplace_back(text);
    });
    Placer placer;
    placer.destination = (m_folder / "described.txt").string();
    Run(placer, "/described.txt");
    orvel::setLogSink([](orvel::LogLevel, std::string_view) {});
    EXPECT_TRUE(placer.finished);
    // Exactly one line for the request and one for the response, in that order.
    ASSERT_EQ(debugLines.size(), 2u);
    EXPECT_NE(debugLines[0].find("[NSURLRequest]"), std::string::npos);
    EXPECT_NE(debugLines[0].find("    URL = " + m_server.url("/described.txt") + ".\n"), std::string::npos);
    EXPECT_NE(debugLines[1].find("[NSHTTPURLResponse]"), std::string::npos);
    EXPECT_NE(debugLines[1].find("    Status Code = 200.\n"), std::string::npos);
}

}  // namespace
}  // namespace kondra
