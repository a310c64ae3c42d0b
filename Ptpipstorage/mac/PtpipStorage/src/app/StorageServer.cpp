#include "StorageServer.h"

#include "FNAssert.h"
#include "FNFileUtils.h"
#include "FNLogger.h"
#include "FNStringConvert.h"
#include "PTPCodeNames.h"

#include "orvel/unique_fd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace storage {

namespace {

constexpr uint32_t kChunkSize = 0x100000;
// An object of at most this size is synced once, not chunk by chunk: it is
// received afresh rather than resumed when it is cut before it is synced.
constexpr uint32_t kSyncedOnceMaxSize = 8 * kChunkSize;
// A larger object is synced each time this much more of it arrived (writeback
// of each chunk starts at once): a power cut takes back at most this much of
// it, a killed process nothing.
constexpr uint64_t kSyncedTail = 32 * uint64_t(kChunkSize);
constexpr uint64_t kMaxTransferJob = 64 * 1024;  // a job holds three PTP strings at most

// UTF-16 copy (each wide character's low 16 bits); never null.
std::unique_ptr<char16_t[]> ToUTF16(const FNWideString& text) {
    std::unique_ptr<char16_t[]> units(text.CopyUTF16());
    if (!units) units.reset(new char16_t[1]{0});
    return units;
}

FNWideString FromUTF16(const char16_t* units) {
    FNWideString text;
    if (units) text.SetFromUTF16(units, -1);
    return text;
}

}  // namespace

FNStorageServer::FNStorageServer() = default;

FNChunkWriter& FNStorageServer::Writer() {
    if (!m_writer) m_writer = std::make_unique<FNChunkWriter>();
    return *m_writer;
}

FNStorageServer::~FNStorageServer() { StopAndJoin(); }

void FNStorageServer::SetPluginDll(const FNWideString& path) {
    m_pluginPath = BesideBundle(path);
    FN_LOG_INFO("SetPluginDll : Dll set to '%s'", Narrow(m_pluginPath).Text());
}

void FNStorageServer::SetDeviceID(const FNWideString& id) {
    m_deviceID = id;
    FN_LOG_INFO("Device ID set to '%s'", Narrow(m_deviceID).Text());
}

void FNStorageServer::SetFriendlyName(const FNWideString& name) {
    m_friendlyName = name;
    FN_LOG_INFO("Friendly name set to to '%s'", Narrow(m_friendlyName).Text());
}

bool FNStorageServer::LoadPlugin() {
    FN_ASSERT(!m_refPlugin, "m_refPlugin == NULL");
    m_refPlugin = orvel::Bundle::open(Narrow(m_pluginPath).Text());
    if (!m_refPlugin) {
        FN_LOG_INFO("Plugin : '%s' not found.", Narrow(m_pluginPath).Text());
        return false;
    }
    std::unique_ptr<char16_t[]> friendlyName = ToUTF16(m_friendlyName);
    std::unique_ptr<char16_t[]> deviceID = ToUTF16(m_deviceID);
    STSVRPL_CREATE_INFO info{friendlyName.get(), deviceID.get()};
    auto create =
        reinterpret_cast<STSVRPL_CREATE_PLUGIN_FN>(m_refPlugin->lookUpEntry(STSVRPL_CREATE_PLUGIN_ENTRY));
    int32_t result = 100;
    if (create) {
        result = create(&m_plugin, &info);
        if (result != STSVRPL_OK) FN_LOG_INFO("LoadPlugin : StSvrPlCreatePlugin failed (%d)", result);
    } else {
        FN_LOG_INFO("LoadPlugin - StSvrPlCreatePlugin returned error.");
    }
    if (result != STSVRPL_OK || !m_plugin) {
        m_plugin = nullptr;
        m_refPlugin.reset();
        return false;
    }
    return true;
}

void FNStorageServer::UnloadPlugin() {
    if (!m_refPlugin) return;
    if (m_plugin) m_plugin->vft->Release(m_plugin);
    m_plugin = nullptr;
    m_refPlugin.reset();
}

