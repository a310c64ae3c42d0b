#include "CQNA2plist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <string_view>
#include <system_error>
#include <thread>

#include "QNARecLog.h"
#include "RLFoundationExtend.h"
#include "orvel/damaged_file.h"
#include "orvel/file_lock.h"
#include "orvel/mutex.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/positioned_io.h"
#include "orvel/write_all.h"

namespace QNA2plist {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "com.orvel.QNA2.plist";
// A record file of this size is no record file: thousands of products take well under 1 MiB.
constexpr off_t kMaximumFileBytes = 16 << 20;
constexpr mode_t kSharedMode = 0666;
// A reading is kept for later operations only when the file was last changed longer ago than
// this: a change within the same tick of the file system's clock could keep size and time.
constexpr std::chrono::seconds kSettled{2};
// Short: flock is not fair to a waiter that polls, and a holder that locks again at once wins.
constexpr std::chrono::milliseconds kLockRetry{2};

void (*g_stepHook)(testing::Step) = nullptr;
void (*g_afterReadHook)() = nullptr;
std::atomic<std::int64_t> g_lockWaitMilliseconds{10'000};
// Set once a wait for the lock has failed; cleared when the lock is had again.
std::atomic<bool> g_lockAbandoned{false};
std::atomic<int> g_parses{0};

void Step(testing::Step step) {
    if (g_stepHook) g_stepHook(step);
}

// Creates or opens the lock file, never through a symbolic link; every user must be able to lock it.
orvel::UniqueFd OpenLockFile() {
    std::error_code ignored;
    fs::create_directories(RecordFilePath().parent_path(), ignored);
    const fs::path lock = LockFilePath();
    orvel::UniqueFd fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kSharedMode));
    if (!fd) fd.reset(::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (fd && ::fstat(fd.get(), &status) == 0 && status.st_uid == ::geteuid() &&
        (status.st_mode & 07777) != kSharedMode) {
        ::fchmod(fd.get(), kSharedMode);
    }
    return fd;
}

// Writes `bytes` over the open file from its start, cuts it to their length and flushes it. The
// step hook runs between the write and the cut, where a death leaves the old file's tail.
bool RewriteOpenFile(int fd, const std::string& bytes, testing::Step written) {
    if (!orvel::writeAllAt(fd, 0, bytes.data(), bytes.size())) return false;
    Step(written);
    return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
}

// Sets the shared mode on the open file unless it already has it (only its owner may change it).
bool ShareMode(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return false;
    if ((status.st_mode & 07777) == kSharedMode) return true;
    return ::fchmod(fd, kSharedMode) == 0;
}

bool MayCreateFilesIn(const fs::path& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A writer that may create files in the folder (an installer, as root) writes a new file and
// renames it over the old one, so that a crash leaves the old file whole.
bool ReplaceFile(const fs::path& file, const std::string& bytes, bool& modeSet) {
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    orvel::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) return false;
    modeSet = ::fchmod(fd.get(), kSharedMode) == 0;
    bool written = RewriteOpenFile(fd.get(), bytes, testing::Step::Written);
    if (written) Step(testing::Step::BeforeReplace);
    written = written && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!written) ::unlink(temporary.c_str());
    return written;
}

// Any other writer (a user's program) cannot create files there: it rewrites the shared file
// in place, under the exclusive lock. A failure midway leaves it torn: the copy kept before
// stands in for it.
bool RewriteInPlace(const fs::path& file, const std::string& bytes, bool& modeSet, testing::Step written) {
    orvel::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    modeSet = ShareMode(fd.get());
    return RewriteOpenFile(fd.get(), bytes, written);
}

// While a writer rewrites the record file in place, the lock file (which every user may write and
// nobody replaces) says so: a record file found damaged with the mark still there was torn by that
// writer, and the copy kept before stands in for it; one damaged without the mark is kept.
constexpr std::string_view kRewriteMark = "rewriting in place\n";

