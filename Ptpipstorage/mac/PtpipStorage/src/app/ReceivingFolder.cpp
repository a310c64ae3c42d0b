#include "ReceivingFolder.h"

#include "Ptpipstorage/FNFileUtils.h"
#include "Ptpipstorage/FNLogger.h"
#include "Ptpipstorage/TempFileName.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using State = FNObjectRecord::State;

FNString Narrow(const FNWideString& text) { return FNString(text.Text()); }

bool IsWhole(const FNWideString& path, uint32_t size)
{
    struct stat info {};
    return ::lstat(NativePath(path).Text(), &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) == size;
}

// The names of the records in the temporary folder.
std::vector<FNWideString> RecordNames(const FNWideString& folder)
{
    std::vector<FNWideString> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(NativePath(folder).Text()), ::closedir);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        size_t length = std::strlen(entry->d_name);
        if (length > 4 && std::strcmp(entry->d_name + length - 4, ".rec") == 0) names.emplace_back(entry->d_name);
    }
    return names;
}

// A received file the plug-in could not store goes aside instead of being lost.
void KeepNotStored(const FNWideString& path)
{
    FNWideString folder = NotStoredFolder();
    FNWideString target = JoinPath(folder, FileNamePart(path));
    // Made again when it is missing; another server making it at the same moment is fine.
    if (!folder.IsEmpty() && (CreateFolder(folder) || ItemExists(folder)) &&
        std::rename(NativePath(path).Text(), NativePath(target).Text()) == 0) {
        FN_LOG_ERROR("ImportObjectCallback : not stored, kept as '%s'", Narrow(target).Text());
        return;
    }
    FN_LOG_ERROR("ImportObjectCallback : not stored, left as '%s'", Narrow(path).Text());
}

}  // namespace

FNWideString NotStoredFolder()
{
    FNWideString folder = TemporaryFolder();
    return folder.IsEmpty() ? folder : JoinPath(folder, FNWideString(L"NotStored"));
}

FNReceivingFolder::Entry FNReceivingFolder::For(const FNWideString& path, const FNWideString& captureDate,
                                                const FNWideString& modDate, uint32_t size) const
{
    Entry entry;
    entry.record.deviceID = m_deviceID;
    entry.record.path = path;
    entry.record.captureDate = captureDate;
    entry.record.modDate = modDate;
    entry.record.size = size;
    FNWideString folder = TemporaryFolder();
    if (folder.IsEmpty()) return entry;
    entry.tempPath = JoinPath(folder, TempFileName(m_deviceID, path, captureDate, size));
    entry.recordPath = RecordPathFor(entry.tempPath);
    return entry;
}

bool FNReceivingFolder::Write(const Entry& entry, State state, bool durable)
{
    FNObjectRecord record = entry.record;
    record.state = state;
    return WriteObjectRecord(entry.recordPath, record, durable);
}

bool FNReceivingFolder::PrepareToReceive(const Entry& entry)
{
    std::lock_guard<std::mutex> guard(m_lock);
    FNObjectRecord found;
    if (ReadObjectRecord(entry.recordPath, found) && found.SameObject(entry.record) && found.state != State::Stored)
        return true;
    // A file nothing vouches for is not resumed: it may hold another object's bytes.
    if (ItemExists(entry.tempPath) && !DeleteItem(entry.tempPath)) return false;
    return Write(entry, State::Receiving, false);
}

bool FNReceivingFolder::MarkReceived(const Entry& entry)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return Write(entry, State::Received, true);
}

void FNReceivingFolder::MarkNotHandedOver(const Entry& entry)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Write(entry, State::Receiving, false);
}

void FNReceivingFolder::Confirmed(const FNWideString& recordPath)
{
    std::lock_guard<std::mutex> guard(m_lock);
    FNObjectRecord record;
    if (!ReadObjectRecord(recordPath, record)) return;
    if (record.state == State::Stored) {
        DeleteItem(recordPath);
    } else if (record.state == State::Received) {
        record.state = State::Confirmed;
        // A record that is lost in a power cut only delivers the object once more.
        WriteObjectRecord(recordPath, record, false);
    }
}

void FNReceivingFolder::Finished(const FNWideString& tempPath, bool stored)
{
    std::lock_guard<std::mutex> guard(m_lock);
    FNWideString recordPath = RecordPathFor(tempPath);
    FNObjectRecord record;
    bool recorded = ReadObjectRecord(recordPath, record);
    if (!stored) {
        KeepNotStored(tempPath);
        DeleteItem(recordPath);
        return;
    }
    if (recorded && record.state == State::Received) {
        // Stored before the camera was told: when it offers the object again,
        // the record answers for it.
        record.state = State::Stored;
        WriteObjectRecord(recordPath, record, true);
        DeleteItem(tempPath);
        return;
    }
    DeleteItem(tempPath);
    DeleteItem(recordPath);
}

bool FNReceivingFolder::AlreadyStored(const Entry& entry)
{
    std::lock_guard<std::mutex> guard(m_lock);
    FNObjectRecord found;
    if (!ReadObjectRecord(entry.recordPath, found) || !found.SameObject(entry.record) || found.state != State::Stored)
        return false;
    DeleteItem(entry.tempPath);
    DeleteItem(entry.recordPath);
    return true;
}

void FNReceivingFolder::ForgetStored()
{
    std::lock_guard<std::mutex> guard(m_lock);
    FNWideString folder = TemporaryFolder();
    if (folder.IsEmpty()) return;
    for (const FNWideString& name : RecordNames(folder)) {
        FNWideString recordPath = JoinPath(folder, name);
        FNObjectRecord record;
        if (ReadObjectRecord(recordPath, record) && record.deviceID == m_deviceID && record.state == State::Stored)
            DeleteItem(recordPath);
    }
}

std::vector<FNReceivingFolder::Entry> FNReceivingFolder::Recorded()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<Entry> entries;
    FNWideString folder = TemporaryFolder();
    if (folder.IsEmpty()) return entries;
    for (const FNWideString& name : RecordNames(folder)) {
        FNWideString recordPath = JoinPath(folder, name);
        FNObjectRecord record;
        if (!ReadObjectRecord(recordPath, record) || !(record.deviceID == m_deviceID)) continue;
        if (record.state != State::Received && record.state != State::Confirmed) continue;
        Entry entry = For(record.path, record.captureDate, record.modDate, record.size);
        entry.record.state = record.state;
        // Only a record under its own object's name counts.
        if (!(entry.recordPath == recordPath)) continue;
        if (!IsWhole(entry.tempPath, record.size)) {
            FN_LOG_ERROR("Recorded object '%s' has lost its file; record removed", Narrow(record.path).Text());
            DeleteItem(recordPath);
            continue;
        }
        entries.push_back(entry);
    }
    return entries;
}
