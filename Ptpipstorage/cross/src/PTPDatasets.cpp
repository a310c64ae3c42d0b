#include "Ptpipstorage/PTPDatasets.h"

#include "Ptpipstorage/FNLogger.h"
#include "Ptpipstorage/PTPCodeNames.h"

#include <cinttypes>

namespace {

// Runs reads in wire order and stops at the first failure.
class Steps {
public:
    explicit Steps(const PTPBuffer& buffer) : m_reader(buffer) {}
    template <typename Read>
    Steps& Then(Read read)
    {
        if (m_status == 0) m_status = read(m_reader);
        return *this;
    }
    int32_t Status() const { return m_status; }

private:
    PTPDataReader m_reader;
    int32_t m_status = 0;
};

#define READ(method, field) [this](PTPDataReader& r) { return r.method(field); }

FNString Narrow(const FNWideString& text) { return FNString(text.Text()); }

void DumpCodes(const char* title, const std::vector<uint16_t>& codes, FNString (*name)(uint32_t))
{
    FN_LOG_INFO(title, int(codes.size()));
    for (uint16_t code : codes) FN_LOG_INFO(" |        %s", name(code).Text());
}

}  // namespace

int32_t PTPDeviceInfo::Parse(const PTPBuffer& buffer)
{
    return Steps(buffer)
        .Then(READ(ReadU16, StandardVersion))
        .Then(READ(ReadU32, VendorExtensionID))
        .Then(READ(ReadU16, VendorExtensionVersion))
        .Then(READ(ReadString, VendorExtensionDesc))
        .Then(READ(ReadU16, FunctionalMode))
        .Then(READ(ReadArrayU16, OperationsSupported))
        .Then(READ(ReadArrayU16, EventsSupported))
        .Then(READ(ReadArrayU16, DevicePropertiesSupported))
        .Then(READ(ReadArrayU16, CaptureFormats))
        .Then(READ(ReadArrayU16, ImageFormats))
        .Then(READ(ReadString, Manufacturer))
        .Then(READ(ReadString, Model))
        .Then(READ(ReadString, DeviceVersion))
        .Then(READ(ReadString, SerialNumber))
        .Status();
}

void PTPDeviceInfo::Dump() const
{
    FN_LOG_INFO("  -PTP Device Info---");
    FN_LOG_INFO(" |   StandardVersion = 0x%04X", StandardVersion);
    FN_LOG_INFO(" |   VendorExtensionID = 0x%08X", VendorExtensionID);
    FN_LOG_INFO(" |   VendorExtensionVersion = 0x%04X", VendorExtensionVersion);
    FN_LOG_INFO(" |   ExtensionDesc = %s", Narrow(VendorExtensionDesc).Text());
    FN_LOG_INFO(" |   FunctionalMode = 0x%04X", FunctionalMode);
    DumpCodes(" |   OperationSupported (Cnt=%d) : ", OperationsSupported, PTPOperationName);
    DumpCodes(" |   EventSupported (Cnt=%d) : ", EventsSupported, PTPEventName);
    DumpCodes(" |   DevicePropertiesSuported (Cnt=%d) : ", DevicePropertiesSupported, PTPPropertyName);
    DumpCodes(" |   CaptureFormats (Cnt=%d) : ", CaptureFormats, PTPFormatName);
    DumpCodes(" |   ImageFormats (Cnt=%d) : ", ImageFormats, PTPFormatName);
    FN_LOG_INFO(" |   Manufacturer = %s", Narrow(Manufacturer).Text());
    FN_LOG_INFO(" |   Model = %s", Narrow(Model).Text());
    FN_LOG_INFO(" |   DeviceVersion = %s", Narrow(DeviceVersion).Text());
    FN_LOG_INFO(" |   SerialNumber = %s", Narrow(SerialNumber).Text());
    FN_LOG_INFO("  -------------------");
}

