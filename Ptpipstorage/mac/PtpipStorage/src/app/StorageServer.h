// The storage server's session with one camera: binds the transfer plug-in,
// opens the camera, runs the transfer-job loop and receives every object the
// camera offers into a resumable temporary file.
#pragma once

#include "CommitWait.h"

#include "Ptpipstorage/LmTransferJob.h"
#include "Ptpipstorage/PTPInitiator.h"
#include "Ptpipstorage/StorageServerPlugin.h"

#include "orvel/bundle.h"

#include <cstdint>
#include <optional>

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

    bool LoadPlugin();
    void UnloadPlugin();
    int32_t GetTransferJob(uint32_t jobResult, LmTransferJob& job, uint16_t& response);
    int32_t ImportObject(uint32_t handle, const STSVRPL_OBJINFO& object, uint32_t& jobResult);
    FNWideString CreateTempFilePath(const STSVRPL_OBJINFO& object) const;
    int32_t ReceiveObject(uint32_t handle, uint32_t size, const FNWideString& path, uint32_t& receiveResult);

    static void CommitCallback(STSVRPL_PLUGIN* plugin, void* context);
    static void ImportObjectCallback(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object,
                                     const char16_t* tempFilePath, uint32_t storeResult, void* context);

private:
    void CommitAndWait();
    bool StopRequested() { return IsStopRequested(0); }

    FNCommitWait m_commitPending;
    FNWideString m_pluginPath;
    FNWideString m_deviceID;
    FNWideString m_friendlyName;
    std::optional<orvel::Bundle> m_refPlugin;
    STSVRPL_PLUGIN* m_plugin = nullptr;
};

// The folder inside the temporary folder where objects the plug-in could not
// store are kept.
FNWideString NotStoredFolder();
