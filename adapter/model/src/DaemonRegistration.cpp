// Registering the adapter with the camera daemon through its client framework.
#include <cstring>
#include <optional>
#include <string>

#include "Adapter/AppUtilities.h"
#include "Adapter/ResponderCfg.h"
#include "OvNimbrelLM7/NimbrelLM7.h"
#include "orvel/bundle.h"

namespace lumetra {

// The path is kept beside the open bundle because "Setup" is called with it later.
struct DaemonClientHandle {
    orvel::Bundle bundle;
    std::string path;
};

namespace {

constexpr size_t kMaxPathBytes = 512;

}  // namespace

int loadDaemonClientFramework(const char* utf8Path, DaemonClientHandle** handle) {
    if (utf8Path == nullptr || handle == nullptr) return -1;
    // At most 512 bytes are looked at, so a text without an end is not followed further. The
    // longest path accepted has 511 bytes.
    const size_t length = strnlen(utf8Path, kMaxPathBytes);
    if (length == 0 || length >= kMaxPathBytes) return -1;
    // Slashes at the end are dropped before the bundle is opened and the path kept; a lone "/"
    // stays.
    std::string path(utf8Path, length);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto bundle = orvel::Bundle::open(path);
    if (!bundle) return -1;
    *handle = new DaemonClientHandle{std::move(*bundle), path};
    return 0;
}

int daemonClientSetup(DaemonClientHandle* handle, NimbrelClient** client) {
    if (handle == nullptr || client == nullptr) return -1;
    // The entry is found by name and cast, so NimbrelSetupFn has to match the framework's function
    // exactly.
    auto setup = reinterpret_cast<NimbrelSetupFn>(handle->bundle.lookUpEntry("Setup"));
    if (setup == nullptr) return -1;
    NimbrelClient* made = setup(handle->path.c_str());
    if (made == nullptr || made->vtbl == nullptr || made->vtbl->Start == nullptr) return -1;
    // Start runs before the client is handed out, so a caller gets a started client or, on -1,
    // finds its pointer unchanged.
    made->vtbl->Start(made);
    *client = made;
    return 0;
}

int unloadDaemonClientFramework(DaemonClientHandle* handle) {
    if (handle == nullptr) return -1;
    delete handle;
    return 0;
}

bool ResponderCfg::registerPairedAdapter(const std::filesystem::path& applicationFolder) const {
    const std::string path = (applicationFolder / "OvNimbrelLM7.framework").string();
    DaemonClientHandle* handle = nullptr;
    if (loadDaemonClientFramework(path.c_str(), &handle) != 0) return false;
    NimbrelClient* client = nullptr;
    // The order matters: `client` is still null when the setup fails, and || keeps it from being
    // read then.
    if (daemonClientSetup(handle, &client) != 0 || client->vtbl->AddPairedDevice == nullptr) {
        unloadDaemonClientFramework(handle);
        return false;
    }
    // Both texts need names of their own: the device info holds only pointers to them, and they
    // must live until AddPairedDevice has returned.
    const std::wstring name = ptpStringToWideText(adapter.name);
    const std::wstring deviceId = guidToText(adapter.identifier);
    NimbrelPairedDeviceInfo device{};
    device.size = sizeof device;
    device.enabled = 1;
    device.friendlyName = name.c_str();
    device.deviceId = deviceId.c_str();
    device.vendorId = L"0000000A";
    device.productId = L"";
    // 0 means taken. The result is kept so that the handle is freed in either case.
    const bool added = client->vtbl->AddPairedDevice(client, &device) == 0;
    unloadDaemonClientFramework(handle);
    return added;
}

bool ResponderCfg::registerPairedAdapter() const { return registerPairedAdapter(applicationFolder()); }

}  // namespace lumetra
