// The record file: one property list for the whole computer, read and written by installers
// (as root) and by every user's programs, under a lock file beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "CQNARec2.h"
#include "orvel/unique_fd.h"
#include "orvel/value.h"

namespace QNA2plist {

using orvel::Value;
using QNARecLib2::CQNARec2;
using QNARecLib2::CQNARec2Array;

// The record file in the system Preferences folder, and its lock file beside it.
std::filesystem::path RecordFilePath();
std::filesystem::path LockFilePath();

// flock on the lock file for the length of one store operation: shared for reads, exclusive for
// a read-modify-write, so that no writer's update is lost and no reader sees half a file. The
// lock file is never replaced, so every process locks the same file.
class RecordFileLock {
public:
    enum class Mode { Shared, Exclusive };
    explicit RecordFileLock(Mode mode);
    // A reader without a lock file (none could be made) reads unlocked: there is no writer then.
    bool held() const { return held_; }

private:
    orvel::UniqueFd fd_;
    bool held_ = false;
};

// The root dictionary of one reading of the record file.
class CQNA2plist {
public:
    CQNA2plist();

    // Loaded on first use; a missing, unreadable or malformed file reads as an empty store.
    Value::Dictionary& GetRoot();
    // Writes the root back (nothing to do when it was never loaded); true on success.
    bool SaveToFile();

    // A product is used unless its "path" names something that no longer exists.
    static bool IsValidProductDictionary(const Value::Dictionary* product);
    static void SetProductDictionary(Value::Dictionary* product, const CQNARec2& record);
    static bool SetRec(CQNARec2& record, const std::string* group, const std::string* productName,
                       const Value::Dictionary* product);
    // Appends the group's usable products; returns how many.
    static int SetCQNARec2Array(const std::string* group, const Value* groupValue, CQNARec2Array& array);

private:
    std::filesystem::path file_;
    std::optional<Value::Dictionary> root_;
};

namespace testing {
// Runs after a replacing writer has written and flushed the new file, before it takes the old
// one's place: a test ends the process there.
void SetBeforeReplaceHook(void (*hook)());
}  // namespace testing

}  // namespace QNA2plist
