/*
 * Keeps the announced objects and decides which may be stored next. Add turns each record into an
 * entry, files its index under its path and pairs it with a sound memo; MarkReady later flags an
 * entry by path, and TakeNextReady hands out flagged entries in insertion order. The path map, the
 * memo maps and pairIndex all hold positions in entries_, so entries are only appended, or cleared
 * all together. One mutex guards this state, and callers get copies.
 */
#include "ReceivedObjectList.h"

#include <ctime>

#include "TextConversion.h"

namespace ovt {
namespace {

// Stored and looked-up paths are converted with this same limit, so that both give the same key.
constexpr std::size_t kMaxObjectPathBytes = 1023;

struct KindName {
    const char* upper;
    const char* lower;
    int32_t kind;
};

constexpr KindName kKinds[] = {
    {"JPG", "jpg", kKindJpeg},      {"JPEG", "jpeg", kKindJpeg}, {"QRF", "qrf", kKindRaw},
    {"WAV", "wav", kKindSoundMemo}, {"MOV", "mov", kKindMovie},  {"TIF", "tif", kKindTiff},
    {"TIFF", "tiff", kKindTiff},    {"PNG", "png", kKindPng},
};

ReceivedObjectEntry MakeEntry(const ReceivedObjectRecord& record, std::string& path) {
    path = Utf16ToUtf8(record.path, kMaxObjectPathBytes);
    ReceivedObjectEntry entry;
    entry.size = record.size;
    entry.captureDate = ParsePtpDateTime(record.captureDate);
    const auto dot = path.rfind('.');
    // The dot is searched in the whole path: for "100.A/FILE" the text after it is "A/FILE", which
    // matches no kind and gives kKindOther.
    entry.type = dot == std::string::npos ? kKindOther : KindOfExtension(path.substr(dot + 1));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        entry.fileName = path;
    } else {
        entry.fileName = path.substr(slash + 1);
        // From "DCIM/100ABC/DSC_0001.JPG" this leaves "DCIM/100ABC", whose last part "100ABC"
        // becomes the folder name.
        const std::string folder = path.substr(0, slash);
        const auto folderSlash = folder.rfind('/');
        entry.folderName = folderSlash == std::string::npos ? folder : folder.substr(folderSlash + 1);
    }
    return entry;
}

// Two names match when both are longer than 8 bytes and hold the same four
// bytes from offset 4: the number of a DCF name such as DSC_0001.
bool PairableName(const std::string& name) { return name.size() > 8; }

// Gives -1 at the first character that is no digit. The caller makes sure that the text holds from
// + count characters.
int ReadNumber(const std::string& text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

int32_t KindOfExtension(const std::string& extension) {
    for (const auto& k : kKinds) {
        if (extension == k.upper || extension == k.lower) return k.kind;
    }
    return kKindOther;
}

uint64_t ParsePtpDateTime(const char16_t* text) {
    const std::string s = Utf16ToUtf8(text, 64);
    if (s.empty()) return 0;
    // Fifteen characters cover all the fixed positions read below; text after them is ignored.
    if (s.size() < 15 || s[8] != 'T') return kInvalidCaptureDate;
    std::tm tm{};
    const int year = ReadNumber(s, 0, 4), month = ReadNumber(s, 4, 2), day = ReadNumber(s, 6, 2);
    const int hour = ReadNumber(s, 9, 2), minute = ReadNumber(s, 11, 2), second = ReadNumber(s, 13, 2);
    // The lower bounds also catch the -1 of ReadNumber. A day too high for its month is left to
    // the check after mktime.
    if (year < 1904 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59) {
        return kInvalidCaptureDate;
    }
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime normalises 31 April into 1 May: such a date is no date.
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != day || tm.tm_mon != month - 1) {
        return kInvalidCaptureDate;
    }
    // 66 years with 17 leap days: 24107 days of 86400 seconds.
    constexpr int64_t kSeconds1904To1970 = 2082844800;
    return static_cast<uint64_t>(static_cast<int64_t>(t) + kSeconds1904To1970) << 16;
}

void ReceivedObjectList::Add(const ReceivedObjectRecord* records, std::size_t count) {
    if (records == nullptr) return;
    orvel::MutexLock guard(lock_);
    for (std::size_t i = 0; i < count; ++i) {
        std::string path;
        entries_.push_back(MakeEntry(records[i], path));
        indexByPath_[path] = entries_.size() - 1;
        // Pair reads the entry by its index, so it must come after the push_back.
        Pair(entries_.size() - 1);
    }
}

// Each picture or other non-movie object pairs with the first sound memo of
// the same camera folder and DCF number, whichever is announced first.
void ReceivedObjectList::Pair(std::size_t index) {
    ReceivedObjectEntry& added = entries_[index];
    if (added.type == kKindMovie || !PairableName(added.fileName)) return;
    // "DSC_0001.JPG" and "DSC_0001.WAV" in folder "100ABC" both give {"100ABC", "0001"}.
    PairKey key{added.folderName, added.fileName.substr(4, 4)};
    if (added.type == kKindSoundMemo) {
        // A later memo of the same key pairs with nothing; the first keeps its place.
        if (!firstMemo_.try_emplace(key, index).second) return;
        const auto waiting = unpaired_.find(key);
        if (waiting == unpaired_.end()) return;
        for (const std::size_t picture : waiting->second)
            entries_[picture].pairIndex = static_cast<int32_t>(index);
        // From now on firstMemo_ answers for this key, so later pictures no longer wait here.
        unpaired_.erase(waiting);
        return;
    }
    const auto memo = firstMemo_.find(key);
    if (memo != firstMemo_.end())
        added.pairIndex = static_cast<int32_t>(memo->second);
    else
        unpaired_[std::move(key)].push_back(index);
}

std::optional<ReceivedObjectEntry> ReceivedObjectList::Find(const char16_t* path) const {
    const std::string key = Utf16ToUtf8(path, kMaxObjectPathBytes);
    orvel::MutexLock guard(lock_);
    const auto found = indexByPath_.find(key);
    if (found == indexByPath_.end()) return std::nullopt;
    return entries_[found->second];
}

std::optional<ReceivedObjectEntry> ReceivedObjectList::EntryAt(std::size_t index) const {
    orvel::MutexLock guard(lock_);
    if (index >= entries_.size()) return std::nullopt;
    return entries_[index];
}

bool ReceivedObjectList::MarkReady(const char16_t* path) {
    const std::string key = Utf16ToUtf8(path, kMaxObjectPathBytes);
    orvel::MutexLock guard(lock_);
    const auto found = indexByPath_.find(key);
    if (found == indexByPath_.end()) return false;
    entries_[found->second].ready = true;
    return true;
}

std::optional<ReceivedObjectEntry> ReceivedObjectList::TakeNextReady() {
    orvel::MutexLock guard(lock_);
    for (auto& entry : entries_) {
        // A memo is never handed out by itself; it is reached through the pairIndex of its
        // picture. A picture whose memo is not announced yet has -1 there and does not wait.
        if (!entry.ready || entry.taken || entry.type == kKindSoundMemo) continue;
        // A picture waits for its sound memo, so that both are stored together.
        if (entry.pairIndex >= 0 && !entries_[static_cast<std::size_t>(entry.pairIndex)].ready) continue;
        // Set under the lock and before the copy, so no second call hands out the same entry.
        entry.taken = true;
        return entry;
    }
    return std::nullopt;
}

void ReceivedObjectList::Clear() {
    orvel::MutexLock guard(lock_);
    // All four go under one lock, since the maps hold indexes into entries_ that would otherwise
    // point at nothing or at later entries.
    indexByPath_.clear();
    entries_.clear();
    firstMemo_.clear();
    unpaired_.clear();
}

}  // namespace ovt
