// Preloaded into the storage server of a power-cut run: before each 0x9010
// request (the one that tells the camera the previous picture's result) goes
// out, a line is written to the block log's mark file named by POWER_CUT_MARK,
// so that the log shows what had reached the disk when the camera was told.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace powercut {
namespace {

constexpr uint32_t kOperationRequest = 6;
constexpr uint16_t kTransferJob = 0x9010;
std::atomic<unsigned> g_requests{0};

uint32_t Little32(const unsigned char* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

bool IsTransferJobRequest(const msghdr* message) {
    if (message == nullptr || message->msg_iovlen == 0 || message->msg_iov[0].iov_len < 14) return false;
    const auto* packet = static_cast<const unsigned char*>(message->msg_iov[0].iov_base);
    return Little32(packet + 4) == kOperationRequest &&
           (uint16_t{packet[12]} | uint16_t(packet[13] << 8)) == kTransferJob;
}

void Mark() {
    const char* path = std::getenv("POWER_CUT_MARK");
    if (path == nullptr) return;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "0x9010 %u\n", ++g_requests);
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    // The run is worthless without its marks.
    if (fd < 0 || write(fd, line, static_cast<size_t>(length)) != length) std::abort();
    close(fd);
}

}  // namespace
}  // namespace powercut

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    using Call = ssize_t (*)(int, const msghdr*, int);
    static const auto real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "sendmsg"));
    // A packet sent in parts begins with its first part: marked once.
    if (powercut::IsTransferJobRequest(message)) powercut::Mark();
    return real(fd, message, flags);
}
