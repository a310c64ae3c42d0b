// Preloaded into the storage server of a power-cut run: before each 0x9010
// request (the one that tells the camera the previous picture's result) goes
// out, a line is written to the block log's mark file named by POWER_CUT_MARK,
// so that the log shows what had reached the disk when the camera was told.
// The same preload leaves one sync out for the replays that show which syncs
// are needed: each fsync and fdatasync is named by its call site (the module
// and offset of its caller and of the caller's caller), listed in the file
// POWER_CUT_SYNCS names, and made to do nothing when its name begins with
// POWER_CUT_LEAVE_OUT.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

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

// "module+0xOFFSET" of a return address, the module without its folders.
std::string SiteOf(void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "?";
    const char* slash = std::strrchr(info.dli_fname, '/');
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%zx",
                  static_cast<size_t>(static_cast<char*>(address) - static_cast<char*>(info.dli_fbase)));
    return std::string(slash ? slash + 1 : info.dli_fname) + offset;
}

// Whether the sync called here runs; lists its site either way.
__attribute__((noinline)) bool SyncRuns(const char* call) {
    const char* list = std::getenv("POWER_CUT_SYNCS");
    const char* leaveOut = std::getenv("POWER_CUT_LEAVE_OUT");
    if (list == nullptr && leaveOut == nullptr) return true;
    // This frame, the wrapper's caller, and the caller's caller (a helper such as a folder sync
    // serves several sites).
    void* frames[4];
    const int depth = backtrace(frames, 4);
    std::string site = depth > 2 ? SiteOf(frames[2]) : "?";
    site += " < ";
    site += depth > 3 ? SiteOf(frames[3]) : "?";
    const bool runs = leaveOut == nullptr || *leaveOut == '\0' || site.rfind(leaveOut, 0) != 0;
    if (list != nullptr) {
        static std::mutex listing;
        const std::lock_guard<std::mutex> guard(listing);
        const std::string line = std::string(call) + " " + site + (runs ? "\n" : " left out\n");
        const int fd = open(list, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, line.data(), line.size()) != ssize_t(line.size())) std::abort();
        close(fd);
    }
    return runs;
}

}  // namespace
}  // namespace powercut

extern "C" int fsync(int fd) {
    using Call = int (*)(int);
    static const auto real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "fsync"));
    return powercut::SyncRuns("fsync") ? real(fd) : 0;
}

extern "C" int fdatasync(int fd) {
    using Call = int (*)(int);
    static const auto real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "fdatasync"));
    return powercut::SyncRuns("fdatasync") ? real(fd) : 0;
}

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    using Call = ssize_t (*)(int, const msghdr*, int);
    static const auto real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "sendmsg"));
    // A packet sent in parts begins with its first part: marked once.
    if (powercut::IsTransferJobRequest(message)) powercut::Mark();
    return real(fd, message, flags);
}