bool MarkRewriteInPlace(bool rewriting) {
    orvel::UniqueFd fd(::open(LockFilePath().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    if (!rewriting) return ::ftruncate(fd.get(), 0) == 0;
    return ::pwrite(fd.get(), kRewriteMark.data(), kRewriteMark.size(), 0) ==
               static_cast<ssize_t>(kRewriteMark.size()) &&
           ::ftruncate(fd.get(), static_cast<off_t>(kRewriteMark.size())) == 0 && ::fsync(fd.get()) == 0;
}

bool RewriteInPlaceWasLeftUnfinished() {
    orvel::UniqueFd fd(::open(LockFilePath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    char text[kRewriteMark.size() + 1];
    const ssize_t read = fd ? ::pread(fd.get(), text, sizeof text, 0) : -1;
    return read == static_cast<ssize_t>(kRewriteMark.size()) &&
           std::string_view(text, kRewriteMark.size()) == kRewriteMark;
}

// A replacing writer keeps the file it is about to replace as the copy: a second name for it,
// put in place by rename.
bool KeepByLink(const fs::path& file) {
    const fs::path link = file.parent_path() / ("." + file.filename().string() + ".previous");
    ::unlink(link.c_str());
    if (::link(file.c_str(), link.c_str()) != 0) return false;
    if (::rename(link.c_str(), PreviousFilePath().c_str()) == 0) return true;
    ::unlink(link.c_str());
    return false;
}

// Any other writer copies the store as read into the shared copy file, in place; never into the
// record file itself (an installer ended between its two renames leaves both names on one file).
bool KeepByCopy(const fs::path& file, const Value::Dictionary& root) {
    struct stat record {
    }, copy{};
    if (::stat(file.c_str(), &record) == 0 && ::stat(PreviousFilePath().c_str(), &copy) == 0 &&
        record.st_dev == copy.st_dev && record.st_ino == copy.st_ino) {
        errno = EEXIST;
        return false;
    }
    const std::optional<std::string> kept = orvel::writeXmlPlist(Value(root));
    bool modeSet = true;
    return kept && RewriteInPlace(PreviousFilePath(), *kept, modeSet, testing::Step::CopyWritten);
}

// Reads the open file from its start into `bytes`, at most their size; false on an error.
bool ReadFromStart(int fd, std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return true;
}

// Damaged files kept in one folder at the most: anyone may damage the shared file again and
// again, and each kept one may hold 16 MiB.
constexpr int kMaximumDamagedKept = 8;

// Puts a kept file at the first free damaged name of `file` in `folder`, never over another
// file; `keepAt` makes it there, false with errno set (EEXIST: the name is taken). Nothing, with
// the reason in `error`, when it cannot.
template <typename KeepAt>
std::optional<fs::path> KeepUnderDamagedName(const fs::path& folder, const fs::path& file, std::string& error,
                                             KeepAt keepAt) {
    const std::string prefix = file.filename().string() + ".damaged-";
    int kept = 0;
    std::error_code listing;
    for (fs::directory_iterator entry(folder, listing); !listing && entry != fs::directory_iterator();
         entry.increment(listing))
        kept += entry->path().filename().string().starts_with(prefix) ? 1 : 0;
    if (kept >= kMaximumDamagedKept) {
        error = std::to_string(kept) + " damaged copies are kept already";
        return std::nullopt;
    }
    const std::time_t now = std::time(nullptr);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const fs::path path = orvel::damagedFileName(folder / file.filename(), now, attempt);
        if (keepAt(path)) return path;
        if (errno != EEXIST) break;
    }
    error = std::strerror(errno);
    return std::nullopt;
}

// A damaged record file is kept for someone to look at. A writer that may create files beside it
// (an installer) gives it a second name there. Any other may write only its own folders: it keeps
// a copy of the bytes (the first 16 MiB, more is no record file) in its data folder.
std::optional<fs::path> KeepDamaged(const fs::path& file, bool mayCreate, std::string& error) {
    if (mayCreate) {
        return KeepUnderDamagedName(file.parent_path(), file, error, [&](const fs::path& kept) {
            return ::link(file.c_str(), kept.c_str()) == 0;
        });
    }
    const auto own = orvel::paths::ownFolders();
    if (!own || own->applicationSupport.empty()) {
        error = "this user has no folder of its own";
        return std::nullopt;
    }
    orvel::UniqueFd source(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!source || ::fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = source ? "no regular file" : std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(std::min<off_t>(status.st_size, kMaximumFileBytes)), '\0');
    if (!ReadFromStart(source.get(), bytes)) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    const fs::path folder = own->applicationSupport / "QNARecLib2";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return KeepUnderDamagedName(folder, file, error, [&](const fs::path& kept) {
        orvel::UniqueFd fd(::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) return false;
        if (orvel::writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0) return true;
        const int failure = errno;
        ::unlink(kept.c_str());
        errno = failure == EEXIST ? EIO : failure;
        return false;
    });
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    bool operator==(const Identity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

bool Settled(const timespec& changed) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - changed.tv_sec > kSettled.count();
}

}  // namespace

struct CQNA2plist::Reading {
    enum class State { Missing, Good, Damaged };
    State state = State::Missing;
    Value::Dictionary root;
};

namespace {

using Reading = CQNA2plist::Reading;

// The last reading of each file (the record file and its copy), damaged or good, reused while the
// file is unchanged: by its identity alone once it had settled, else by its bytes, so that no
// version of a file is parsed twice (any user may keep the shared file freshly changed).
struct Cached {
    fs::path path;
    Identity identity;
    bool settled = false;
    std::size_t digest = 0;
    std::shared_ptr<const Reading> reading;
};
orvel::Mutex g_cacheMutex;
Cached g_cache[2] ORVEL_GUARDED_BY(g_cacheMutex);

std::shared_ptr<const Reading> Damaged(const fs::path& file, const char* why) {
    QNARecLib2::Log("QNARecLib2: cannot read %s: %s", file.c_str(), why);
    auto reading = std::make_shared<Reading>();
    reading->state = Reading::State::Damaged;
    return reading;
}

// `slot`: 0 for the record file, 1 for its copy.
std::shared_ptr<const Reading> ReadFile(const fs::path& file, int slot) {
    orvel::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::make_shared<Reading>();
        return Damaged(file, std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return Damaged(file, std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return Damaged(file, "no regular file");
    if (status.st_size > kMaximumFileBytes) return Damaged(file, "larger than 16 MiB");
    if (status.st_size == 0) return Damaged(file, "empty");
    const Identity identity{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
    {
        const orvel::MutexLock lock(g_cacheMutex);
        const Cached& cached = g_cache[slot];
        if (cached.reading && cached.path == file && cached.settled && cached.identity == identity)
            return cached.reading;
    }
    std::string bytes(static_cast<size_t>(status.st_size), '\0');
    if (!ReadFromStart(fd.get(), bytes)) return Damaged(file, std::strerror(errno));
    const size_t done = bytes.size();
    const bool settled = Settled(status.st_mtim);
    const std::size_t digest = std::hash<std::string_view>{}(bytes);
    {
        const orvel::MutexLock lock(g_cacheMutex);
        Cached& cached = g_cache[slot];
        if (cached.reading && cached.path == file && cached.identity.size == static_cast<off_t>(done) &&
            cached.digest == digest) {
            cached.identity = identity;
            cached.settled = settled;
            return cached.reading;
        }
    }
    ++g_parses;
    std::shared_ptr<const Reading> reading;
    orvel::PlistResult read = orvel::readPlist(bytes);
    Value::Dictionary* root = read.value ? read.value->asDictionary() : nullptr;
    if (!read.value) {
        reading = Damaged(file, read.error.c_str());
    } else if (root == nullptr) {
        reading = Damaged(file, "its root is no dictionary");
    } else {
        auto good = std::make_shared<Reading>();
        good->state = Reading::State::Good;
        good->root = std::move(*root);
        reading = std::move(good);
    }
    const orvel::MutexLock lock(g_cacheMutex);
    g_cache[slot] = {file,
                     {identity.device, identity.inode, static_cast<off_t>(done), identity.changed},
                     settled,
                     digest,
                     reading};
    return reading;
}

}  // namespace

fs::path RecordFilePath() { return orvel::paths::systemPreferencesFolder() / kFileName; }
fs::path LockFilePath() { return RecordFilePath().string() + ".lock"; }
fs::path PreviousFilePath() { return RecordFilePath().string() + ".previous"; }

RecordFileLock::RecordFileLock(Mode mode) : mode_(mode), fd_(OpenLockFile()) {
    if (!fd_) {
        if (mode == Mode::Exclusive)
            QNARecLib2::Log("QNARecLib2: failed to open the lock file %s: %s", LockFilePath().c_str(),
                            std::strerror(errno));
        return;
    }
    const bool abandoned = g_lockAbandoned;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(abandoned ? 0 : g_lockWaitMilliseconds.load());
    for (;;) {
        const orvel::FileLock taken = mode == Mode::Exclusive ? orvel::lockFile(fd_.get(), false)
                                                              : orvel::lockFileShared(fd_.get(), false);
        if (taken == orvel::FileLock::Taken) {
            held_ = true;
            g_lockAbandoned = false;
            return;
        }
        if (taken == orvel::FileLock::Failed) {
            QNARecLib2::Log("QNARecLib2: failed to lock %s: %s", LockFilePath().c_str(),
                            std::strerror(errno));
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kLockRetry);
    }
    // Later operations try once instead of each waiting again, until the lock is free.
    g_lockAbandoned = true;
    if (mode == Mode::Exclusive)
        QNARecLib2::Log("QNARecLib2: another process holds %s; the records are not written",
                        LockFilePath().c_str());
    else if (!abandoned)
        QNARecLib2::Log("QNARecLib2: another process holds %s; the records are read without it",
                        LockFilePath().c_str());
}

CQNA2plist::CQNA2plist() : file_(RecordFilePath()) {}

void CQNA2plist::Load() {
    if (read_) return;
    read_ = ReadFile(file_, 0);
    recordDamaged_ = read_->state == Reading::State::Damaged;
    if (recordDamaged_) {
        std::shared_ptr<const Reading> copy = ReadFile(PreviousFilePath(), 1);
        if (copy->state == Reading::State::Good) {
            QNARecLib2::Log("QNARecLib2: reading the last good copy %s", PreviousFilePath().c_str());
            read_ = std::move(copy);  // shared as kept, never copied per operation
            fromCopy_ = true;
        }
    }
    if (g_afterReadHook) g_afterReadHook();
}

const Value::Dictionary& CQNA2plist::Root() {
    Load();
    return changed_ ? *changed_ : read_->root;
}

Value::Dictionary& CQNA2plist::GetRoot() {
    Load();
    if (!changed_) changed_ = read_->root;
    return *changed_;
}

bool CQNA2plist::SaveToFile() {
    if (!changed_) return true;
    const bool mayCreate = MayCreateFilesIn(file_.parent_path());
    // The store as read is kept as the copy first, so that a write that fails midway (a full
    // disk, a file size limit, a death) leaves a whole store to read. A replacing writer's rename
    // leaves the old file whole, so over a damaged one it has nothing to keep; one that rewrites
    // in place keeps the empty store it read, so that its tear leaves no damage behind.
    const bool keepCopy =
        !fromCopy_ && (read_->state == Reading::State::Good || (recordDamaged_ && !mayCreate));
    if (keepCopy) {
        if (!(mayCreate ? KeepByLink(file_) : KeepByCopy(file_, read_->root))) {
            QNARecLib2::Log("QNARecLib2: cannot keep the last good copy in %s: %s; not written",
                            PreviousFilePath().c_str(), std::strerror(errno));
            return false;
        }
        Step(testing::Step::CopyKept);
    }
    // A damaged file is kept for someone to look at, unless a writer of ours left it torn and the
    // copy stands in for it. Keeping it is no condition of the write: whoever damages the shared
    // file must not stop every write.
    if (recordDamaged_ && !(fromCopy_ && RewriteInPlaceWasLeftUnfinished())) {
        std::string why;
        if (const std::optional<fs::path> kept = KeepDamaged(file_, mayCreate, why)) {
            QNARecLib2::Log("QNARecLib2: the damaged %s is kept as %s", file_.c_str(), kept->c_str());
        } else {
            QNARecLib2::Log("QNARecLib2: cannot keep the damaged %s: %s; written over it", file_.c_str(),
                            why.c_str());
        }
    }
    std::string error;
    const std::optional<std::string> text = orvel::writeXmlPlist(Value(*changed_), &error);
    bool modeSet = true;
    bool written = false;
    if (text && mayCreate) {
        written = ReplaceFile(file_, *text, modeSet);
    } else if (text) {
        // Without the mark a tear of this write would look like damage done elsewhere and be kept
        // aside as such.
        MarkRewriteInPlace(true);
        written = RewriteInPlace(file_, *text, modeSet, testing::Step::Written);
    }
    // A whole file is there again: no tear is left for the copy to stand in for.
    if (written) MarkRewriteInPlace(false);
    if (!written) QNARecLib2::Log("QNARecLib2: failed to write to file");
    if (!modeSet) QNARecLib2::Log("QNARecLib2: failed to change file attributes");
    return written;
}

bool CQNA2plist::IsValidProductDictionary(const Value::Dictionary* product) {
    if (product == nullptr) return false;
    const std::string path = QNARecLib2::RecStringForKey(*product, "path");
    if (path.empty()) return true;
    std::error_code ignored;
    return fs::exists(path, ignored);
}

void CQNA2plist::SetProductDictionary(Value::Dictionary* product, const CQNARec2& record) {
    if (product == nullptr) return;
    product->insert_or_assign("version", Value(record.version));
    product->insert_or_assign("region", Value(record.region));
    product->insert_or_assign("language", Value(record.language));
    product->insert_or_assign("path", Value(record.path));
    product->insert_or_assign("additional", Value(record.additional));
    product->insert_or_assign("unchkRegion", Value(record.unchkRegion));
    product->insert_or_assign("unchkLanguage", Value(record.unchkLanguage));
}

bool CQNA2plist::SetRec(CQNARec2& record, const std::string* group, const std::string* productName,
                        const Value::Dictionary* product) {
    if (group == nullptr || productName == nullptr || product == nullptr) return false;
    record.group = *group;
    record.productName = *productName;
    record.version = QNARecLib2::RecStringForKey(*product, "version");
    CQNARec2::change4CVtoPSV(record.version);
    record.region = QNARecLib2::RecStringForKey(*product, "region");
    record.language = QNARecLib2::RecStringForKey(*product, "language");
    record.path = QNARecLib2::RecStringForKey(*product, "path");
    record.additional = QNARecLib2::BOOLForKey(*product, "additional");
    record.unchkRegion = QNARecLib2::BOOLForKey(*product, "unchkRegion");
    record.unchkLanguage = QNARecLib2::BOOLForKey(*product, "unchkLanguage");
    return true;
}

int CQNA2plist::SetCQNARec2Array(const std::string* group, const Value* groupValue, CQNARec2Array& array) {
    const Value::Dictionary* products = groupValue ? groupValue->asDictionary() : nullptr;
    if (group == nullptr || products == nullptr) return 0;
    int appended = 0;
    for (const auto& [name, value] : *products) {
        const Value::Dictionary* product = value.asDictionary();
        if (product == nullptr || !IsValidProductDictionary(product)) continue;
        CQNARec2 record;
        if (SetRec(record, group, &name, product)) {
            array.push_back(std::move(record));
            ++appended;
        }
    }
    return appended;
}

namespace testing {
void SetStepHook(void (*hook)(Step)) { g_stepHook = hook; }
void SetAfterReadHook(void (*hook)()) { g_afterReadHook = hook; }
int Parses() { return g_parses; }
void SetLockWait(std::chrono::milliseconds wait) { g_lockWaitMilliseconds = wait.count(); }
}  // namespace testing

}  // namespace QNA2plist
