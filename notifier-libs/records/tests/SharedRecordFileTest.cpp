// Installers and users' programs share the record file: no update is lost, no reader sees a
// torn file, and a writer that dies in its save leaves the previous file.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>

#include "CQNARecLib2.h"
#include "FileText.h"
#include "RecordFixture.h"
#include "WaitFor.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/plist.h"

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
// Every write reads and rewrites the whole growing file with its syncs; the writers start
// together and overlap from their first write, so a few dozen products each show a lost update
// as surely as hundreds (the sanitizers' build, many times slower, takes fewer still).
#ifdef RECORDS_SANITIZED
constexpr int kProductsEach = 20;
#else
constexpr int kProductsEach = 40;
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
            // As the set-up leaves them: the three files there and writable by everyone.
            std::ofstream(RecordFile()) << StoreText("");
            for (const auto& file : {QNA2plist::LockFilePath(), QNA2plist::PreviousFilePath()}) {
                std::ofstream{file};
                ::chmod(file.c_str(), 0666);
            }
            ::chmod(RecordFile().c_str(), 0666);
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
                // Eight writers in a row on a loaded machine may wait longer than the library's
                // bound; this test is about lost updates, not about that wait.
                QNA2plist::testing::SetLockWait(std::chrono::minutes(5));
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
        QNA2plist::testing::SetStepHook([](QNA2plist::testing::Step step) {
            if (step == QNA2plist::testing::Step::BeforeReplace) ::raise(SIGKILL);
        });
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

// Another process's hold on the lock file (its own open file, as flock sees it).
orvel::UniqueFd HoldLock(int operation) {
    orvel::UniqueFd fd(::open(QNA2plist::LockFilePath().c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666));
    return fd && ::flock(fd.get(), operation | LOCK_NB) == 0 ? std::move(fd) : orvel::UniqueFd();
}

// A squatter on the lock fails the writes (each says so) but cannot make the records look
// uninstalled: reads take the last complete file without the lock.
TEST_F(SharedRecordFile, ALockHeldByAnotherFailsTheWritesAfterABoundedWait) {
    CQNARec2 record;
    record.group = "Camera";
    record.productName = "Kept";
    ASSERT_EQ(CQNARecLib2().Write(record), 1);
    QNA2plist::testing::SetLockWait(std::chrono::milliseconds(50));
    for (const int held : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(held);
        orvel::UniqueFd holder = HoldLock(held);
        ASSERT_TRUE(holder);
        CQNARec2 read;
        for (int write = 0; write < 2; ++write) {
            logged_.clear();
            EXPECT_EQ(CQNARecLib2().Write(record), 0);
            EXPECT_TRUE(Logged(QNA2plist::LockFilePath().string() + "; the records are not written"));
        }
        EXPECT_EQ(CQNARecLib2().Read("Camera", "Kept", read), 1);
        EXPECT_EQ(CQNARecLib2().GetCountAll(), 1);
        holder.reset();
        EXPECT_EQ(CQNARecLib2().Write(record), 1);  // waits again once the lock was had
        EXPECT_EQ(CQNARecLib2().Read("Camera", "Kept", read), 1);
    }
    QNA2plist::testing::SetLockWait(std::chrono::seconds(10));
}

// Writing an application's place reads the record and writes it back under one exclusive lock,
// so that no other writer's update in between is reverted.
TEST_F(SharedRecordFile, AnApplicationPlaceIsWrittenUnderOneLock) {
    CQNARec2 record;
    record.group = "Camera";
    record.productName = "Lumetra";
    ASSERT_EQ(CQNARecLib2().Write(record), 1);
    static bool s_sharedWhileReading;
    s_sharedWhileReading = false;
    QNA2plist::testing::SetAfterReadHook([] {
        if (HoldLock(LOCK_SH)) s_sharedWhileReading = true;
    });
    AppInfo info{};
    const std::string application = root_.folder("Lumetra.app").string();
    std::memcpy(info.appRef, application.c_str(), application.size() + 1);
    EXPECT_EQ(QNARecWriteAppInfo("Camera", "Lumetra", &info), 1);
    QNA2plist::testing::SetAfterReadHook(nullptr);
    EXPECT_FALSE(s_sharedWhileReading) << "another process could write between the read and the write";
}

// A store of many products that ordinary users' programs update in place, as the set-up leaves it.
class TornRecordFile : public SharedRecordFile {
protected:
    static constexpr int kProducts = 600;

    static orvel::Value::Dictionary& Group(orvel::Value::Dictionary& groups, int index) {
        const std::string name = "Group" + std::to_string(index % 7);
        return *groups.try_emplace(name, orvel::Value::Dictionary()).first->second.asDictionary();
    }
    std::filesystem::path PreviousFile() const { return RecordFile().string() + ".previous"; }