void FNStorageServer::Run() {
    m_received = std::make_unique<FNReceivingFolder>(m_deviceID);
    bool loaded = LoadPlugin();
    if (loaded && !StopRequested()) DeliverRecordedObjects();
    m_received->RemovePartialsPastLimits(FNWideString());
    if (!loaded) {
        m_status = kPTPFail;
        m_openFailed = true;
    } else if (m_status == 0 && !StopRequested()) {
        m_status = InitializeDevice();
        m_openFailed = m_status != 0;
        FN_LOG_INFO("InitializeDevice returned %s", PTPStatusName(m_status).Text());
    }

    PTPDeviceInfo deviceInfo;
    uint16_t response = ptpwire::kRspOk;
    if (m_status == 0) {
        if (!StopRequested()) {
            m_status = GetDeviceInfo(deviceInfo, response);
            if (m_status == 0 && response == ptpwire::kRspOk) deviceInfo.Dump();
        }
        if (m_status == 0 && !StopRequested()) {
            m_status = OpenSession(response);
            if (m_status == 0 && response != ptpwire::kRspOk) m_status = kPTPFail;
        }
    }

    for (;;) {
        LmTransferJob job;
        if (m_status == 0 && !StopRequested()) m_status = GetTransferJob(ptpwire::kRspOk, job, response);
        if (job.transferJob == LM_END_OF_TRANSFER_SESSION) break;

        bool handledJob = false;
        while (m_status == 0 && response == ptpwire::kRspOk && !StopRequested()) {
            uint32_t jobResult = ptpwire::kRspOk;
            if (job.transferJob == LM_TRANSFER_OBJECT) {
                std::unique_ptr<char16_t[]> path = ToUTF16(job.objPath);
                std::unique_ptr<char16_t[]> capDate = ToUTF16(job.objCapDate);
                STSVRPL_OBJINFO object{path.get(), capDate.get(), job.objSize};
                m_status = ImportObject(job.objHandle, object, job.objModDate, jobResult);
            } else {
                jobResult = ptpwire::kRspGeneralError;
            }
            // A fresh job: what an earlier one decoded must not leak into it.
            job = LmTransferJob();
            if (m_status == 0 && !StopRequested()) m_status = GetTransferJob(jobResult, job, response);
            handledJob = true;
            if (job.transferJob == LM_END_OF_TRANSFER_SESSION) break;
        }
        if (!handledJob) break;
        CommitAndWait();
    }

    CloseDevice();
    if (loaded) UnloadPlugin();
}

void FNStorageServer::DeliverRecordedObjects() {
    bool handedOver = false;
    for (const FNReceivingFolder::Entry& entry : m_received->Recorded()) {
        FN_LOG_INFO("Recorded object '%s', received in an earlier session, goes to the plug-in",
                    Narrow(entry.record.path).Text());
        std::unique_ptr<char16_t[]> path = ToUTF16(entry.record.path);
        std::unique_ptr<char16_t[]> capDate = ToUTF16(entry.record.captureDate);
        STSVRPL_OBJINFO object{path.get(), capDate.get(), entry.record.size};
        uint8_t accepted = 0;
        int32_t result = m_plugin->vft->QueryObject(m_plugin, &object, &accepted);
        if (result != STSVRPL_OK) {
            FN_LOG_INFO("   returned ERROR - %d", result);  // kept for the next start
            continue;
        }
        if (!accepted) {
            FN_LOG_INFO("   returned NOTACCEPTED");
            m_received->Finished(entry.tempPath, false, "the plug-in did not accept it");
            continue;
        }
        std::unique_ptr<char16_t[]> units = ToUTF16(entry.tempPath);
        result = m_plugin->vft->TransferObject(m_plugin, &object, units.get(),
                                               &FNStorageServer::ImportObjectCallback, this);
        if (result != STSVRPL_OK) {
            FN_LOG_INFO("   returned ERROR - %d", result);
            continue;
        }
        FN_LOG_INFO("   returned OK");
        handedOver = true;
    }
    if (handedOver) CommitAndWait();
}

void FNStorageServer::CommitAndWait() {
    m_commitPending.Arm();
    m_plugin->vft->Commit(m_plugin, &FNStorageServer::CommitCallback, this);
    m_commitPending.Wait();
}

int32_t FNStorageServer::GetTransferJob(uint32_t jobResult, LmTransferJob& job, uint16_t& response) {
    PtpiCommand cmd{};
    cmd.opCode = 0x9010;
    cmd.paramCount = 1;
    cmd.params[0] = jobResult;
    PtpiResponse rsp;
    PTPBuffer data;
    int32_t status = ExecuteCommand(&cmd, &rsp, nullptr, &data, kMaxTransferJob);
    if (status != 0) return status;
    // The camera has the job result: the object handed over last is delivered in its eyes.
    if (!m_unconfirmed.IsEmpty()) {
        m_received->Confirmed(m_unconfirmed);
        m_unconfirmed = FNWideString();
    }
    response = rsp.respCode;
    if (response != ptpwire::kRspOk) return 0;
    FNString problem;
    if ((status = job.Parse(data, &problem)) != 0) {
        FN_LOG_ERROR("GetTransferJob - LmTransferJob dataset refused: %s", problem.Text());
        return status;
    }
    job.Dump();
    if (job.transferJob == LM_END_OF_TRANSFER_SESSION) m_received->ForgetStored();
    return 0;
}

