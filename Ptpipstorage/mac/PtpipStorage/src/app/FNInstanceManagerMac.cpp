/*
 * Makes instances of the same program take turns in asking one another to give up a camera. Init
 * opens this process's request socket and the lock file; CheckInstances then holds the lock while
 * it sends the device id to each other instance in turn and waits for the reply. Requests are
 * answered from the run loop on which Init was called, so a thread that waits there must keep
 * turning it. The quit callback runs inside the answer, before the reply goes out.
 */
#include "FNInstanceManagerMac.h"

#include "FNLogger.h"

#include "orvel/file_lock.h"
#include "orvel/processes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace storage {

namespace fs = std::filesystem;

namespace {

constexpr const char* kService = "PtpipStorage";
constexpr const char* kQuitRequest = "quit";
// Applies at both ends: the sender cuts the id to this length, and the receiver answers "0" to a
// longer one.
constexpr size_t kMaxDeviceIDBytes = 255;

#define IM_PREFIX "--- FNInstanceManagerMac --- : "

// The folder must be this user's alone: nobody else may plant the lock in it.
bool MakePrivateFolder(const fs::path& folder) {
    // The error is not looked at, since the checks below decide whether the folder can be used.
    std::error_code error;
    fs::create_directories(folder, error);
    struct stat info {};
    // lstat does not follow links, so a symbolic link is refused here even if it points to a
    // proper folder.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // Takes away access for group and others: 0755 leaves 055 under the mask and is changed to
    // 0700, while 0700 leaves 0 and stays.
    return (info.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

FNInstanceManagerMac::FNInstanceManagerMac(fs::path lockFolder) : m_lockFolder(std::move(lockFolder)) {}

FNInstanceManagerMac::~FNInstanceManagerMac() {
    // The request handler captures this object, so the server goes before anything the handler
    // uses.
    m_server.reset();
    if (m_lockFd >= 0) ::close(m_lockFd);
}

bool FNInstanceManagerMac::OpenLock() {
    if (m_lockFd >= 0) return true;
    fs::path lockPath = m_lockFolder / (FNString(m_processName.Text()).Text() + std::string("InstMgr.lock"));
    // O_NOFOLLOW refuses a link in place of the lock file, and O_CLOEXEC keeps a program started
    // from here from inheriting the descriptor and with it the lock.
    if (MakePrivateFolder(m_lockFolder))
        m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        FN_LOG_ERROR(IM_PREFIX "lock file open failed (name='%s', errno = %d).", lockPath.c_str(), errno);
    else
        FN_LOG_INFO(IM_PREFIX "lock file open. (name='%s')", lockPath.c_str());
    return m_lockFd >= 0;
}

// A failed step does not stop the later ones; false means that at least one failed, though the
// others may be in working order.
bool FNInstanceManagerMac::Init(const FNWideString& deviceID) {
    m_deviceID = deviceID;
    bool ok = true;

    try {
        orvel::LocalMessageServer::Handlers handlers;
        handlers.request = [this](const orvel::LocalMessage& message, const orvel::PeerCredentials&) {
            return AnswerQuitRequest(message);
        };
        // The address is made from the user and process ids, so SendQuitRequest can build it for
        // another instance from its pid alone.
        m_server = std::make_unique<orvel::LocalMessageServer>(
            orvel::RunLoop::current(), orvel::localMessageAddress(kService, ::geteuid(), ::getpid()),
            handlers);
        FN_LOG_INFO(IM_PREFIX "quit-request socket ok.");
    } catch (const std::exception& error) {
        FN_LOG_ERROR(IM_PREFIX "quit-request socket failed: %s", error.what());
        ok = false;
    }

    fs::path executable = orvel::ownExecutable();
    if (executable.empty()) {
        FN_LOG_ERROR(IM_PREFIX "CopyProcessName failed.");
        ok = false;
    } else {
        m_processName = FNWideString(executable.filename().c_str());
        FN_LOG_INFO(IM_PREFIX "Current process name : '%s'", executable.filename().c_str());
    }

    // Has to follow the process name, from which the lock file gets its own: "abc" gives
    // "abcInstMgr.lock".
    if (!OpenLock()) ok = false;
    return ok;
}

bool FNInstanceManagerMac::CheckInstances() {
    FN_LOG_INFO(IM_PREFIX "Waiting for the instance lock...");
    // While this instance waits for the lock, a matching request is answered "1" without running
    // the callback. The lock is polled rather than waited for, because its holder may itself be
    // waiting for this instance's answer, and neither would then get any further.
    QuitCallback saved = m_quitCallback;
    m_quitCallback = nullptr;
    while (orvel::lockFile(m_lockFd, false) != orvel::FileLock::Taken) Idle();  // answer the holder meanwhile
    m_quitCallback = saved;
    FN_LOG_INFO(IM_PREFIX "Instance lock taken.");

    FNString name(m_processName.Text());
    FN_LOG_INFO(IM_PREFIX "Searching for other '%s' processes ...", name.Text());
    bool result = true;
    std::vector<orvel::ProcessInfo> processes;
    try {
        // Instances of this very program; a process that merely shares part of
        // its name is never asked.
        processes = orvel::findProcesses(orvel::ownExecutable(), ::geteuid());
    } catch (...) {
        // The process list stays empty, so nobody is asked, but the lock is still released below.
        FN_LOG_ERROR("GetBSDProcessList returned error");
        result = false;
    }
    FNString deviceID(m_deviceID.Text());
    for (const orvel::ProcessInfo& process : processes) {
        // A request to itself would wait for an answer that only this thread's loop could give.
        if (process.pid == ::getpid()) continue;
        FN_LOG_INFO(IM_PREFIX "Found instance: %s, pid=%d;", process.name.c_str(), int(process.pid));
        FN_LOG_INFO(IM_PREFIX "Sending apple event...");
        // The code is only logged: an instance that refuses or does not answer leaves the result
        // true.
        FN_LOG_INFO(IM_PREFIX "Responde code is : %d", SendQuitRequest(process.pid, deviceID));
    }
    FN_LOG_INFO(IM_PREFIX "Searching for other '%s' processes ... done", name.Text());
    orvel::unlockFile(m_lockFd);
    FN_LOG_INFO(IM_PREFIX "Instance lock released.");
    return result;
}

int32_t FNInstanceManagerMac::SendQuitRequest(pid_t pid, const FNString& deviceID) const {
    std::string body(deviceID.Text(), std::min<size_t>(size_t(deviceID.Length()), kMaxDeviceIDBytes));
    try {
        // The answer comes once the other instance's session has ended: no time limit.
        std::string answer = orvel::sendLocalRequest(orvel::localMessageAddress(kService, ::geteuid(), pid),
                                                     orvel::LocalMessage{kQuitRequest, body});
        if (answer == "1") return 1;
        if (answer == "0") return 0;
        // An answer other than "0" or "1" counts as none, like a request that failed.
        FN_LOG_INFO(IM_PREFIX "AEGetParamPtr failed (%d)", -1);
    } catch (const std::exception& error) {
        FN_LOG_INFO(IM_PREFIX "AESendMessage failed (%s).", error.what());
    }
    return -1;
}

std::string FNInstanceManagerMac::AnswerQuitRequest(const orvel::LocalMessage& message) {
    FN_LOG_INFO(IM_PREFIX "AEHandler invoked.");
    if (message.name != kQuitRequest || message.body.size() > kMaxDeviceIDBytes) {
        FN_LOG_INFO(IM_PREFIX "AEGetParamPtr failed");
        return "0";
    }
    FN_LOG_INFO(IM_PREFIX "strParam = %s", message.body.c_str());
    if (!(FNWideString(message.body.c_str()) == m_deviceID)) {
        FN_LOG_INFO(IM_PREFIX "GUID doesn't match!");
        return "0";
    }
    FN_LOG_INFO(IM_PREFIX "GUID matches!");
    // The asking instance gets its "1" only once the callback has returned; what the callback
    // returns is not used.
    if (m_quitCallback) m_quitCallback(m_quitContext);
    return "1";
}

void FNInstanceManagerMac::Idle() { orvel::RunLoop::current().runOnce(std::chrono::milliseconds(100)); }

bool FNInstanceManagerMac::HoldLockForever() {
    // Lets this run without Init, which otherwise sets the name the lock file needs.
    if (m_processName.IsEmpty()) m_processName = FNWideString(orvel::ownExecutable().filename().c_str());
    // Returns only when the lock cannot be had; once it is taken, the loop below never ends.
    if (!OpenLock() || orvel::lockFile(m_lockFd, true) != orvel::FileLock::Taken) return false;
    FN_LOG_INFO("DBG: Simulated (DEAD)LOCKED INSTANCE LOCK ... ");
    for (;;) ::sleep(1);
}

}  // namespace storage
