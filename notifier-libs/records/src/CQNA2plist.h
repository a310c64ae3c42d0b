// The record file: one property list for the whole computer, read and written by installers
// (as root) and by every user's programs, under a lock file beside it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "CQNARec2.h"
#include "orvel/unique_fd.h"
#include "orvel/value.h"

namespace QNA2plist {

using orvel::Value;
using QNARecLib2::CQNARec2;
using QNARecLib2::CQNARec2Array;

// The record file in the system Preferences folder, its lock file and the last good copy of it
// beside it.
std::filesystem::path RecordFilePath();
std::filesystem::path LockFilePath();
std::filesystem::path PreviousFilePath();

// flock on the lock file for the length of one store operation: shared for reads, exclusive for
// a read-modify-write, so that no writer's update is lost and no reader sees half a file. The
// lock file is never replaced, so every process locks the same file. A lock that another holds
// is waited for a bounded time; once such a wait has failed, the process does not wait again
// until it has had the lock.
class RecordFileLock {
public:
    enum class Mode { Shared, Exclusive };
    explicit RecordFileLock(Mode mode);
    // A write goes on only under the lock (else it fails, and the log says why). A read goes on
    // without it: whoever holds the lock cannot make the records look uninstalled, and a reader
    // meets either whole file or, beside one torn by a writer, the copy kept whole before it.
    bool usable() const { return held_ || mode_ == Mode::Shared; }

private:
    Mode mode_;
    orvel::UniqueFd fd_;
    bool held_ = false;
};

// The root dictionary of one reading of the record store, taken under the lock.
class CQNA2plist {
public:
    CQNA2plist();

    // The store as read: the record file, or its last good copy when the record file is damaged;
    // empty when there is no record file or neither can be read.
    const Value::Dictionary& Root();
    // The same, to be changed and saved.
    Value::Dictionary& GetRoot();
    // Writes the root back (nothing to do when it was never changed); true on success. The store
    // as read is kept as the copy first; a damaged record file is kept aside where this writer may
    // write, then replaced by a valid one.
    bool SaveToFile();

    // A product is used unless its "path" names something that no longer exists.
    static bool IsValidProductDictionary(const Value::Dictionary* product);
    static void SetProductDictionary(Value::Dictionary* product, const CQNARec2& record);
    static bool SetRec(CQNARec2& record, const std::string* group, const std::string* productName,
                       const Value::Dictionary* product);
    // Appends the group's usable products; returns how many.
    static int SetCQNARec2Array(const std::string* group, const Value* groupValue, CQNARec2Array& array);

    // A parsed file as the process keeps it (shared between readings of an unchanged file).
    struct Reading;

private:
    void Load();

    std::filesystem::path file_;
    std::shared_ptr<const Reading> read_;
    bool recordDamaged_ = false;  // the record file is there but cannot be read
    bool fromCopy_ = false;       // and its last good copy was read instead
    std::optional<Value::Dictionary> changed_;
};

namespace testing {
// Where a test ends a writer: the copy of the last good store written but not yet cut to its
// length, then kept whole; the new store written but not cut; (a replacing writer) the new file
// whole before it takes the old one's place.
enum class Step { CopyWritten, CopyKept, Written, BeforeReplace };
void SetStepHook(void (*hook)(Step));
// Runs once the store has been read, with the operation's lock held.
void SetAfterReadHook(void (*hook)());
// How many times a record file was parsed in this process.
int Parses();
// How long a lock held by another is waited for (10 s unless a test shortens it).
void SetLockWait(std::chrono::milliseconds wait);
}  // namespace testing

}  // namespace QNA2plist
