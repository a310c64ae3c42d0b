// Volumes' drive types and the process-wide lock.
#pragma once

#include <OvbKestonRTL/OvvExport.h>

// Drive types of a volume, in the order they are decided.
constexpr unsigned int kOvvDriveFixed = 0x100;  // also when the class cannot be found
constexpr unsigned int kOvvDriveOptical = 0x200;
constexpr unsigned int kOvvDriveRemovable = 0x400;
constexpr unsigned int kOvvDriveNetwork = 0x800;
constexpr unsigned int kOvvDriveRemovableLocked = 0x1000;

// The one process-wide lock the library offers its clients.
constexpr int kOvvProcessLock = 256;

// Waits until the calling thread holds the lock (it may enter again: the lock counts);
// 4355 at once for another number.
OVV_EXPORT unsigned int OvvMacEnterLock(int number);
// Leaves it; 4104 when the calling thread does not hold it, 4355 for another number.
OVV_EXPORT unsigned int OvvMacLeaveLock(int number);
