/*
 * Detects a running daemon in two steps: at least two processes must share this executable, and
 * then a TCP connection to the control port on loopback must succeed.
 */
#include "SingleInstance.h"

#include "DaemonLog.h"
#include "orvel/processes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nimbrel {

namespace {

bool PortAnswers(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answered;
}

}  // namespace

bool AnotherDaemonRuns(const std::filesystem::path& ownPath, int port) {
    // The daemon itself is one of them.
    if (orvel::findProcesses(ownPath).size() < 2) return false;
    DebugLog("Nimbrel:  AlreadyRunning?; trying port %d", port);
    // The range is tested before PortAnswers narrows the port to 16 bits, where 65616 would become
    // 80.
    return port > 0 && port <= 65535 && PortAnswers(port);
}

}  // namespace nimbrel
