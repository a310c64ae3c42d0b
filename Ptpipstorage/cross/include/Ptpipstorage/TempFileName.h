// The name of the temporary file that receives one object. It depends only on
// the camera, the object's path, its capture date and its size, so a later
// session finds the same file and resumes it.
#pragma once

#include "Ptpipstorage/FNString.h"

#include <cstdint>

// Always one plain file name: the texts come from the camera, so no separator,
// control character or over-long result gets through. An over-long name is
// shortened to a prefix and a hash of the whole name, which keeps it stable.
FNWideString TempFileName(const FNWideString& deviceID, const FNWideString& objPath,
                          const FNWideString& capDate, uint32_t size);
