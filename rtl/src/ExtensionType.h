// A path's file type by its extension, with the drive classes given.
#pragma once

#include <OvbKestonRTL/OvvPathFunctions.h>

namespace ovv {

class DriveTypes;

// OvvPathFindExtensionType, judging folders by the attributes their volume's class in `drives` gives.
eOvvFileType FindExtensionType(const COvvStringData& path, bool skipFolders, DriveTypes& drives);

}  // namespace ovv