    // The products in a file of the set-up's form, in a folder only root may change.
    void MakeStore() const {
        orvel::Value::Dictionary groups;
        for (int index = 0; index < kProducts; ++index) {
            orvel::Value::Dictionary product;
            product.emplace("version", orvel::Value("1.2.3"));
            Group(groups, index).emplace("Product" + std::to_string(index), orvel::Value(std::move(product)));
        }
        WriteFile(*orvel::writeXmlPlist(orvel::Value(std::move(groups))));
        for (const auto& file : {QNA2plist::LockFilePath(), PreviousFile()}) {
            std::ofstream{file};
            ::chmod(file.c_str(), 0666);
        }
        ::chmod(RecordFile().c_str(), 0666);
        ::chmod(root_.path().c_str(), 0755);
        for (auto folder = RecordFile().parent_path(); folder != root_.path(); folder = folder.parent_path())
            ::chmod(folder.c_str(), 0755);
    }
    // As an ordinary user: a write of one more product, with a long version so that the file grows.
    static bool WriteOneMore() {
        CQNARec2 record;
        record.group = "Group1";
        record.productName = "Another";
        record.version = std::string(4096, '7');
        return CQNARecLib2().Write(record) == 1;
    }
    static bool EveryProductReads() {
        CQNARecLib2 store;
        CQNARec2Array all;
        if (store.ReadAllArray(all) != kProducts) return false;
        CQNARec2 read;
        return store.Read("Group3", "Product10", read) == 1 && read.version == "1.2.3";
    }
};

