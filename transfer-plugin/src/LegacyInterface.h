// The plug-in's older interface: neither exported nor referenced, so that nothing in the suite
// reaches it. A get-interface routine fills a 528-byte information record and starts a session
// on the core, whose handle carries a table of five operations.
#pragma once

#include <cstdint>

#include <Ptpipstorage/StorageServerPlugin.h>

#include "StoragePlugin.h"

namespace ovt {

struct OvtLegacyPluginInfo {
    uint32_t size;             // 528
    uint32_t reserved;         // 0
    uint16_t version;          // 100
    wchar_t description[129];  // "Orvel StorageServer Plugin", zero-terminated
};
static_assert(sizeof(OvtLegacyPluginInfo) == 528);

struct OvtLegacyPluginVft;

// The handle of an older session: the table first, then what serves it.
struct OvtLegacyPlugin {
    const OvtLegacyPluginVft* vft;
    COvtStoragePlugin* core;
    STSVRPL_PLUGIN* session;  // the session on the core, ended by EndSession
};

struct OvtLegacyPluginVft {
    // Ends the session as the current interface's release does, and frees the handle.
    void (*EndSession)(OvtLegacyPlugin* plugin);
    // Announces `count` objects; each gets its accepted flag. 0, or 2 for missing arrays.
    int32_t (*QueryObjects)(OvtLegacyPlugin* plugin, const STSVRPL_OBJINFO* objects, uint32_t count,
                            uint8_t* accepted);
    // Stores one announced object from its received file on the calling thread: 0 stored,
    // 3 not stored. The received file stays the caller's.
    uint32_t (*StoreObject)(OvtLegacyPlugin* plugin, const STSVRPL_OBJINFO* object, const char16_t* tempPath);
    // Does nothing.
    int32_t (*DoNothing)(OvtLegacyPlugin* plugin);
    // The session's camera name (its folder below the destination) and store mode (0 or 1: open
    // each picture in the chosen program, 2: neither); 2 for a mode outside 0..2.
    int32_t (*SetSessionNames)(OvtLegacyPlugin* plugin, const char16_t* deviceID, int32_t storeMode);
};

// Fills *info and starts a session on `core`, handing out its handle in *plugin: 0; 2 without
// both pointers; STSVRPL_FAILED when the session cannot start.
int32_t OvtGetLegacyInterface(COvtStoragePlugin& core, OvtLegacyPluginInfo* info,
                              OvtLegacyPlugin** plugin) noexcept;

}  // namespace ovt
