#include "FNInstanceManagerMac.h"

#include "Ptpipstorage/FNLogger.h"

#include "orvel/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxDeviceIDBytes = 255;
constexpr int kIdleWaitMs = 1000;
constexpr int kRequestReadTimeoutMs = 5000;

#define IM_PREFIX "--- FNInstanceManagerMac --- : "

bool MakeAddress(const fs::path& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// The folder must be ours alone: nobody else may plant a socket or the lock in it.
bool MakePrivateFolder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    return (info.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

bool PeerIsSameUser(int connection)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

// Reads until the terminating zero, at most `limit` bytes, waiting a bounded time.
bool ReadText(int connection, std::string& text, size_t limit)
{
    char ch;
    while (text.size() <= limit) {
        pollfd ready{connection, POLLIN, 0};
        if (::poll(&ready, 1, kRequestReadTimeoutMs) <= 0) return false;
        ssize_t n = ::recv(connection, &ch, 1, 0);
        if (n <= 0) return false;
        if (ch == 0) return true;
        text += ch;
    }
    return false;
}

}  // namespace

FNInstanceManagerMac::FNInstanceManagerMac(fs::path folder) : m_folder(std::move(folder)) {}

FNInstanceManagerMac::~FNInstanceManagerMac()
{
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(SocketPath(::getpid()).c_str());
    }
    if (m_lockFd >= 0) ::close(m_lockFd);
}

fs::path FNInstanceManagerMac::SocketPath(pid_t pid) const
{
    return m_folder / (std::to_string(pid) + ".sock");
}

bool FNInstanceManagerMac::OpenLock()
{
    if (m_lockFd >= 0) return true;
    if (!MakePrivateFolder(m_folder)) return false;
    fs::path lockPath = m_folder / (FNString(m_processName.Text()).Text() + std::string("InstMgr.lock"));
    m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        FN_LOG_ERROR(IM_PREFIX "open returned an error (name='%s', errno = %d).", lockPath.c_str(), errno);
    else
        FN_LOG_INFO(IM_PREFIX "lock file open. (name='%s')", lockPath.c_str());
    return m_lockFd >= 0;
}

bool FNInstanceManagerMac::Init(const FNWideString& deviceID)
{
    m_deviceID = deviceID;
    bool ok = true;

    fs::path socketPath = SocketPath(::getpid());
    sockaddr_un address;
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0 || !MakePrivateFolder(m_folder) || !MakeAddress(socketPath, address) ||
        (::unlink(socketPath.c_str()), ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address)) != 0 ||
        ::listen(m_listenFd, 8) != 0) {
        FN_LOG_ERROR(IM_PREFIX "quit-request socket failed.");
        ok = false;
    } else {
        FN_LOG_INFO(IM_PREFIX "quit-request socket ok.");
    }

    fs::path executable = orvel::ownExecutable();
    if (executable.empty()) {
        FN_LOG_ERROR(IM_PREFIX "CopyProcessName failed.");
        ok = false;
    } else {
        m_processName = FNWideString(executable.filename().c_str());
        FN_LOG_INFO(IM_PREFIX "Current process name : '%s'", executable.filename().c_str());
    }

    if (!OpenLock()) ok = false;
    return ok;
}

bool FNInstanceManagerMac::CheckInstances()
{
    FN_LOG_INFO(IM_PREFIX "Waiting for semaphore...");
    QuitCallback saved = m_quitCallback;
    m_quitCallback = nullptr;
    while (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) Idle();  // answer the holder meanwhile
    m_quitCallback = saved;
    FN_LOG_INFO(IM_PREFIX "Semaphore locked.");

    FNString name(m_processName.Text());
    FN_LOG_INFO(IM_PREFIX "Searching for other '%s' processes ...", name.Text());
    bool result = true;
    std::vector<orvel::ProcessInfo> processes;
    try {
        // Instances of this very program of this user; a process that merely
        // shares part of the name is never asked.
        processes = orvel::findProcesses(orvel::ownExecutable(), ::geteuid());
    } catch (...) {
        FN_LOG_ERROR("GetBSDProcessList returned error");
        result = false;
    }
    FNString deviceID(m_deviceID.Text());
    for (const orvel::ProcessInfo& process : processes) {
        if (!result) break;
        if (process.pid == ::getpid()) continue;
        FN_LOG_INFO(IM_PREFIX "Found instance: %s, pid=%d;", process.name.c_str(), int(process.pid));
        FN_LOG_INFO(IM_PREFIX "Sending apple event...");
        int32_t answer = SendQuitRequest(process.pid, deviceID);
        FN_LOG_INFO(IM_PREFIX "Responde code is : %d", answer);
    }
    FN_LOG_INFO(IM_PREFIX "Searching for other '%s' processes ... done", name.Text());
    ::flock(m_lockFd, LOCK_UN);
    FN_LOG_INFO(IM_PREFIX "Semaphore unlocked.");
    return result;
}

