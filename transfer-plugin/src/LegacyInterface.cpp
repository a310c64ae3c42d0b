/*
 * Offers the plug-in's core to a host through a table of plain functions. OvtGetLegacyInterface
 * hands out a handle holding the table, a pointer to the core and a session; the slots check the
 * host's pointers and pass each request on to the core. The handle does not own the core, which
 * must outlive it. Ending the session deletes the handle, so no slot may be called with it
 * afterwards.
 */
#include "LegacyInterface.h"

#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "ConsoleUser.h"
#include "Preferences.h"
#include "StoredName.h"
#include "TextConversion.h"
#include "TextLimits.h"

namespace ovt {
namespace {

constexpr wchar_t kDescription[] = L"Orvel StorageServer Plugin";

// The slots are called by a host: an exception ends in a failure code here, never in the host.
void SlotEndSession(OvtLegacyPlugin* plugin) noexcept {
    if (!plugin) return;
    try {
        plugin->core->Release(plugin->session);
    } catch (...) {
    }
    // Reached even when Release throws, so the handle is freed either way.
    delete plugin;
}

int32_t SlotQueryObjects(OvtLegacyPlugin* plugin, const STSVRPL_OBJINFO* objects, uint32_t count,
                         uint8_t* accepted) noexcept {
    if (!plugin || (count > 0 && (!objects || !accepted))) return STSVRPL_INVALID_ARGUMENT;
    try {
        for (uint32_t i = 0; i < count; ++i) {
            // The first non-zero result ends the loop and is returned; the entries of accepted
            // after that object are not written.
            if (const int32_t result = plugin->core->QueryObject(&objects[i], &accepted[i])) return result;
        }
        return STSVRPL_OK;
    } catch (...) {
        return STSVRPL_FAILED;
    }
}

uint32_t SlotStoreObject(OvtLegacyPlugin* plugin, const STSVRPL_OBJINFO* object,
                         const char16_t* tempPath) noexcept {
    if (!plugin || !object || !object->path || !tempPath) return STSVRPL_NOT_STORED;
    try {
        // The host removes its file once this returns.
        const uint32_t result = plugin->core->StoreObject(*object, tempPath);
        // Done before returning, while the host's file still exists. An exception here makes the
        // answer "not stored", whatever StoreObject returned.
        plugin->core->SyncStoredNames();
        return result;
    } catch (...) {
        return STSVRPL_NOT_STORED;
    }
}

int32_t SlotDoNothing(OvtLegacyPlugin*) noexcept { return STSVRPL_OK; }

int32_t SlotSetSessionNames(OvtLegacyPlugin* plugin, const char16_t* deviceID, int32_t storeMode) noexcept {
    if (!plugin) return STSVRPL_INVALID_ARGUMENT;
    try {
        return plugin->core->SetSessionNames(deviceID, storeMode);
    } catch (...) {
        return STSVRPL_FAILED;
    }
}

constexpr OvtLegacyPluginVft kLegacyTable = {
    SlotEndSession, SlotQueryObjects, SlotStoreObject, SlotDoNothing, SlotSetSessionNames,
};

}  // namespace

int32_t COvtStoragePlugin::SetSessionNames(const char16_t* deviceID, int32_t storeMode) {
    // Checked before anything changes, so a refused mode leaves the device name and destination as
    // they were.
    if (storeMode < 0 || storeMode > kShowInNeither) return STSVRPL_INVALID_ARGUMENT;
    COvtConsoleUser user(environment_.consoleUser());
    // Declared before the lock, so the mutex is released first and the thread's identity is
    // restored after it.
    ConsoleUserScope as(user);
    orvel::MutexLock guard(state_);
    const std::string name = deviceID ? Utf16ToUtf8(deviceID, kMaxDeviceIdBytes) : "";
    deviceID_ = name.empty() ? "" : SafeComponent(name);
    // The destination follows the camera's name; the store mode given replaces the preference's.
    int32_t preferred = showWithApp_;
    destination_ = ReadDestination(user.Account(), preferred);
    showWithApp_ = storeMode;
    return STSVRPL_OK;
}

int32_t OvtGetLegacyInterface(COvtStoragePlugin& core, OvtLegacyPluginInfo* info,
                              OvtLegacyPlugin** plugin) noexcept {
    if (!info || !plugin) return STSVRPL_INVALID_ARGUMENT;
    *info = OvtLegacyPluginInfo{};
    info->size = sizeof(OvtLegacyPluginInfo);
    info->version = 100;
    // The structure was cleared above and the last element is never written, so the description
    // stays terminated even if cut.
    std::wcsncpy(info->description, kDescription, std::size(info->description) - 1);
    try {
        auto handle = std::make_unique<OvtLegacyPlugin>(OvtLegacyPlugin{&kLegacyTable, &core, nullptr});
        // If Create throws, the unique_ptr frees the handle and the host gets a null pointer with
        // the failure code.
        handle->session = core.Create(nullptr);
        *plugin = handle.release();
        return STSVRPL_OK;
    } catch (...) {
        *plugin = nullptr;
        return STSVRPL_FAILED;
    }
}

}  // namespace ovt
