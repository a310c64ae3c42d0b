// The name of the temporary file that receives one object: the camera, the
// object's path, its capture date and its size made readable, then a hash of
// their exact texts. It depends only on those, so a later session finds the
// same file and resumes it, and no two objects share one.
#pragma once

#include "Ptpipstorage/FNString.h"

#include <cstdint>
#include <optional>

namespace storage {

// Always one plain file name: the texts come from the camera, so no separator,
// control character or over-long result gets through. An over-long name is
// shortened to a prefix and the hash.
// A twin (another handle offering the same object in one session) adds its
// handle to the hash, so that each offer has a file of its own.
FNWideString TempFileName(const FNWideString& deviceID, const FNWideString& objPath,
                          const FNWideString& capDate, uint32_t size,
                          std::optional<uint32_t> twin = std::nullopt);

}  // namespace storage
