#include "ObjectRecord.h"

#include "FNFileUtils.h"
#include "orvel/log.h"
#include "orvel/unique_fd.h"
#include "orvel/write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace storage {

namespace {

constexpr char kHeader[] = "OvPtpipStorage object record 1";
// On a received record: the camera has been told (the record reads as confirmed).
constexpr char kConfirmedMark[] = "user.orvel.confirmed";
// The record as an attribute of the temporary file itself, in the text of a record file.
constexpr char kRecordAttribute[] = "user.orvel.record";
constexpr size_t kMaxRecordBytes = 64 * 1024;
// In the order of FNObjectRecord::State.
constexpr const char* kStateNames[] = {"receiving", "received", "confirmed", "stored"};

// Printable ASCII but '%' stays; every other character is %XXXXXXXX, so any
// text (control characters, unpaired UTF-16 units) reads back exactly.
std::string RecordFieldText(const FNWideString& text) {
    std::string out;
    char code[12];
    for (int32_t i = 0; i < text.Length(); ++i) {
        auto ch = uint32_t(text.CharAt(i));
        if (ch > 0x20 && ch < 0x7F && ch != '%') {
            out += char(ch);
        } else {
            std::snprintf(code, sizeof code, "%%%08X", ch);
            out += code;
        }
    }
    return out;
}

bool RecordFieldValue(const std::string& text, FNWideString& value) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        auto ch = static_cast<unsigned char>(text[i]);
        if (ch == '%') {
            if (i + 8 >= text.size()) return false;
            uint32_t code = 0;
            for (size_t k = i + 1; k <= i + 8; ++k) {
                int digit = std::isxdigit(static_cast<unsigned char>(text[k]))
                                ? (text[k] <= '9' ? text[k] - '0' : (text[k] | 0x20) - 'a' + 10)
                                : -1;
                if (digit < 0) return false;
                code = code << 4 | uint32_t(digit);
            }
            if (code == 0) return false;
            out += wchar_t(code);
            i += 8;
        } else if (ch > 0x20 && ch < 0x7F) {
            out += wchar_t(ch);
        } else {
            return false;
        }
    }
    value = FNWideString(out.c_str());
    return true;
}

// The next "key=value" line, its value in `value`.
bool TakeLine(const std::string& text, size_t& at, const char* key, std::string& value) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t keyLength = std::strlen(key);
    if (line.compare(0, keyLength, key) != 0 || line.size() <= keyLength || line[keyLength] != '=')
        return false;
    value = line.substr(keyLength + 1);
    return true;
}

// A decimal number of at most 32 bits, digits only.
bool ReadU32(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long long number = std::stoull(text);
    if (number > UINT32_MAX) return false;
    value = uint32_t(number);
    return true;
}

}  // namespace

bool FNObjectRecord::SameObject(const FNObjectRecord& other) const {
    return deviceID == other.deviceID && path == other.path && captureDate == other.captureDate &&
           size == other.size && twin == other.twin;
}

FNWideString TempPathFor(const FNWideString& recordPath) {
    return recordPath.Head(recordPath.Length() - 4) + L".tmp";
}

FNWideString RecordPathFor(const FNWideString& tempPath) {
    FNWideString stem = tempPath;
    if (stem.Length() >= 4 && stem.Substring(stem.Length() - 4) == FNWideString(L".tmp"))
        stem = stem.Head(stem.Length() - 4);
    return stem + L".rec";
}

