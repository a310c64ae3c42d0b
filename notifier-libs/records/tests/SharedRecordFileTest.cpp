// Installers and users' programs share the record file: no update is lost, no reader sees a
// torn file, and a writer that dies in its save leaves the previous file.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "CQNARecLib2.h"
#include "RecordFixture.h"
#include "WaitFor.h"
#include "orvel/log.h"

namespace qnarec_test {
namespace {

using QNARecLib2::CQNARec2;
using QNARecLib2::CQNARec2Array;
using QNARecLib2::CQNARecLib2;

#if defined(__SANITIZE_ADDRESS__)
#define RECORDS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RECORDS_SANITIZED 1
#endif
#endif

constexpr int kWriters = 8;
// Every write reads and rewrites the whole growing file; the sanitizers' build, many times
// slower, shows the same race with fewer products.
#ifdef RECORDS_SANITIZED
constexpr int kProductsEach = 50;
#else
constexpr int kProductsEach = 200;
#endif
constexpr uid_t kNobody = 65534;

class SharedRecordFile : public RecordFixture {
protected:
    // A child that runs `work` as `uid` (when the test runs as root) and exits with its result.
    template <typename Work>
    pid_t Child(bool asOrdinaryUser, Work work) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (asOrdinaryUser && ::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(3);
            ::_exit(work() ? 0 : 1);
        }
        return pid;
    }
    static int ExitCode(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Writers each add their products while a reader re-reads until it sees all of them.
    void WriteFromManyProcesses(bool asOrdinaryUser) {
        ::chmod(root_.path().c_str(), 0755);
        for (auto folder = RecordFile().parent_path(); folder != root_.path();
             folder = folder.parent_path()) {
            ::chmod(folder.c_str(), asOrdinaryUser && ::geteuid() != 0 ? 0555 : 0755);
        }
        if (asOrdinaryUser) {
            // As the set-up leaves them: both files there and writable by everyone.
            std::ofstream(RecordFile()) << StoreText("");
            std::ofstream{QNA2plist::LockFilePath()};
            ::chmod(RecordFile().c_str(), 0666);
            ::chmod(QNA2plist::LockFilePath().c_str(), 0666);
            if (::geteuid() != 0) ::chmod(RecordFile().parent_path().c_str(), 0555);
        }
        const pid_t reader = Child(asOrdinaryUser, [] {
            std::atomic<bool> torn = false;
            orvel::setLogSink([&](orvel::LogLevel, std::string_view text) {
                if (text.find("malformed") != std::string_view::npos) torn = true;
            });
            CQNARecLib2 store;
            for (;;) {
                CQNARec2Array all;
                const int count = store.ReadAllArray(all);
                if (torn) return false;
                if (count == kWriters * kProductsEach) return true;
                // flock is not fair: a reader that locks again at once would starve the writers.
                ::usleep(20000);
            }
        });
        std::vector<pid_t> writers;
        for (int writer = 0; writer < kWriters; ++writer) {
            writers.push_back(Child(asOrdinaryUser, [writer] {
                CQNARecLib2 store;
                for (int product = 0; product < kProductsEach; ++product) {
                    CQNARec2 record;
                    record.group = "Group" + std::to_string(writer);
                    record.productName = "Product" + std::to_string(product);
                    record.version = "1.0." + std::to_string(product % 10);
                    if (store.Write(record) != 1) return false;
                }
                return true;
            }));
        }
        for (pid_t writer : writers) EXPECT_EQ(ExitCode(writer), 0);
        bool readerDone = false;
        int readerExit = -1;
        waitFor([&] {
            int status = 0;
            readerDone = ::waitpid(reader, &status, WNOHANG) == reader;
            if (readerDone) readerExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            return readerDone;
        });
        if (!readerDone) {
            ::kill(reader, SIGKILL);
            ::waitpid(reader, nullptr, 0);
        }
        EXPECT_EQ(readerExit, 0) << "the reader saw a torn file or never all products";
        EXPECT_EQ(CQNARecLib2().GetCountAll(), kWriters * kProductsEach);
        struct stat status {};
        ASSERT_EQ(::stat(RecordFile().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0666u);
        ::chmod(RecordFile().parent_path().c_str(), 0755);
    }
};

TEST_F(SharedRecordFile, InstallersWritingAtOnceLoseNothing) { WriteFromManyProcesses(false); }

TEST_F(SharedRecordFile, UsersProgramsWritingAtOnceLoseNothing) { WriteFromManyProcesses(true); }

TEST_F(SharedRecordFile, AWriterKilledInItsSaveLeavesThePreviousFile) {
    CQNARec2 record;
    record.group = "Camera";
    record.productName = "Kept";
    ASSERT_EQ(CQNARecLib2().Write(record), 1);
    const std::string before = FileText();
    const pid_t writer = Child(false, [] {
        QNA2plist::testing::SetBeforeReplaceHook([] { ::raise(SIGKILL); });
        CQNARec2 record;
        record.group = "Camera";
        record.productName = "Lost";
        return CQNARecLib2().Write(record) == 1;
    });
    EXPECT_EQ(ExitCode(writer), 128 + SIGKILL);
    EXPECT_EQ(FileText(), before);
    CQNARec2 read;
    EXPECT_EQ(CQNARecLib2().Read("Camera", "Kept", read), 1);
    EXPECT_EQ(CQNARecLib2().GetCountAll(), 1);
    EXPECT_EQ(CQNARecLib2().Write(record), 1);  // the lock died with its holder
}

}  // namespace
}  // namespace qnarec_test
