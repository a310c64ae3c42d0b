// The attributes a file handle gives an item.
#pragma once

#include <OvbKestonRTL/OvvPlatformTypes.h>

namespace ovv {

// COvvFileHandle's attributes of an item with this catalog information on a volume of this class
// (kOvvDrive...): on a disc or a locked removable disk nothing is deletable, and so nothing writable.
unsigned int HandleAttributes(const FSCatalogInfo& info, unsigned int driveType);

}  // namespace ovv
