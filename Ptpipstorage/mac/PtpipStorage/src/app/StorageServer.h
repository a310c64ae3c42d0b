// The storage server's session with one camera: binds the transfer plug-in,
// opens the camera, runs the transfer-job loop and receives every object the
// camera offers into a resumable temporary file.
#pragma once

#include "ChunkWriter.h"
#include "CommitWait.h"
#include "ReceivingFolder.h"

#include "LmTransferJob.h"
#include "PTPInitiator.h"
#include "Ptpipstorage/StorageServerPlugin.h"

#include "orvel/bundle.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace storage {

class FNStorageServer : public FNPTPInitiator {
public:
    FNStorageServer();
    ~FNStorageServer() override;

    void SetPluginDll(const FNWideString& path);
    void SetDeviceID(const FNWideString& id);
    void SetFriendlyName(const FNWideString& name);
    FNWideString GetDeviceID() const { return m_deviceID; }
    FNWideString GetFriendlyName() const { return m_friendlyName; }

    void Run() override;
    // Whether the session could not be opened (no plug-in, or the camera not
    // reached): the program then reports a failure, not success.
    bool OpenFailed() const { return m_openFailed; }

    bool LoadPlugin();
    void UnloadPlugin();
    int32_t GetTransferJob(uint32_t jobResult, LmTransferJob& job, uint16_t& response);
    // `modDate` goes into the object's record beside the fields the camera gives for it.
    int32_t ImportObject(uint32_t handle, const STSVRPL_OBJINFO& object, const FNWideString& modDate,
                         uint32_t& jobResult);
    FNWideString CreateTempFilePath(const STSVRPL_OBJINFO& object) const;
    // Receives into `fd` from its size on; the chunks may still be going to
    // disk on return (Writer().Finish() waits for them).
    int32_t ReceiveObject(uint32_t handle, uint32_t size, int fd, bool syncEachChunk,
                          uint32_t& receiveResult);

    static void CommitCallback(STSVRPL_PLUGIN* plugin, void* context);
    static void ImportObjectCallback(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object,
                                     const char16_t* tempFilePath, uint32_t storeResult, void* context);

private:
    void CommitAndWait();
    // Hands the objects received in an earlier session, and not yet stored,
    // to the plug-in and waits until it has finished them.
    void DeliverRecordedObjects();
    FNChunkWriter& Writer();
    bool StopRequested() { return IsStopRequested(0); }

    FNCommitWait m_commitPending;
    FNWideString m_pluginPath;
    FNWideString m_deviceID;
    FNWideString m_friendlyName;
    std::optional<orvel::Bundle> m_refPlugin;
    STSVRPL_PLUGIN* m_plugin = nullptr;
    // Made when the session starts, once the device identifier is known.
    std::unique_ptr<FNReceivingFolder> m_received;
    // The record of the object handed over last, until the camera is told.
    FNWideString m_unconfirmed;
    std::unique_ptr<FNChunkWriter> m_writer;
    bool m_openFailed = false;
};

}  // namespace storage
