/*
 * Opens the bundle's executable and has its factory function make the transport. The executable is
 * named after the bundle's stem: Foo.bundle gives Foo.bundle/Contents/MacOS/Foo.
 */
#include "TransportLoading.h"

#include <dlfcn.h>

#include <filesystem>

PtpiStatus LoadTransport(const std::string& bundlePath, PtpiTransport** transport)
{
    constexpr PtpiStatus kFail = 0x80004005;
    if (transport == nullptr)
        return 0x80070057;
    *transport = nullptr;
    std::filesystem::path bundle(bundlePath);
    std::filesystem::path executable = bundle / "Contents/MacOS" / bundle.stem();
    void* handle = dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return kFail;
    auto create = reinterpret_cast<PtpiCreateTransportFn>(dlsym(handle, "PtpiCreateTransport"));
    if (create == nullptr) {
        dlclose(handle);
        return kFail;
    }
    // The handle stays open because the object's code lives in the library.
    return create(transport);
}
