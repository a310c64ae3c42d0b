#include "CQNA2plist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "QNARecLog.h"
#include "RLFoundationExtend.h"
#include "orvel/file_lock.h"
#include "orvel/paths.h"
#include "orvel/plist.h"

namespace QNA2plist {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "com.orvel.QNA2.plist";
// A record file of this size is no record file.
constexpr off_t kMaximumFileBytes = 16 << 20;
constexpr mode_t kSharedMode = 0666;

void (*g_beforeReplace)() = nullptr;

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

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Sets the shared mode on the open file unless it already has it (only its owner may change it).
bool ShareMode(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return false;
    if ((status.st_mode & 07777) == kSharedMode) return true;
    return ::fchmod(fd, kSharedMode) == 0;
}

// A writer that may create files in the folder (an installer, as root) writes a new file and
// renames it over the old one, so that a crash leaves the old file whole.
bool ReplaceFile(const fs::path& file, const std::string& bytes, bool& modeSet) {
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    orvel::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) return false;
    modeSet = ::fchmod(fd.get(), kSharedMode) == 0;
    bool written = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    if (written && g_beforeReplace) g_beforeReplace();
    written = written && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!written) ::unlink(temporary.c_str());
    return written;
}

// Any other writer (a user's program) cannot create files there: it rewrites the shared file
// in place, under the exclusive lock, so that no reader sees it half written.
bool RewriteInPlace(const fs::path& file, const std::string& bytes, bool& modeSet) {
    orvel::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    modeSet = ShareMode(fd.get());
    return WriteAll(fd.get(), bytes) && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0 &&
           ::fsync(fd.get()) == 0;
}

bool MayCreateFilesIn(const fs::path& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

fs::path RecordFilePath() { return orvel::paths::systemPreferencesFolder() / kFileName; }
fs::path LockFilePath() { return RecordFilePath().string() + ".lock"; }

RecordFileLock::RecordFileLock(Mode mode) : fd_(OpenLockFile()) {
    if (!fd_) {
        if (mode == Mode::Exclusive)
            QNARecLib2::Log("QNARecLib2: failed to open the lock file: %s", std::strerror(errno));
        return;
    }
    held_ = mode == Mode::Exclusive ? orvel::lockFile(fd_.get(), true) == orvel::FileLock::Taken
                                    : orvel::lockFileShared(fd_.get(), true) == orvel::FileLock::Taken;
    if (!held_) QNARecLib2::Log("QNARecLib2: failed to lock the record file: %s", std::strerror(errno));
}

CQNA2plist::CQNA2plist() : file_(RecordFilePath()) {}

Value::Dictionary& CQNA2plist::GetRoot() {
    if (root_) return *root_;
    root_.emplace();
    orvel::UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno != ENOENT)
            QNARecLib2::Log("QNARecLib2: failed to read the record file: %s", std::strerror(errno));
        return *root_;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaximumFileBytes) {
        QNARecLib2::Log("QNARecLib2: the record file is no regular file of a usable size; read as empty");
        return *root_;
    }
    std::string bytes(static_cast<size_t>(status.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    orvel::PlistResult read = orvel::readPlist(bytes);
    if (read.value && read.value->asDictionary()) {
        root_ = std::move(*read.value->asDictionary());
    } else {
        QNARecLib2::Log("QNARecLib2: malformed record file read as empty: %s",
                        read.value ? "its root is no dictionary" : read.error.c_str());
    }
    return *root_;
}

bool CQNA2plist::SaveToFile() {
    if (!root_) return true;
    std::string error;
    const std::optional<std::string> text = orvel::writeXmlPlist(Value(*root_), &error);
    bool modeSet = true;
    const bool written =
        text && (MayCreateFilesIn(file_.parent_path()) ? ReplaceFile(file_, *text, modeSet)
                                                       : RewriteInPlace(file_, *text, modeSet));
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
void SetBeforeReplaceHook(void (*hook)()) { g_beforeReplace = hook; }
}  // namespace testing

}  // namespace QNA2plist
