// Single-instance control of the storage server: one instance per camera. A
// newer instance asks every older one to quit the session for its camera and
// waits for each answer. A lock file serialises the check among all
// instances; each instance listens on a socket of its own for quit requests,
// which only processes of the same user may send.
#pragma once

#include "Ptpipstorage/FNString.h"

#include <filesystem>
#include <sys/types.h>

class FNInstanceManager {
public:
    using QuitCallback = bool (*)(void* context);

    virtual ~FNInstanceManager() = default;
    virtual bool Init(const FNWideString& deviceID) = 0;
    virtual bool CheckInstances() = 0;
    // Answers at most one pending quit request, waiting about a second for one.
    virtual void Idle() = 0;

    QuitCallback m_quitCallback = nullptr;
    void* m_quitContext = nullptr;
};

class FNInstanceManagerMac : public FNInstanceManager {
public:
    // `folder` holds the lock file and the instances' sockets.
    explicit FNInstanceManagerMac(std::filesystem::path folder);
    ~FNInstanceManagerMac() override;

    bool Init(const FNWideString& deviceID) override;
    bool CheckInstances() override;
    void Idle() override;

    // Takes the check's lock and never returns it (a debugging aid).
    bool HoldLockForever();

    // The path of the socket on which the instance `pid` listens.
    std::filesystem::path SocketPath(pid_t pid) const;
    // Sends one quit request; the answer (1: that instance served the camera and
    // has stopped, 0: it serves another), or -1 when none came.
    int32_t SendQuitRequest(pid_t pid, const FNString& deviceID) const;

private:
    bool OpenLock();
    void HandleRequest(int connection);

    FNWideString m_deviceID;
    FNWideString m_processName;
    std::filesystem::path m_folder;
    int m_lockFd = -1;
    int m_listenFd = -1;
};
