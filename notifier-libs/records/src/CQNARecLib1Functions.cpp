/*
 * Opens the version-1 library with dlopen and fills one function pointer per entry, all null again
 * after release. A missing file or entry just leaves pointers null, so a caller must test a
 * pointer before calling through it.
 */
#include "CQNARecLib1Functions.h"

#include <dlfcn.h>

#include "QNARecLog.h"
#include "orvel/bundle.h"

namespace QNARecLib2 {
namespace {

template <typename Function>
void LookUp(void* handle, const char* name, Function& entry) {
    entry = reinterpret_cast<Function>(::dlsym(handle, name));
    if (entry == nullptr) Log("QNARecLib2: failed to load version 1 function: [name:%s]", name);
}

}  // namespace

CQNARecLib1Functions::~CQNARecLib1Functions() { ReleaseQNARecLib1(); }

void CQNARecLib1Functions::LoadQNARecLib1(const std::optional<std::filesystem::path>& path) {
    // A second dlopen would raise the library's reference count, which the single dlclose in
    // ReleaseQNARecLib1 could not bring back to zero.
    if (handle != nullptr) return;
    const std::filesystem::path file = path ? *path : orvel::hostFrameworksFolder() / kLibraryName;
    std::error_code error;
    if (file.empty() || !std::filesystem::exists(file, error)) return;
    // RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded later.
    handle = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        Log("QNARecLib2: failed to open version 1 library: [path:%s]", file.c_str());
        return;
    }
    LookUp(handle, "QNARecRead", read);
    LookUp(handle, "QNARecArrayRead", arrayRead);
    LookUp(handle, "QNARecAllRead", allRead);
    LookUp(handle, "QNARecWrite", write);
    LookUp(handle, "QNARecDelete", remove);
    LookUp(handle, "QNARecAllDelete", allDelete);
    LookUp(handle, "QNARecGetCount", getCount);
    LookUp(handle, "QNARecGetAllCount", getAllCount);
    LookUp(handle, "QNARecReadAppInfo", readAppInfo);
    LookUp(handle, "QNARecWriteAppInfo", writeAppInfo);
}

void CQNARecLib1Functions::ReleaseQNARecLib1() {
    if (handle != nullptr) {
        if (const int result = ::dlclose(handle); result != 0) {
            Log("QNARecLib2: failed to close version 1 library: [result:%i]", result);
        }
    }
    // Cleared even when dlclose fails, since the code behind the pointers may be gone; the null
    // handle also lets the library be loaded again.
    handle = nullptr;
    read = nullptr;
    arrayRead = nullptr;
    allRead = nullptr;
    write = nullptr;
    remove = nullptr;
    allDelete = nullptr;
    getCount = nullptr;
    getAllCount = nullptr;
    readAppInfo = nullptr;
    writeAppInfo = nullptr;
}

}  // namespace QNARecLib2