int32_t FNStorageServer::ImportObject(uint32_t handle, const STSVRPL_OBJINFO& object,
                                      const FNWideString& modDate, uint32_t& jobResult) {
    jobResult = ptpwire::kRspOk;
    FNReceivingFolder::Entry entry = m_received->ForOffer(
        handle, FromUTF16(object.path), FromUTF16(object.captureDate), modDate, object.size);
    if (m_received->AlreadyStored(entry)) {
        // Stored in an earlier session that ended before the camera was told.
        FN_LOG_INFO("   already stored");
        return 0;
    }
    uint8_t accepted = 0;
    int32_t result = m_plugin->vft->QueryObject(m_plugin, &object, &accepted);
    if (result != STSVRPL_OK) {
        FN_LOG_INFO("   returned ERROR - %d", result);
        jobResult = ptpwire::kRspGeneralError;
    } else {
        FN_LOG_INFO(accepted ? "   returned ACCEPTED" : "   returned NOTACCEPTED");
    }
    if (!accepted || jobResult != ptpwire::kRspOk) return 0;

    if (entry.tempPath.IsEmpty()) {
        FN_LOG_ERROR("ImportObject - CreateTempFilePath retuned ERROR");
        jobResult = ptpwire::kRspGeneralError;
        return 0;
    }
    m_received->RemovePartialsPastLimits(entry.tempPath);
    const bool syncedOnce = object.size <= kSyncedOnceMaxSize;
    bool resumes = false;
    if (!m_received->PrepareToReceive(entry, !syncedOnce, resumes)) {
        FN_LOG_ERROR("ImportObject - cannot prepare '%s'", Narrow(entry.tempPath).Text());
        jobResult = ptpwire::kRspGeneralError;
        return 0;
    }
    orvel::UniqueFd file(OpenForReceiving(entry.tempPath));
    if (!file) {
        jobResult = ptpwire::kRspGeneralError;
        return 0;
    }
    // A resumed file is vouched for by its record: what is added to it is
    // synced chunk by chunk.
    const bool syncEachChunk = !syncedOnce || resumes;
    // The received record is an attribute of the file, made durable by the
    // file's own sync. Where the file system keeps none, the record of an
    // object of several chunks is written and synced under its staging name
    // on the writer while the rest arrives, so that only its name waits for
    // the data; one of a single chunk leaves no time for it there.
    bool staged = false;  // the writer's, read once Finish has waited for it
    const bool staging = object.size > kChunkSize && !m_received->RecordsOnFiles();
    if (staging) Writer().RunInBackground([&] { staged = m_received->StageReceived(entry); });
    uint32_t receiveResult = ptpwire::kRspOk;
    int32_t status = ReceiveObject(handle, object.size, file.get(), syncEachChunk, receiveResult);
    if (status != 0 || receiveResult != ptpwire::kRspOk) {
        // Synced by now, so what arrived can be resumed.
        uint64_t arrived = 0;
        if (Writer().Finish() && !syncEachChunk && GetFileSize(file.get(), arrived) && arrived > 0)
            m_received->KeepToResume(entry);
        if (staged) m_received->DropStaged(entry);
        if (status != 0) return status;
        jobResult = receiveResult == ptpwire::kRspIncompleteTransfer ? ptpwire::kRspIncompleteTransfer
                                                                     : ptpwire::kRspGeneralError;
        return 0;
    }
    // Durable before the next job request tells the camera the object is
    // received.
    bool recorded = false;
    bool onFile = false;
    if (!staging) {
        const bool durable = Writer().Finish(
            file.get(), [&] { return onFile = m_received->RecordOnFile(entry, file.get(), resumes); });
        recorded = onFile ? m_received->MarkReceivedOnFile(entry, durable)
                          : m_received->MarkReceived(entry, [durable] { return durable; });
    } else {
        // The file is synced while its record is.
        Writer().SyncInBackground();
        // Staged on the writer (or not, when that failed): `staged` is known once Finish has
        // waited for the writer, and the file's sync is all that is left.
        const bool dataDurable = Writer().Finish();
        const auto durable = [dataDurable] { return dataDurable; };
        recorded = staged ? m_received->MarkStagedReceived(entry, durable)
                          : m_received->MarkReceived(entry, durable);
    }
    if (!recorded) {
        Writer().Finish();
        FN_LOG_ERROR("ImportObject - cannot record '%s' as received", Narrow(entry.tempPath).Text());
        jobResult = ptpwire::kRspGeneralError;
        return 0;
    }
    // Whole and synced: the file may become the user's own. Only a file synced
    // chunk by chunk (now or by an earlier session) bears a synced mark.
    if (syncEachChunk) RemoveSyncedMark(file.get());
    file.reset();

    std::unique_ptr<char16_t[]> units = ToUTF16(entry.tempPath);
    result = m_plugin->vft->TransferObject(m_plugin, &object, units.get(),
                                           &FNStorageServer::ImportObjectCallback, this);
    if (result != STSVRPL_OK) {
        FN_LOG_INFO("   returned ERROR - %d", result);
        jobResult = ptpwire::kRspGeneralError;
        m_received->KeepToResume(entry);
    } else {
        FN_LOG_INFO("   returned OK");
        m_unconfirmed = entry.recordPath;
    }
    return 0;
}