int32_t PTPObjectInfo::Parse(const PTPBuffer& buffer)
{
    return Steps(buffer)
        .Then(READ(ReadU32, StorageID))
        .Then(READ(ReadU16, ObjectFormat))
        .Then(READ(ReadU16, ProtectionStatus))
        .Then(READ(ReadU32, ObjectCompressedSize))
        .Then(READ(ReadU16, ThumbFormat))
        .Then(READ(ReadU32, ThumbCompressedSize))
        .Then(READ(ReadU32, ThumbPixWidth))
        .Then(READ(ReadU32, ThumbPixHeight))
        .Then(READ(ReadU32, ImagePixWidth))
        .Then(READ(ReadU32, ImagePixHeight))
        .Then(READ(ReadU32, ImageBitDepth))
        .Then(READ(ReadU32, ParentObject))
        .Then(READ(ReadU16, AssociationType))
        .Then(READ(ReadU32, AssociationDesc))
        .Then(READ(ReadU32, SequenceNumber))
        .Then(READ(ReadString, Filename))
        .Then(READ(ReadString, CaptureDate))
        .Then(READ(ReadString, ModificationDate))
        .Then(READ(ReadString, Keywords))
        .Status();
}

void PTPObjectInfo::Dump() const
{
    FN_LOG_INFO("  -PTP Object Info---");
    FN_LOG_INFO(" |   StorageID = 0x%08X", StorageID);
    FN_LOG_INFO(" |   ObjectFormat = %s", PTPFormatName(ObjectFormat).Text());
    FN_LOG_INFO(" |   ProtectionStatus = %s", PTPProtectionStatusName(ProtectionStatus).Text());
    FN_LOG_INFO(" |   ObjectCompressedSize = %d", int(ObjectCompressedSize));
    FN_LOG_INFO(" |   ThumbFormat = %s", PTPFormatName(ThumbFormat).Text());
    FN_LOG_INFO(" |   ThumbCompressedSize = %d", int(ThumbCompressedSize));
    FN_LOG_INFO(" |   ThumbPixWidth = %d", int(ThumbPixWidth));
    FN_LOG_INFO(" |   ThumbPixHeight = %d", int(ThumbPixHeight));
    FN_LOG_INFO(" |   ImagePixWidth = %d", int(ImagePixWidth));
    FN_LOG_INFO(" |   ImagePixHeight = %d", int(ImagePixHeight));
    FN_LOG_INFO(" |   ImageBitDepth = %d", int(ImageBitDepth));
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

int32_t PTPStorageInfo::Parse(const PTPBuffer& buffer)
{
    return Steps(buffer)
        .Then(READ(ReadU16, StorageType))
        .Then(READ(ReadU16, FilesystemType))
        .Then(READ(ReadU16, AccessCapability))
        .Then(READ(ReadU64, MaxCapacity))
        .Then(READ(ReadU64, FreeSpaceInBytes))
        .Then(READ(ReadU32, FreeSpaceInImages))
        .Then(READ(ReadString, StorageDescription))
        .Then(READ(ReadString, VolumeLabel))
        .Status();
}

void PTPStorageInfo::Dump() const
{
    FN_LOG_INFO("  -PTP Storage Info---");
    FN_LOG_INFO(" |   StorageType = %s", PTPStorageTypeName(StorageType).Text());
    FN_LOG_INFO(" |   FilesystemType = %s", PTPFilesystemTypeName(FilesystemType).Text());
    FN_LOG_INFO(" |   AccessCapability = %s", PTPAccessCapabilityName(AccessCapability).Text());
    FN_LOG_INFO(" |   MaxCapacity = %" PRId64, int64_t(MaxCapacity));
    FN_LOG_INFO(" |   FreeSpaceInBytes = %" PRId64, int64_t(FreeSpaceInBytes));
    FN_LOG_INFO(" |   FreeSpaceInImages = %d", int(FreeSpaceInImages));
    FN_LOG_INFO(" |   StorageDescription = %s", Narrow(StorageDescription).Text());
    FN_LOG_INFO(" |   VolumeLabel = %s", Narrow(VolumeLabel).Text());
    FN_LOG_INFO("  -------------------");
}
