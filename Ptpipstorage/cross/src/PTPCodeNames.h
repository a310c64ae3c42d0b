// Readable names of transport statuses and PTP codes for the log.
#pragma once

#include "Ptpipstorage/FNString.h"

#include <cstdint>

namespace storage {

FNString PTPStatusName(int32_t status);
FNString PTPOperationName(uint32_t code);
FNString PTPResponseName(uint32_t code);
FNString PTPEventName(uint32_t code);
FNString PTPPropertyName(uint32_t code);
FNString PTPFormatName(uint32_t code);
FNString PTPStorageTypeName(uint32_t value);
FNString PTPFilesystemTypeName(uint32_t value);
FNString PTPAccessCapabilityName(uint32_t value);
FNString PTPProtectionStatusName(uint32_t value);
FNString PTPAssociationTypeName(uint32_t value);

}  // namespace storage
