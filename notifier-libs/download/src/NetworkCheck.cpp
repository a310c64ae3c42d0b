#include "NetworkCheck.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <string>

#include "orvel/small_file.h"

namespace kondra {
namespace {

// Attribute files of the kernel claim a page as their size whatever they hold.
constexpr std::uintmax_t kAttributeFileSize = 4096;

std::string FirstLine(const std::filesystem::path& file) {
    std::string text = orvel::readSmallFile(file, kAttributeFileSize).value_or("");
    return text.substr(0, text.find('\n'));
}

}  // namespace

bool LinkIsUp(const std::filesystem::path& interfaces, const std::string& name) {
    const std::string state = FirstLine(interfaces / name / "operstate");
    return state == "up" || (state == "unknown" && FirstLine(interfaces / name / "carrier") == "1");
}

bool IsNetworkLinkActive(const std::filesystem::path& interfaces) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool active = false;
    for (const ifaddrs* entry = list; entry && !active; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_name) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = entry->ifa_flags;
        if ((flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
        // A name that is no plain file name cannot be looked up (nor trusted).
        const std::string name = entry->ifa_name;
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
        active = LinkIsUp(interfaces, entry->ifa_name);
    }
    ::freeifaddrs(list);
    return active;
}

}  // namespace kondra
