/*
 * Decodes three PTP datasets from a buffer and writes them to the log. Each Parse is a chain of
 * field steps whose order is the layout of the data, as nothing in the bytes names a field; the
 * member's type decides how many bytes a step takes. The first step that fails stops the reading,
 * so later members keep the values they had, and its status is the result. Each Dump prints the
 * members as they stand, with codes turned into names and wide strings narrowed for the log, and
 * does not check whether a Parse succeeded.
 */
#include "PTPDatasets.h"

#include "FNLogger.h"
#include "FNStringConvert.h"
#include "PTPCodeNames.h"
#include "PTPFieldSteps.h"

#include <cinttypes>

namespace storage {

namespace {

// `title` is itself the format string and must contain exactly one %d, for the number of codes.
// `name` picks the table, since the same number means different things for operations, events,
// properties and formats.
void DumpCodes(const char* title, const std::vector<uint16_t>& codes, FNString (*name)(uint32_t)) {
    FN_LOG_INFO(title, int(codes.size()));
    for (uint16_t code : codes) FN_LOG_INFO(" |        %s", name(code).Text());
}

}  // namespace

int32_t PTPDeviceInfo::Parse(const PTPBuffer& buffer, FNString* problem) {
    // The fixed part is short: 2 + 4 + 2 bytes put VendorExtensionDesc at byte 8. From there on,
    // positions depend on the lengths read: an empty description sent as a bare count 0 puts
    // FunctionalMode at byte 9 and the first array's count at byte 11. A changed member type or a
    // swapped step thus shifts everything after it.
    return PTPFieldSteps(buffer, problem)
        .Then(PTP_FIELD(StandardVersion))
        .Then(PTP_FIELD(VendorExtensionID))
        .Then(PTP_FIELD(VendorExtensionVersion))
        .Then(PTP_FIELD(VendorExtensionDesc))
        .Then(PTP_FIELD(FunctionalMode))
        .Then(PTP_FIELD(OperationsSupported))
        .Then(PTP_FIELD(EventsSupported))
        .Then(PTP_FIELD(DevicePropertiesSupported))
        .Then(PTP_FIELD(CaptureFormats))
        .Then(PTP_FIELD(ImageFormats))
        .Then(PTP_FIELD(Manufacturer))
        .Then(PTP_FIELD(Model))
        .Then(PTP_FIELD(DeviceVersion))
        .Then(PTP_FIELD(SerialNumber))
        .Status();
}

void PTPDeviceInfo::Dump() const {
    FN_LOG_INFO("  -PTP Device Info---");
    FN_LOG_INFO(" |   StandardVersion = 0x%04X", StandardVersion);
    FN_LOG_INFO(" |   VendorExtensionID = 0x%08X", VendorExtensionID);
    FN_LOG_INFO(" |   VendorExtensionVersion = 0x%04X", VendorExtensionVersion);
    FN_LOG_INFO(" |   ExtensionDesc = %s", Narrow(VendorExtensionDesc).Text());
    FN_LOG_INFO(" |   FunctionalMode = 0x%04X", FunctionalMode);
    // A code without a name, such as a vendor operation, still gets its line, with its number in
    // hex.
    DumpCodes(" |   OperationSupported (Cnt=%d) : ", OperationsSupported, PTPOperationName);
    DumpCodes(" |   EventSupported (Cnt=%d) : ", EventsSupported, PTPEventName);
    DumpCodes(" |   DevicePropertiesSuported (Cnt=%d) : ", DevicePropertiesSupported, PTPPropertyName);
    // Both format lists use the same name function because they share one range of codes.
    DumpCodes(" |   CaptureFormats (Cnt=%d) : ", CaptureFormats, PTPFormatName);
    DumpCodes(" |   ImageFormats (Cnt=%d) : ", ImageFormats, PTPFormatName);
    FN_LOG_INFO(" |   Manufacturer = %s", Narrow(Manufacturer).Text());
    FN_LOG_INFO(" |   Model = %s", Narrow(Model).Text());
    FN_LOG_INFO(" |   DeviceVersion = %s", Narrow(DeviceVersion).Text());
    FN_LOG_INFO(" |   SerialNumber = %s", Narrow(SerialNumber).Text());
    FN_LOG_INFO("  -------------------");
}

int32_t PTPObjectInfo::Parse(const PTPBuffer& buffer, FNString* problem) {
    // The fifteen numbers from StorageID to SequenceNumber take 52 bytes, so Filename starts at
    // byte 52 and shorter data fails on a number. The dates are read as plain strings and are not
    // checked or converted.
    return PTPFieldSteps(buffer, problem)
        .Then(PTP_FIELD(StorageID))
        .Then(PTP_FIELD(ObjectFormat))
        .Then(PTP_FIELD(ProtectionStatus))
        .Then(PTP_FIELD(ObjectCompressedSize))
        .Then(PTP_FIELD(ThumbFormat))
        .Then(PTP_FIELD(ThumbCompressedSize))
        .Then(PTP_FIELD(ThumbPixWidth))
        .Then(PTP_FIELD(ThumbPixHeight))
        .Then(PTP_FIELD(ImagePixWidth))
        .Then(PTP_FIELD(ImagePixHeight))
        .Then(PTP_FIELD(ImageBitDepth))
        .Then(PTP_FIELD(ParentObject))
        .Then(PTP_FIELD(AssociationType))
        .Then(PTP_FIELD(AssociationDesc))
        .Then(PTP_FIELD(SequenceNumber))
        .Then(PTP_FIELD(Filename))
        .Then(PTP_FIELD(CaptureDate))
        .Then(PTP_FIELD(ModificationDate))
        .Then(PTP_FIELD(Keywords))
        .Status();
}

void PTPObjectInfo::Dump() const {
    FN_LOG_INFO("  -PTP Object Info---");
    FN_LOG_INFO(" |   StorageID = 0x%08X", StorageID);
    FN_LOG_INFO(" |   ObjectFormat = %s", PTPFormatName(ObjectFormat).Text());
    FN_LOG_INFO(" |   ProtectionStatus = %s", PTPProtectionStatusName(ProtectionStatus).Text());
    // Sizes are printed as signed numbers, so 0xFFFFFFFF appears as -1.
    FN_LOG_INFO(" |   ObjectCompressedSize = %d", int(ObjectCompressedSize));
    FN_LOG_INFO(" |   ThumbFormat = %s", PTPFormatName(ThumbFormat).Text());
    FN_LOG_INFO(" |   ThumbCompressedSize = %d", int(ThumbCompressedSize));
    FN_LOG_INFO(" |   ThumbPixWidth = %d", int(ThumbPixWidth));
    FN_LOG_INFO(" |   ThumbPixHeight = %d", int(ThumbPixHeight));
    FN_LOG_INFO(" |   ImagePixWidth = %d", int(ImagePixWidth));
    FN_LOG_INFO(" |   ImagePixHeight = %d", int(ImagePixHeight));
    FN_LOG_INFO(" |   ImageBitDepth = %d", int(ImageBitDepth));
    // Handles and the description are shown in hex and not looked up, as they have no table of
    // names.
    FN_LOG_INFO(" |   ParentObject = 0x%08X", ParentObject);
    FN_LOG_INFO(" |   AssociationType = %s", PTPAssociationTypeName(AssociationType).Text());
    FN_LOG_INFO(" |   AssociationDesc = 0x%08X", AssociationDesc);
    FN_LOG_INFO(" |   SequenceNumber = %d", int(SequenceNumber));
    FN_LOG_INFO(" |   FileName = %s", Narrow(Filename).Text());
    FN_LOG_INFO(" |   CaptureDate = %s", Narrow(CaptureDate).Text());
    FN_LOG_INFO(" |   ModificationDate = %s", Narrow(ModificationDate).Text());
    FN_LOG_INFO(" |   Keywords = %s", Narrow(Keywords).Text());
    FN_LOG_INFO("  -------------------");
}

int32_t PTPStorageInfo::Parse(const PTPBuffer& buffer, FNString* problem) {
    // The numbers take 2 + 2 + 2 + 8 + 8 + 4 = 26 bytes, so StorageDescription starts at byte 26.
    // The two capacities are the only 64-bit fields in these datasets.
    return PTPFieldSteps(buffer, problem)
        .Then(PTP_FIELD(StorageType))
        .Then(PTP_FIELD(FilesystemType))
        .Then(PTP_FIELD(AccessCapability))
        .Then(PTP_FIELD(MaxCapacity))
        .Then(PTP_FIELD(FreeSpaceInBytes))
        .Then(PTP_FIELD(FreeSpaceInImages))
        .Then(PTP_FIELD(StorageDescription))
        .Then(PTP_FIELD(VolumeLabel))
        .Status();
}

void PTPStorageInfo::Dump() const {
    FN_LOG_INFO("  -PTP Storage Info---");
    FN_LOG_INFO(" |   StorageType = %s", PTPStorageTypeName(StorageType).Text());
    FN_LOG_INFO(" |   FilesystemType = %s", PTPFilesystemTypeName(FilesystemType).Text());
    FN_LOG_INFO(" |   AccessCapability = %s", PTPAccessCapabilityName(AccessCapability).Text());
    // The cast matches the argument to PRId64, whose underlying type differs between platforms.
    FN_LOG_INFO(" |   MaxCapacity = %" PRId64, int64_t(MaxCapacity));
    FN_LOG_INFO(" |   FreeSpaceInBytes = %" PRId64, int64_t(FreeSpaceInBytes));
    FN_LOG_INFO(" |   FreeSpaceInImages = %d", int(FreeSpaceInImages));
    FN_LOG_INFO(" |   StorageDescription = %s", Narrow(StorageDescription).Text());
    FN_LOG_INFO(" |   VolumeLabel = %s", Narrow(VolumeLabel).Text());
    FN_LOG_INFO("  -------------------");
}

}  // namespace storage
