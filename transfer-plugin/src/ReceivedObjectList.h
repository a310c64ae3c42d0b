// The objects the storage server announced in this transfer session, looked up
// by their path on the camera when the worker stores them. Each entry knows
// its kind by extension, its file and camera-folder names, and the sound memo
// that belongs to it.
#pragma once

#include <orvel/mutex.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ovt {

enum ObjectKind : int32_t {
    kKindOther = 0,
    kKindJpeg = 0x100,
    kKindRaw = 0x101,
    kKindSoundMemo = 0x102,
    kKindMovie = 0x103,
    kKindTiff = 0x104,
    kKindPng = 0x105,
};

// A date that cannot be read as a PTP date-time stands as this value.
constexpr uint64_t kInvalidCaptureDate = 4104;

struct ReceivedObjectEntry {
    int32_t type = kKindOther;
    std::string fileName;
    std::string folderName;
    uint64_t size = 0;
    uint64_t captureDate = 0;
    bool ready = false;
    bool taken = false;
    int32_t pairIndex = -1;
};

// An announced object as the host describes it (UTF-16 texts, zero-terminated).
struct ReceivedObjectRecord {
    const char16_t* path;
    const char16_t* captureDate;
    uint64_t size;
};

class ReceivedObjectList {
public:
    void Add(const ReceivedObjectRecord* records, std::size_t count);
    std::optional<ReceivedObjectEntry> Find(const char16_t* path) const;
    // A copy of the entry at this index (insertion order), or none past the end.
    std::optional<ReceivedObjectEntry> EntryAt(std::size_t index) const;
    // Marks the entry of this path as received whole; false when there is none.
    bool MarkReady(const char16_t* path);
    // The first entry that is ready, not yet taken, not a sound memo, and whose
    // sound memo (if any) is ready too, marked taken; none when no entry is so.
    std::optional<ReceivedObjectEntry> TakeNextReady();
    void Clear();

private:
    // A camera folder and the DCF number of a name in it.
    using PairKey = std::pair<std::string, std::string>;

    // Pairs the entry at `index`, just added, with what came before it:
    // a picture with the first sound memo of its key, a memo that is the
    // first of its key with every picture of that key still unpaired. So
    // each announcement costs the same however many came before it.
    void Pair(std::size_t index) ORVEL_REQUIRES(lock_);

    mutable orvel::Mutex lock_;
    std::map<std::string, std::size_t> indexByPath_ ORVEL_GUARDED_BY(lock_);
    std::vector<ReceivedObjectEntry> entries_ ORVEL_GUARDED_BY(lock_);
    std::map<PairKey, std::size_t> firstMemo_ ORVEL_GUARDED_BY(lock_);
    std::map<PairKey, std::vector<std::size_t>> unpaired_ ORVEL_GUARDED_BY(lock_);
};

// Kind of an extension (the text after the last '.'): upper- or lower-case
// forms only; mixed case is no known kind.
int32_t KindOfExtension(const std::string& extension);

// A PTP date-time ("20140523T142501", local time) as seconds since 1904-01-01
// UTC in the upper 48 bits; the empty text gives 0, an unreadable or invalid
// one kInvalidCaptureDate.
uint64_t ParsePtpDateTime(const char16_t* text);

}  // namespace ovt
