// Single-instance control of the storage server: one instance per camera. A
// newer instance asks every older one to quit the session for its camera and
// waits for each answer. A lock file that the kernel releases when its holder
// dies serialises the check among all instances; each instance answers quit
// requests on a local message socket of its own, which takes requests only
// from processes of its own user (or root).
#pragma once

#include "Ptpipstorage/FNString.h"

#include "orvel/local_messages.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>

namespace storage {

class FNInstanceManager {
public:
    using QuitCallback = bool (*)(void* context);

    virtual ~FNInstanceManager() = default;
    virtual bool Init(const FNWideString& deviceID) = 0;
    virtual bool CheckInstances() = 0;
    // Answers the quit requests that arrive within a tenth of a second.
    virtual void Idle() = 0;

    QuitCallback m_quitCallback = nullptr;
    void* m_quitContext = nullptr;
};

class FNInstanceManagerMac : public FNInstanceManager {
public:
    // `lockFolder` holds the lock file of the check.
    explicit FNInstanceManagerMac(std::filesystem::path lockFolder);
    ~FNInstanceManagerMac() override;

    bool Init(const FNWideString& deviceID) override;
    bool CheckInstances() override;
    void Idle() override;

    // Takes the check's lock and never returns it (a debugging aid).
    bool HoldLockForever();

private:
    bool OpenLock();
    // The answer of the instance `pid` (1: it served the camera and has
    // stopped, 0: it serves another), or -1 when none came.
    int32_t SendQuitRequest(pid_t pid, const FNString& deviceID) const;
    std::string AnswerQuitRequest(const orvel::LocalMessage& message);

    FNWideString m_deviceID;
    FNWideString m_processName;
    std::filesystem::path m_lockFolder;
    int m_lockFd = -1;
    std::unique_ptr<orvel::LocalMessageServer> m_server;
};

}  // namespace storage
