// The runtime library's result codes.
#pragma once

#include <OvbKestonRTL/OvvExport.h>

class IPeltaError;

// Result codes of the runtime library. Every value below 4096 counts as success; callers
// test for that, not for 0.
constexpr unsigned int kOvvSuccess = 0;
constexpr unsigned int kOvvFirstFailure = 0x1000;
constexpr unsigned int kOvvCancelled = 4098;
constexpr unsigned int kOvvOutOfMemory = 4099;
constexpr unsigned int kOvvPathEmpty = 4100;
constexpr unsigned int kOvvNoRoom = 4101;
constexpr unsigned int kOvvInvalid = 4104;
constexpr unsigned int kOvvNotFound = 4353;
constexpr unsigned int kOvvWrongKind = 4354;
constexpr unsigned int kOvvNotSupported = 4355;
constexpr unsigned int kOvvCannotExamine = 4608;
constexpr unsigned int kOvvBusy = 4609;
constexpr unsigned int kOvvRefused = 4610;
constexpr unsigned int kOvvExists = 4611;
constexpr unsigned int kOvvImagingFailure = 4613;
constexpr unsigned int kOvvSameItem = 4880;
constexpr unsigned int kOvvInsideItself = 4881;

constexpr bool OvvSucceeded(unsigned int result) { return result < kOvvFirstFailure; }

// The result code that stands for an imaging error chain, from its root code alone. The
// chain stays the caller's, to be released by it; null gives success.
OVV_EXPORT unsigned int ConvertPeltaError(IPeltaError* chain);