namespace {

std::string StagingPath(const FNString& target) { return std::string(target.Text()) + ".new"; }

std::string RecordText(const FNObjectRecord& record) {
    std::string text = std::string(kHeader) + "\n";
    text += std::string("state=") + kStateNames[int(record.state)] + "\n";
    text += "device=" + RecordFieldText(record.deviceID) + "\n";
    text += "path=" + RecordFieldText(record.path) + "\n";
    text += "captured=" + RecordFieldText(record.captureDate) + "\n";
    text += "modified=" + RecordFieldText(record.modDate) + "\n";
    text += "size=" + std::to_string(record.size) + "\n";
    if (record.twin) text += "twin=" + std::to_string(*record.twin) + "\n";
    return text;
}

// A record's text, read back exactly or not at all; `fd` holds it and the
// confirmed mark a received one may bear.
bool ParseRecord(const std::string& text, int fd, FNObjectRecord& record) {
    size_t at = 0;
    std::string state, device, path, captured, modified, size;
    if (text.compare(0, sizeof kHeader - 1, kHeader) != 0 || text.size() < sizeof kHeader ||
        text[sizeof kHeader - 1] != '\n')
        return false;
    at = sizeof kHeader;
    if (!TakeLine(text, at, "state", state) || !TakeLine(text, at, "device", device) ||
        !TakeLine(text, at, "path", path) || !TakeLine(text, at, "captured", captured) ||
        !TakeLine(text, at, "modified", modified) || !TakeLine(text, at, "size", size))
        return false;
    std::string twin;
    const bool isTwin = at != text.size();
    if (isTwin && (!TakeLine(text, at, "twin", twin) || at != text.size())) return false;
    FNObjectRecord read;
    auto name = std::find(std::begin(kStateNames), std::end(kStateNames), state);
    if (name == std::end(kStateNames)) return false;
    read.state = FNObjectRecord::State(name - std::begin(kStateNames));
    char mark = 0;
    if (read.state == FNObjectRecord::State::Received && ::fgetxattr(fd, kConfirmedMark, &mark, 1) == 1 &&
        mark == '1')
        read.state = FNObjectRecord::State::Confirmed;
    if (!ReadU32(size, read.size)) return false;
    if (isTwin && !ReadU32(twin, read.twin.emplace())) return false;
    if (!RecordFieldValue(device, read.deviceID) || !RecordFieldValue(path, read.path) ||
        !RecordFieldValue(captured, read.captureDate) || !RecordFieldValue(modified, read.modDate))
        return false;
    record = read;
    return true;
}

// The record a temporary file bears as its attribute. One that does not read
// back vouches for nothing: it goes, once, with a line in the journal.
bool ReadRecordOnFile(const FNString& tempPath, FNObjectRecord& record) {
    const orvel::UniqueFd fd(::open(tempPath.Text(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    std::string text(kMaxRecordBytes, '\0');
    const ssize_t got = ::fgetxattr(fd.get(), kRecordAttribute, text.data(), text.size());
    if (got < 0 && (errno == ENODATA || errno == ENOTSUP)) return false;
    text.resize(got < 0 ? 0 : size_t(got));
    if (got >= 0 && ParseRecord(text, fd.get(), record)) return true;
    orvel::logFormatted(orvel::LogLevel::Warning,
                        "OvPtpipStorage: the record on %s is damaged (%s); it is removed, and the file is "
                        "a partial one that nothing vouches for",
                        orvel::escapedForLog(tempPath.Text()).c_str(),
                        got < 0 ? std::strerror(errno) : "it does not read back");
    ::fremovexattr(fd.get(), kRecordAttribute);
    ::fremovexattr(fd.get(), kConfirmedMark);
    return false;
}

// The record under its staging name, synced when `durable`.
bool WriteStaging(const FNString& target, const FNObjectRecord& record, bool durable) {
    const std::string text = RecordText(record);
    const std::string staging = StagingPath(target);
    int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = orvel::writeAll(fd, text) && (!durable || ::fsync(fd) == 0);
    written = ::close(fd) == 0 && written;
    if (!written) ::unlink(staging.c_str());
    return written;
}

// The staged record takes its name once `beforeRename` agrees.
bool RenameStaging(const FNString& target, const std::function<bool()>& beforeRename) {
    const std::string staging = StagingPath(target);
    if ((beforeRename && !beforeRename()) || ::rename(staging.c_str(), target.Text()) != 0) {
        ::unlink(staging.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool WriteObjectRecord(const FNWideString& recordPath, const FNObjectRecord& record, bool durable,
                       const std::function<bool()>& beforeRename) {
    FNString target = NativePath(recordPath);
    if (target.IsEmpty() || !WriteStaging(target, record, durable) || !RenameStaging(target, beforeRename))
        return false;
    return !durable || SyncFolder(ParentPath(recordPath));
}

bool StageObjectRecord(const FNWideString& recordPath, const FNObjectRecord& record) {
    FNString target = NativePath(recordPath);
    return !target.IsEmpty() && WriteStaging(target, record, true);
}

bool CommitObjectRecord(const FNWideString& recordPath, const std::function<bool()>& beforeRename) {
    FNString target = NativePath(recordPath);
    return !target.IsEmpty() && RenameStaging(target, beforeRename) && SyncFolder(ParentPath(recordPath));
}

void RemoveStagedObjectRecord(const FNWideString& recordPath) {
    FNString target = NativePath(recordPath);
    if (!target.IsEmpty()) ::unlink(StagingPath(target).c_str());
}

bool ConfirmObjectRecord(const FNWideString& recordPath, const FNObjectRecord& record) {
    FNString target = NativePath(recordPath);
    if (target.IsEmpty()) return false;
    if (::lsetxattr(target.Text(), kConfirmedMark, "1", 1, 0) == 0) return true;
    // No record file: the record is the temporary file's attribute, and the mark goes beside it.
    if (errno == ENOENT) {
        FNString onFile = NativePath(TempPathFor(recordPath));
        return !onFile.IsEmpty() && ::lsetxattr(onFile.Text(), kConfirmedMark, "1", 1, 0) == 0;
    }
    if (errno != ENOTSUP) return false;
    FNObjectRecord confirmed = record;
    confirmed.state = FNObjectRecord::State::Confirmed;
    // Synced before it takes the received record's name: unsynced, a power cut could leave that
    // name over an empty file, which vouches for nothing, and the picture would go as a partial one.
    return WriteObjectRecord(recordPath, confirmed);
}

bool ReadObjectRecord(const FNWideString& recordPath, FNObjectRecord& record) {
    FNString source = NativePath(recordPath);
    if (source.IsEmpty()) return false;
    const orvel::UniqueFd fd(::open(source.Text(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return errno == ENOENT && ReadRecordOnFile(NativePath(TempPathFor(recordPath)), record);
    std::string text(kMaxRecordBytes + 1, '\0');
    size_t got = 0;
    for (ssize_t n; got < text.size() && (n = ::read(fd.get(), &text[got], text.size() - got)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        got += size_t(n);
    }
    text.resize(got);
    // A record file that vouches for nothing (a stored record's new name over content a power cut
    // took) does not hide the record on the file.
    return (got <= kMaxRecordBytes && ParseRecord(text, fd.get(), record)) ||
           ReadRecordOnFile(NativePath(TempPathFor(recordPath)), record);
}

bool WriteObjectRecordOnFile(int fd, const FNObjectRecord& record, bool mayBeMarked) {
    const std::string text = RecordText(record);
    // A confirmed mark an earlier record of the file left does not speak for this one.
    if (mayBeMarked && ::fremovexattr(fd, kConfirmedMark) != 0 && errno != ENODATA) return false;
    return ::fsetxattr(fd, kRecordAttribute, text.data(), text.size(), 0) == 0;
}

void RemoveRecordFromFile(const FNWideString& path) {
    FNString native = NativePath(path);
    if (native.IsEmpty()) return;
    ::lremovexattr(native.Text(), kRecordAttribute);
    ::lremovexattr(native.Text(), kConfirmedMark);
}

void RemoveObjectRecord(const FNWideString& recordPath) {
    DeleteItem(recordPath);
    RemoveRecordFromFile(TempPathFor(recordPath));
}

}  // namespace storage
