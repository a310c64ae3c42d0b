// The interface between the storage server OvPtpipStorage (the host) and its
// transfer plug-in. The plug-in is a bundle that exports one plain function,
// StSvrPlCreatePlugin; the handle it returns starts with a pointer to its
// table of five functions. Strings are zero-terminated UTF-16 in the machine's
// byte order; results are signed 32-bit, 0 for success.
#pragma once

#include <cstdint>

extern "C" {

typedef int32_t STSVRPL_RESULT;

// The results every plug-in gives: success, and a failure it cannot name better (the entry
// and the table's functions never let an exception out into the host).
#define STSVRPL_OK 0
#define STSVRPL_FAILED 1
// A null record, pointer or handle where the call needs one.
#define STSVRPL_INVALID_ARGUMENT 2

// Passed to StSvrPlCreatePlugin; the record and its strings are the host's and
// are freed when the call returns, so the plug-in copies what it keeps.
struct STSVRPL_CREATE_INFO {
    const char16_t* friendlyName;  // the camera's name
    const char16_t* deviceID;      // the camera's device identifier
};

// One object the camera offers; valid only during the call that receives it.
struct STSVRPL_OBJINFO {
    const char16_t* path;         // the object's path on the camera
    const char16_t* captureDate;  // PTP date-time string, as the camera sends it
    uint32_t size;                // bytes
};

struct STSVRPL_PLUGIN_VFT;

// Everything behind the first field belongs to the plug-in, which allocates
// the handle in StSvrPlCreatePlugin and frees it in Release.
struct STSVRPL_PLUGIN {
    const STSVRPL_PLUGIN_VFT* vft;
};

// Called once for every object TransferObject accepted, when the plug-in is
// done with the temporary file (the host then deletes it). Any thread.
typedef void (*STSVRPL_OBJECT_CALLBACK)(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object,
                                        const char16_t* tempFilePath, uint32_t storeResult, void* context);

// The store result the object callback passes: the host treats anything but STSVRPL_STORED as
// not stored.
enum : uint32_t { STSVRPL_STORED = 0, STSVRPL_NOT_STORED = 3 };

// Called once for every Commit, after every object handed over before it has
// had its object callback; delivered on the run loop of the thread that
// called StSvrPlCreatePlugin.
typedef void (*STSVRPL_COMMIT_CALLBACK)(STSVRPL_PLUGIN* plugin, void* context);

// Slot order is part of the interface.
struct STSVRPL_PLUGIN_VFT {
    void (*Release)(STSVRPL_PLUGIN* plugin);
    uint32_t (*GetVersion)(STSVRPL_PLUGIN* plugin);
    STSVRPL_RESULT (*QueryObject)(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object, uint8_t* accepted);
    STSVRPL_RESULT(*TransferObject)
    (STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object, const char16_t* tempFilePath,
     STSVRPL_OBJECT_CALLBACK callback, void* context);
    void (*Commit)(STSVRPL_PLUGIN* plugin, STSVRPL_COMMIT_CALLBACK callback, void* context);
};

enum : uint32_t { STSVRPL_INTERFACE_VERSION = 2 };

// The bundle's one entry; on 0 *plugin holds a valid handle.
typedef STSVRPL_RESULT (*STSVRPL_CREATE_PLUGIN_FN)(STSVRPL_PLUGIN** plugin, const STSVRPL_CREATE_INFO* info);

#define STSVRPL_CREATE_PLUGIN_ENTRY "StSvrPlCreatePlugin"

}  // extern "C"
