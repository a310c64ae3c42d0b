/*
 * Builds the datasets the camera sends, each function writing its fields to a fresh writer and
 * returning the bytes. The fields carry no names or tags, so the order of the calls is the format,
 * and a value the simulator does not have is still written as zero or an empty string to keep
 * later fields in place. Abilities decide which operations, events and properties DeviceInfo
 * lists. Faults and job shapes select branches that break the format on purpose.
 */
#include "Datasets.h"

#include <Ptpsock/PtpipPacket.h>

#include <algorithm>

#include "Ptpsock/PtpWire.h"

namespace camsim {

namespace {

constexpr uint16_t kStandardVersion = 100;  // PTP 1.00
constexpr uint16_t kStorageRemovableRam = 0x0004;
constexpr uint16_t kFilesystemDcf = 0x0003;
constexpr uint16_t kAccessReadWrite = 0x0000;
constexpr uint16_t kAccessReadOnlyNoDelete = 0x0001;
constexpr uint16_t kProtectionNone = 0x0000;
constexpr uint16_t kProtectionReadOnly = 0x0001;

const uint16_t kOperations[] = {
    kOpGetDeviceInfo,  kOpOpenSession,   kOpCloseSession,     kOpGetStorageIDs,
    kOpGetStorageInfo, kOpGetNumObjects, kOpGetObjectHandles, kOpGetObjectInfo,
    kOpGetObject,      kOpGetThumb,      kOpGetPartialObject, kOpGetTransferJob,
};

std::u16string utf16(const std::string& text) { return ptpip::utf16FromUtf8(text); }

}  // namespace

// Starts from the twelve fixed operations and adds what the setup allows: a writable card without
// capture or properties gives thirteen. The four property operations come as a group.
std::vector<uint16_t> supportedOperations(const Abilities& abilities) {
    std::vector<uint16_t> all(std::begin(kOperations), std::end(kOperations));
    if (abilities.writable) all.push_back(kOpDeleteObject);
    if (abilities.capture) all.push_back(kOpInitiateCapture);
    if (!abilities.properties.empty())
        all.insert(all.end(), {kOpGetDevicePropDesc, kOpGetDevicePropValue, kOpSetDevicePropValue,
                               kOpResetDevicePropValue});
    return all;
}

std::vector<uint16_t> supportedEvents(const Abilities& abilities) {
    std::vector<uint16_t> all = {kEventObjectAdded, kEventObjectRemoved};
    if (!abilities.properties.empty()) all.push_back(kEventDevicePropChanged);
    if (abilities.capture) all.push_back(kEventCaptureComplete);
    return all;
}

std::vector<uint8_t> deviceInfoDataset(const DeviceIdentity& identity, const ObjectTree& tree,
                                       std::optional<FaultKind> fault, const Abilities& abilities) {
    const std::vector<uint16_t> operations = supportedOperations(abilities);
    ptpwire::Writer w;
    w.u16(kStandardVersion);
    w.u32(0);  // no vendor extension set
    w.u16(0);
    w.string(u"");
    w.u16(0);  // functional mode: standard
    // Announces 4294967295 operations but writes only the real codes. rawUnits serves because the
    // codes are 16-bit values and it adds no count. The remaining fields still follow, so a reader
    // that believes the count runs through them and past the end.
    if (fault == FaultKind::DeviceInfoHugeCount) {
        w.u32(0xFFFFFFFF);
        w.rawUnits(std::u16string(operations.begin(), operations.end()));
    } else {
        w.arrayU16(operations);
    }
    // Ends the dataset right after the operation list, before the events.
    if (fault == FaultKind::DeviceInfoShort) return w.take();
    w.arrayU16(supportedEvents(abilities));
    w.arrayU16(abilities.properties);
    w.arrayU16({});  // capture formats
    w.arrayU16(tree.formats());
    if (fault == FaultKind::DeviceInfoUnterminated) {
        const std::u16string manufacturer = utf16(identity.manufacturer);
        // The count leaves out the terminator and none is written: a five-letter name is announced
        // as 5, where string() would say 6.
        w.u8(uint8_t(manufacturer.size()));
        w.rawUnits(manufacturer);
    } else {
        w.string(utf16(identity.manufacturer));
    }
    w.string(utf16(identity.model));
    w.string(utf16(identity.version));
    w.string(utf16(identity.serial));
    return w.take();
}

std::vector<uint8_t> storageIdsDataset() {
    ptpwire::Writer w;
    const uint32_t ids[] = {kStorageId};
    w.arrayU32(ids);
    return w.take();
}

std::vector<uint8_t> storageInfoDataset(const ObjectTree& tree, bool writable) {
    ptpwire::Writer w;
    w.u16(kStorageRemovableRam);
    w.u16(kFilesystemDcf);
    w.u16(writable ? kAccessReadWrite : kAccessReadOnlyNoDelete);
    w.u64(tree.totalBytes());  // a full card
    // Free bytes and free images are both 0, in line with a capacity that equals what the tree
    // already holds.
    w.u64(0);
    w.u32(0);
    w.string(u"SD");
    w.string(u"");
    return w.take();
}

std::vector<uint8_t> objectHandlesDataset(std::span<const uint32_t> handles) {
    ptpwire::Writer w;
    w.arrayU32(handles);
    return w.take();
}

std::vector<uint8_t> objectInfoDataset(const CameraObject& object, bool writable) {
    ptpwire::Writer w;
    w.u32(kStorageId);
    w.u16(object.format);
    w.u16(writable ? kProtectionNone : kProtectionReadOnly);  // as the storage
    w.u32(object.size);
    // Format and size agree when there is no thumbnail: both are 0.
    w.u16(object.thumbnail.empty() ? 0 : ptpwire::kFormatExifJpeg);
    w.u32(uint32_t(object.thumbnail.size()));
    w.u32(0);  // thumbnail width and height unknown
    w.u32(0);
    w.u32(object.width);
    w.u32(object.height);
    w.u32(0);  // bit depth unknown
    w.u32(object.parent);
    w.u16(object.folder ? kAssociationGenericFolder : 0);
    // Association description and sequence number, neither of which is used here.
    w.u32(0);
    w.u32(0);
    w.string(object.name);
    // Capture date, then modification date; the object has one date, which stands for both.
    w.string(utf16(object.captureDate));
    w.string(utf16(object.captureDate));
    w.string(u"");
    return w.take();
}

// Kinds other than a transfer with an object end after the kind byte, or after the extra bytes of
// an undefined job. A transfer goes on with handle, path, size and dates, and the shape decides
// how the path is spoiled and whether anything follows it.
std::vector<uint8_t> transferJobDataset(const TransferJob& job) {
    ptpwire::Writer w;
    w.u8(job.kind);
    if (job.kind == kJobUndefined) w.u32(0xFFFFFFFF);  // trailing bytes the initiator ignores
    if (job.kind != kJobTransferObject || !job.object) return w.take();

    const CameraObject& o = *job.object;
    // A job can show a path other than the object's own; the handle, size and dates still come
    // from the object.
    const std::u16string& path = job.shownPath ? *job.shownPath : o.path;
    w.u32(o.handle);
    switch (job.shape) {
        case JobShape::Whole:
            w.string(path);
            break;
        case JobShape::Short:
            w.u8(uint8_t(path.size() + 1));
            // A path of 10 units is announced as 11 and cut to 5, and the dataset ends there. The
            // max keeps one unit for a path of length 1, where half would be 0.
            w.rawUnits(path.substr(0, std::max<size_t>(1, path.size() / 2)));
            return w.take();
        case JobShape::Unterminated:
            // A path of 10 units is announced as 10 with no zero unit. Unlike the two shapes that
            // return early, this one goes on to the size and dates.
            w.u8(uint8_t(path.size()));
            w.rawUnits(path);
            break;
        case JobShape::HugeCount:
            // 255 units announced, far fewer present and nothing after them.
            w.u8(0xFF);
            w.rawUnits(path.substr(0, 100));
            w.u16(0);
            return w.take();
    }
    w.u32(o.size);
    w.string(utf16(o.captureDate));
    w.string(utf16(o.captureDate));
    return w.take();
}

}  // namespace camsim