TEST_F(TornRecordFile, AFullFileSystemTakesNoRecordAway) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    // Everything happens in a child of its own mount namespace: the small file system goes with it.
    const pid_t child = Child(false, [this] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", RecordFile().parent_path().c_str(), "tmpfs", 0, "size=512k,mode=0755") != 0)
            return false;
        MakeStore();
        if (!EveryProductReads()) return false;
        // Fill the file system to its last byte.
        orvel::UniqueFd filler(
            ::open((RecordFile().parent_path() / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        const std::string block(4096, 'x');
        while (::write(filler.get(), block.data(), block.size()) > 0) {
        }
        while (::write(filler.get(), block.data(), 1) > 0) {
        }
        const pid_t user = Child(true, [] { return WriteOneMore(); });
        if (ExitCode(user) != 1) return false;  // the write must fail and say so
        return EveryProductReads();
    });
    EXPECT_EQ(ExitCode(child), 0);
}

TEST_F(TornRecordFile, AFileSizeLimitTakesNoRecordAway) {
    MakeStore();
    struct stat status {};
    ASSERT_EQ(::stat(RecordFile().c_str(), &status), 0);
    const rlim_t limit = static_cast<rlim_t>(status.st_size) + 100;
    // Refused with EFBIG, and ended by SIGXFSZ midway through its write.
    for (const bool ignoreSignal : {true, false}) {
        const pid_t user = Child(true, [&] {
            if (ignoreSignal) ::signal(SIGXFSZ, SIG_IGN);
            const rlimit fileSize{limit, limit};
            return ::setrlimit(RLIMIT_FSIZE, &fileSize) == 0 && WriteOneMore();
        });
        EXPECT_EQ(ExitCode(user), ignoreSignal ? 1 : 128 + SIGXFSZ);
        EXPECT_TRUE(EveryProductReads()) << (ignoreSignal ? "refused" : "killed");
    }
}

// An ordinary user's writer ended at each of its steps: every record stays readable, and the next
// write keeps every record too.
TEST_F(TornRecordFile, AWriterKilledBetweenItsStepsTakesNoRecordAway) {
    using QNA2plist::testing::Step;
    for (const Step killedAt : {Step::CopyWritten, Step::CopyKept, Step::Written}) {
        SCOPED_TRACE(static_cast<int>(killedAt));
        MakeStore();
        static Step s_killedAt;
        s_killedAt = killedAt;
        // A deletion: the new file is shorter, so a death before the cut leaves the old file's tail.
        const pid_t user = Child(true, [] {
            QNA2plist::testing::SetStepHook([](Step step) {
                if (step == s_killedAt) ::raise(SIGKILL);
            });
            return CQNARecLib2().Delete("Group0", "Product7") == 1;
        });
        EXPECT_EQ(ExitCode(user), 128 + SIGKILL);
        // Before the file is cut the deletion may have landed whole; nothing else may change.
        CQNARec2Array all;
        const int count = CQNARecLib2().ReadAllArray(all);
        EXPECT_TRUE(count == kProducts || (killedAt == Step::Written && count == kProducts - 1)) << count;
        CQNARec2 read;
        EXPECT_EQ(CQNARecLib2().Read("Group3", "Product10", read), 1);
        const pid_t next = Child(true, [] { return WriteOneMore(); });
        EXPECT_EQ(ExitCode(next), 0);
        EXPECT_EQ(CQNARecLib2().ReadAllArray(all), count + 1);
    }
}

TEST_F(TornRecordFile, ADamagedStoreReadsFromItsCopyOrElseAsEmpty) {
    const std::string damaged = StoreText("<key>Camera</key><dict>");
    WriteFile(damaged);
    CQNARec2Array all;
    EXPECT_EQ(CQNARecLib2().ReadAllArray(all), 0);
    EXPECT_TRUE(Logged("com.orvel.QNA2.plist"));
    // Without a copy the next write replaces it with a valid store.
    EXPECT_TRUE(WriteOneMore());
    EXPECT_EQ(CQNARecLib2().ReadAllArray(all), 1);
    // With a good copy beside it, the copy is read and written over the damaged file.
    MakeStore();
    ASSERT_EQ(CQNARecLib2().ReadAllArray(all), kProducts);
    ASSERT_TRUE(WriteOneMore());  // keeps the store as read as the copy
    WriteFile(damaged);
    EXPECT_EQ(CQNARecLib2().ReadAllArray(all), kProducts);
    EXPECT_TRUE(WriteOneMore());
    EXPECT_EQ(CQNARecLib2().ReadAllArray(all), kProducts + 1);
}

// Anyone may write garbage into the shared files: whoever writes next, an installer or a user's
// program, keeps the damaged record file's bytes where it may write and then leaves a valid store,
// however the damage lies; a file that a user's program of ours left torn is read from the copy.
TEST_F(TornRecordFile, EveryWriterHealsADamagedStore) {
    enum class Damage { Record, Copy, Both, TornInPlace };
    struct Case {
        const char* name;
        Damage damage;
        int productsAfter;  // the store the write starts from and the one product it adds
        bool recordKept;
    } const cases[] = {
        {"the record file damaged", Damage::Record, kProducts + 1, true},
        {"its copy damaged", Damage::Copy, kProducts + 1, false},
        {"both damaged", Damage::Both, 1, true},
        {"the record file torn by a rewrite in place", Damage::TornInPlace, kProducts + 1, false},
    };
    const std::string garbage = StoreText("<key>Camera</key><dict>");
    const uid_t user = ::geteuid() == 0 ? kNobody : ::geteuid();
    const auto account = orvel::paths::accountFolders(user);
    ASSERT_TRUE(account);
    std::filesystem::create_directories(account->home);
    ASSERT_EQ(::chown(account->home.c_str(), user, user), 0);
    const auto keptFiles = [&] {
        std::vector<std::filesystem::path> kept;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path()))
            if (entry.path().filename().string().starts_with(RecordFile().filename().string() + ".damaged-"))
                kept.push_back(entry.path());
        return kept;
    };
    for (const bool byUsersProgram : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (byUsersProgram ? ", a user's program" : ", an installer"));
            for (const auto& kept : keptFiles()) std::filesystem::remove(kept);
            MakeStore();
            const std::string good = FileText();
            std::ofstream(PreviousFile())
                << (c.damage == Damage::Copy || c.damage == Damage::Both ? garbage : good);
            if (c.damage == Damage::Record || c.damage == Damage::Both) WriteFile(garbage);
            if (c.damage == Damage::TornInPlace) {
                WriteFile(good.substr(0, good.size() / 2));
                std::ofstream(QNA2plist::LockFilePath()) << "rewriting in place\n";
            }
            if (byUsersProgram && ::geteuid() != 0) ::chmod(RecordFile().parent_path().c_str(), 0555);
            EXPECT_EQ(ExitCode(Child(byUsersProgram, [] { return WriteOneMore(); })), 0) << "not written";
            ::chmod(RecordFile().parent_path().c_str(), 0755);
            EXPECT_TRUE(orvel::readPlist(FileText()).value) << "no valid store was written";
            CQNARec2Array all;
            EXPECT_EQ(CQNARecLib2().ReadAllArray(all), c.productsAfter);
            const auto kept = keptFiles();
            ASSERT_EQ(kept.size(), c.recordKept ? 1u : 0u);
            if (c.recordKept) {
                EXPECT_TRUE(orvel::test::fileText(kept[0]) == garbage);
                EXPECT_EQ(kept[0].parent_path() == RecordFile().parent_path(), !byUsersProgram)
                    << kept[0] << ": a user's program keeps it in its own folders";
            }
            // The store stays whole for the next write of the same kind.
            EXPECT_EQ(ExitCode(Child(byUsersProgram,
                                     [] { return CQNARecLib2().Delete("Group1", "Another") == 1; })),
                      0);
            EXPECT_EQ(CQNARecLib2().ReadAllArray(all), c.productsAfter - 1);
        }
    }
}

}  // namespace
}  // namespace qnarec_test
