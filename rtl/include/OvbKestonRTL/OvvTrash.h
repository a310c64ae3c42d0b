// Moving items to the desktop trash.
#pragma once

#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/OvvCopyMove.h>
#include <OvbKestonRTL/OvvExport.h>

#include <vector>

class PeltaFile;

// Moving items to the desktop trash, where the file manager lists and restores them.

// Moves one item to the desktop trash, where the file manager lists and restores it; the
// callback hears once of the success. 0 or kOvvRefused.
OVV_EXPORT unsigned int OvvMoveToTrashEx(const COvvFilePath& item, OvvProgressCallback progress, void* data);
OVV_EXPORT unsigned int OvvMoveToTrashEx(const PeltaFile& item, OvvProgressCallback progress, void* data);
// Moves every item to the trash; when one of them is missing, none is moved. 0 or kOvvRefused.
OVV_EXPORT unsigned int OvvMoveToTrash(const std::vector<COvvFilePath>& items);