int32_t FNInstanceManagerMac::SendQuitRequest(pid_t pid, const FNString& deviceID) const
{
    sockaddr_un address;
    int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0 || !MakeAddress(SocketPath(pid), address) ||
        ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !PeerIsSameUser(connection)) {
        FN_LOG_INFO(IM_PREFIX "AESendMessage failed (%d).", errno);
        if (connection >= 0) ::close(connection);
        return -1;
    }
    int32_t answer = -1;
    size_t size = std::min<size_t>(size_t(deviceID.Length()), kMaxDeviceIDBytes) + 1;
    std::string message(deviceID.Text(), size - 1);
    message += '\0';
    if (::send(connection, message.data(), message.size(), MSG_NOSIGNAL) != ssize_t(message.size())) {
        FN_LOG_INFO(IM_PREFIX "AESendMessage failed (%d).", errno);
    } else {
        // The answer comes once the other instance's session has ended: no time limit.
        int32_t value = 0;
        size_t got = 0;
        while (got < sizeof value) {
            ssize_t n = ::recv(connection, reinterpret_cast<char*>(&value) + got, sizeof value - got, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got == sizeof value)
            answer = value;
        else
            FN_LOG_INFO(IM_PREFIX "AEGetParamPtr failed (%d)", errno);
    }
    ::close(connection);
    return answer;
}

void FNInstanceManagerMac::Idle()
{
    if (m_listenFd < 0) {
        ::poll(nullptr, 0, kIdleWaitMs);
        return;
    }
    pollfd ready{m_listenFd, POLLIN, 0};
    if (::poll(&ready, 1, kIdleWaitMs) <= 0) return;
    int connection = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    HandleRequest(connection);
    ::close(connection);
}

void FNInstanceManagerMac::HandleRequest(int connection)
{
    FN_LOG_INFO(IM_PREFIX "AEHandler invoked.");
    if (!PeerIsSameUser(connection)) {
        FN_LOG_ERROR(IM_PREFIX "request from another user refused");
        return;
    }
    std::string text;
    if (!ReadText(connection, text, kMaxDeviceIDBytes)) {
        FN_LOG_INFO(IM_PREFIX "AEGetParamPtr failed");
        return;
    }
    FN_LOG_INFO(IM_PREFIX "strParam = %s", text.c_str());
    int32_t answer = 0;
    if (FNWideString(text.c_str()) == m_deviceID) {
        FN_LOG_INFO(IM_PREFIX "GUID matches!");
        if (m_quitCallback) m_quitCallback(m_quitContext);
        answer = 1;
    } else {
        FN_LOG_INFO(IM_PREFIX "GUID doesn't match!");
    }
    ::send(connection, &answer, sizeof answer, MSG_NOSIGNAL);
}

bool FNInstanceManagerMac::HoldLockForever()
{
    if (m_processName.IsEmpty()) {
        fs::path executable = orvel::ownExecutable();
        m_processName = FNWideString(executable.filename().c_str());
    }
    if (!OpenLock() || ::flock(m_lockFd, LOCK_EX) != 0) return false;
    FN_LOG_INFO("DBG: Simulated (DEAD)LOCKED SEMAPHORE ... ");
    for (;;) ::sleep(1);
}
