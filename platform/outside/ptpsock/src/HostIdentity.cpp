#include "HostIdentity.h"

#include <systemd/sd-id128.h>
#include <unistd.h>

#include <climits>

namespace ptpsock {
namespace {

// The application key of the keyed hash: fixed for Ptpsock, so every program
// that loads the transport reports the same identifier.
constexpr sd_id128_t kAppId = {
    {0x5c, 0x1e, 0x93, 0x27, 0xa4, 0x0b, 0x4d, 0x68, 0x9f, 0x31, 0x7a, 0xe2, 0x06, 0xd5, 0xc8, 0x4b}};

}  // namespace

std::optional<ptpip::Guid> machineGuid() {
    sd_id128_t id;
    if (sd_id128_get_machine_app_specific(kAppId, &id) < 0) return std::nullopt;
    char text[SD_ID128_UUID_STRING_MAX];
    sd_id128_to_uuid_string(id, text);
    // The UUID text read as GUID text: the identifier shows as the UUID does.
    return ptpip::guidFromText(std::string("{") + text + "}");
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "localhost";
    return name;
}

}  // namespace ptpsock