FNWideString FNStorageServer::CreateTempFilePath(const STSVRPL_OBJINFO& object) const {
    return m_received->For(FromUTF16(object.path), FromUTF16(object.captureDate), FNWideString(), object.size)
        .tempPath;
}

int32_t FNStorageServer::ReceiveObject(uint32_t handle, uint32_t size, int fd, bool syncEachChunk,
                                       uint32_t& receiveResult) {
    receiveResult = ptpwire::kRspOk;
    uint64_t onDisk = 0;
    if (!GetFileSize(fd, onDisk)) {
        receiveResult = ptpwire::kRspGeneralError;
        onDisk = 0;
    }
    if (onDisk > size) {
        // Not this object's bytes: receive it afresh.
        onDisk = ::ftruncate(fd, 0) == 0 ? 0 : onDisk;
        if (onDisk != 0) receiveResult = ptpwire::kRspGeneralError;
    }
    // After a restart of the machine only what was synced counts.
    if (syncEachChunk) onDisk = ResumePoint(fd, onDisk);
    // Where the file keeps its synced mark, a sync every kSyncedTail bytes;
    // elsewhere every chunk is synced. What is there now is durable already.
    const bool syncedTail = syncEachChunk && WriteSyncedMark(fd, onDisk);
    uint32_t offset = uint32_t(onDisk);
    int32_t status = 0;
    FNChunkWriter& writer = Writer();
    auto chunk = std::make_unique<PTPBuffer>();
    while (offset < size && receiveResult == ptpwire::kRspOk) {
        uint16_t response = 0;
        // The chunk before may still be going to disk meanwhile.
        status = GetPartialObject(handle, offset, kChunkSize, *chunk, response);
        if (status == kPTPInvalidBufferSize) {
            // More than asked for: refused unread.
            receiveResult = ptpwire::kRspGeneralError;
            status = 0;
            break;
        }
        if (status != 0) break;
        receiveResult = response;
        if (response != ptpwire::kRspOk) break;
        uint64_t got = chunk->GetSize();
        if (got == 0 || got > size - offset) {
            // An empty chunk would repeat for ever; one past the end is not this object.
            FN_LOG_ERROR("ReceiveObject - chunk of %llu bytes at offset %u of %u refused",
                         static_cast<unsigned long long>(got), offset, size);
            receiveResult = ptpwire::kRspGeneralError;
            break;
        }
        const bool sync =
            syncEachChunk && (!syncedTail || (offset + got) / kSyncedTail != offset / kSyncedTail);
        const bool last = offset + got == size;
        if (!(last ? writer.WriteLast(fd, *chunk, offset, sync) : writer.Write(fd, chunk, offset, sync))) {
            receiveResult = ptpwire::kRspGeneralError;
            break;
        }
        offset += uint32_t(got);
    }
    return status;
}

void FNStorageServer::CommitCallback(STSVRPL_PLUGIN* /*plugin*/, void* context) {
    if (context) static_cast<FNStorageServer*>(context)->m_commitPending.Complete();
}

void FNStorageServer::ImportObjectCallback(STSVRPL_PLUGIN* /*plugin*/, const STSVRPL_OBJINFO* /*object*/,
                                           const char16_t* tempFilePath, uint32_t storeResult,
                                           void* context) {
    FNWideString path = FromUTF16(tempFilePath);
    // Only files of our own folder are ours to remove.
    if (!context || path.IsEmpty() || !(ParentPath(path) == TemporaryFolder())) return;
    static_cast<FNStorageServer*>(context)->m_received->Finished(path, storeResult == STSVRPL_STORED);
}

}  // namespace storage
