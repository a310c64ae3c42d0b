/*
 * Turns numeric codes into text by position: each table lists the names of consecutive codes, and
 * a lookup subtracts the table's first code to get the index. Most public functions only pair a
 * table with its first code and leave the range check to FromRun. Formats are spread over several
 * runs and association types have a hole, so these two choose or check before the lookup. A number
 * without a name comes back as text containing the number, except for transport statuses, which
 * share one fixed text. Nothing is kept between calls.
 */
#include "PTPCodeNames.h"

#include <cstdio>
#include <iterator>

#include "Ptpsock/PtpCodes.h"

namespace storage {

namespace {

// Pads to four hex digits but does not cut longer values: 5 gives UNKNOWN(0x0005) and 0x12345678
// shows all eight digits. The longest result has 19 characters, well inside the array.
FNString Unknown(uint32_t code) {
    char text[64];
    std::snprintf(text, sizeof text, "UNKNOWN(0x%04X)", code);
    return FNString(text);
}

// A run of consecutive codes starting at `first`.
template <size_t N>
FNString FromRun(uint32_t code, uint32_t first, const char* const (&names)[N]) {
    // The order of the tests matters: with unsigned numbers, code - first would wrap for a code
    // below the run. N comes from the table itself, so adding a name at the end extends the run
    // with no other change. Entries must not be null here; a table with a hole needs its own
    // check, as in PTPAssociationTypeName.
    if (code >= first && code - first < N) return FNString(names[code - first]);
    return Unknown(code);
}

// The position is the code, so a name inserted or removed in the middle renames all that follow.
// The run starts at 0x1001 in PTP, which puts 0x1009 at index 8, opGetObject.
const char* const kOperations[] = {"opGetDeviceInfo",
                                   "opOpenSession",
                                   "opCloseSession",
                                   "opGetStorageIDs",
                                   "opGetStorageInfo",
                                   "opGetNumObjects",
                                   "opGetObjectHandles",
                                   "opGetObjectInfo",
                                   "opGetObject",
                                   "opGetThumb",
                                   "opDeleteObject",
                                   "opSendObjectInfo",
                                   "opSendObject",
                                   "opInitiateCapture",
                                   "opFormatStore",
                                   "opResetDevice",
                                   "opSelfTest",
                                   "opSetObjectProtection",
                                   "opPowerDown",
                                   "opGetDevicePropDesc",
                                   "opGetDevicePropValue",
                                   "opSetDevicePropValue",
                                   "opResetDevicePropValue",
                                   "opTerminateOpenCapture",
                                   "opMoveObject",
                                   "opCopyObject",
                                   "opGetPartialObject",
                                   "opInitiateOpenCapture"};

// Starts at the OK response, 0x2001 in PTP, and not at the undefined code 0x2000, which therefore
// prints as unknown. 0x2019 is index 24, rcDeviceBusy.
const char* const kResponses[] = {"rcOK",
                                  "rcGeneralError",
                                  "rcSessionNotOpen",
                                  "rcInvalidTransactionID",
                                  "rcOperationNotSupported",
                                  "rcParameterNotSupported",
                                  "rcIncompleteTransfer",
                                  "rcInvalidStorageID",
                                  "rcInvalidObjectHandle",
                                  "rcDevicePropNotSupported",
                                  "rcInvalidObjectFormatCode",
                                  "rcStoreFull",
                                  "rcObjectWriteProtected",
                                  "rcStoreReadOnly",
                                  "rcAccessDenied",
                                  "rcNoThumbnailPresent",
                                  "rcSelfTestFailed",
                                  "rcPartialDeletion",
                                  "rcStoreNotAvailable",
                                  "rcSpecificationByFormatUnsupported",
                                  "rcNoValidObjectInfo",
                                  "rcInvalidCodeFormat",
                                  "rcUnknownVendorCode",
                                  "rcCaptureAlreadyTerminated",
                                  "rcDeviceBusy",
                                  "rcInvalidParentObject",
                                  "rcInvalidDevicePropFormat",
                                  "rcInvalidDevicePropValue",
                                  "rcInvalidParameter",
                                  "rcSessionAlreadyOpen",
                                  "rcTransactionCancelled",
                                  "rcSpecificationOfDestinationUnsupported"};

// Unlike the two tables above, this one begins with the undefined code, so the index equals the
// low digits of the code: 0x400D is index 13, evCaptureComplete.
const char* const kEvents[] = {
    "evUndefined",          "evCancelTransaction",     "evObjectAdded",       "evObjectRemoved",
    "evStoreAdded",         "evStoreRemoved",          "evDevicePropChanged", "evObjectInfoChanged",
    "evDeviceInfoChanged",  "evRequestObjectTransfer", "evStoreFull",         "evDeviceReset",
    "evStorageInfoChanged", "evCaptureComplete",       "evUnreportedStatus"};

// Also begins with its undefined code: 0x500D is index 13, dpExposureTime, and the last name
// belongs to 0x501F.
const char* const kProperties[] = {"dpUndefined",
                                   "dpBatteryLevel",
                                   "dpFunctionalMode",
                                   "dpImageSize",
                                   "dpCompressionSetting",
                                   "dpWhiteBalance",
                                   "dpRGBGain",
                                   "dpFNumber",
                                   "dpFocalLength",
                                   "dpFocusDistance",
                                   "dpFocusMode",
                                   "dpExposureMeteringMode",
                                   "dpFlashMode",
                                   "dpExposureTime",
                                   "dpExposureProgramMode",
                                   "dpExposureIndex",
                                   "dpExposureBiasCompensation",
                                   "dpDateTime",
                                   "dpCaptureDelay",
                                   "dpStillCaptureMode",
                                   "dpContrast",
                                   "dpSharpness",
                                   "dpDigitalZoom",
                                   "dpEffectMode",
                                   "dpBurstNumber",
                                   "dpBurstInterval",
                                   "dpTimelapseNumber",
                                   "dpTimelapseInterval",
                                   "dpFocusMeteringMode",
                                   "dpUploadURL",
                                   "dpArtist",
                                   "dpCopyrightInfo"};

// Formats that are not images, 0x3000 to 0x300D.
const char* const kAncillaryFormats[] = {"ofUndefined", "ofAssociation", "ofScript", "ofExecutable", "ofText",
                                         "ofHTML",      "ofDPOF",        "ofAIFF",   "ofWAV",        "ofMP3",
                                         "ofAVI",       "ofMPEG",        "ofASF",    "ofQT"};
// The image formats are split in three because 0x3806 and 0x380C have no name here. One table
// would need null entries, which FromRun does not accept. The runs cover 0x3801 to 0x3805, 0x3807
// to 0x380B and 0x380D to 0x3810.
const char* const kImageFormats1[] = {"ofEXIF_JPEG", "ofTIFF_EP", "ofFlashPix", "ofBMP", "ofCIFF"};
const char* const kImageFormats2[] = {"ofGIF", "ofJFIF", "ofPCD", "ofPICT", "ofPNG"};
const char* const kImageFormats3[] = {"ofTIFF", "ofTIFF_IT", "ofJP2", "ofJPX"};

// This table and those below are indexed by the dataset value itself, counted from 0.
const char* const kStorageTypes[] = {"stUndefined", "stFixedROM", "stRemovableROM", "stFixedRAM",
                                     "stRemovableRAM"};
const char* const kFilesystemTypes[] = {"fsUndefined", "fsGenericFlat", "fsGenericHierarchical", "fsDCF"};
const char* const kAccessCapabilities[] = {"sacReadWrite", "sacReadOnly", "sacReadDelelete"};
const char* const kProtectionStatuses[] = {"psNoProtection", "psReadOnly"};
// Value 5 has no name.
const char* const kAssociationTypes[] = {"acUndefinedAssociation", "acGenericFolder",       "acAlbum",
                                         "acTimeSequence",         "acHorizontalPanoramic", nullptr,
                                         "ac2DPanoramic",          "acAncillaryData"};

}  // namespace

FNString PTPStatusName(int32_t status) {
    // The cast lets the labels be written as unsigned hex; as int32_t the error statuses are
    // negative. kPTPFail and kPTPNoMemory from the buffer code have their names here too.
    switch (uint32_t(status)) {
        case 0:
            return FNString("PTPS_OK");
        case 0x80000005:
            return FNString("PTPS_CANCELLED");
        case 0x8000000A:
            return FNString("PTPS_PENDING");
        case 0x80004005:
            return FNString("PTPS_FAIL");
        case 0x80070001:
            return FNString("PTPS_INVALID_FUNCTION");
        case 0x80070005:
            return FNString("PTPS_ACCESS_DENIED");
        case 0x80070008:
            // A slash joins two names that share one number, since the status alone cannot tell
            // them apart.
            return FNString("PTPS_NO_SYSTEM_RESOURCES/PTPS_NO_MEMORY");
        case 0x80070037:
            return FNString("PTPS_DEV_NOT_EXIST/PTPS_NOT_CONNECTED");
        case 0x80070057:
            return FNString("PTPS_INVALID_ARG/PTPS_INVALID_BUFFER_SIZE");
        case 0x800700AA:
            return FNString("PTPS_BUSY");
        case 0x800703E3:
            return FNString("PTPS_OPERATION_ABORTED");
        case 0x8007045D:
            return FNString("PTPS_IO_ERROR");
        default:
            // The number is not part of this text, so a caller that needs it must log the status
            // as well.
            return FNString("Unknown PTP error");
    }
}

// Vendor codes lie outside these runs: operation 0x9001 prints as UNKNOWN(0x9001).
FNString PTPOperationName(uint32_t code) { return FromRun(code, ptpwire::kOpGetDeviceInfo, kOperations); }
FNString PTPResponseName(uint32_t code) { return FromRun(code, ptpwire::kRspOk, kResponses); }
FNString PTPEventName(uint32_t code) { return FromRun(code, 0x4000, kEvents); }
FNString PTPPropertyName(uint32_t code) { return FromRun(code, 0x5000, kProperties); }

FNString PTPFormatName(uint32_t code) {
    // Each bound sends the code to the one run that could hold it, and FromRun still rejects what
    // falls in a gap. 0x3808 passes the first two tests and becomes index 1 of the second image
    // run, ofJFIF; 0x3806 goes to the first image run, index 5 of 5 names, and prints as unknown.
    // 0x3800 lies below that run's start and is unknown too.
    if (code < 0x3800) return FromRun(code, 0x3000, kAncillaryFormats);
    if (code < 0x3807) return FromRun(code, 0x3801, kImageFormats1);
    if (code < 0x380D) return FromRun(code, 0x3807, kImageFormats2);
    return FromRun(code, 0x380D, kImageFormats3);
}

FNString PTPStorageTypeName(uint32_t value) { return FromRun(value, 0, kStorageTypes); }
FNString PTPFilesystemTypeName(uint32_t value) { return FromRun(value, 0, kFilesystemTypes); }
FNString PTPAccessCapabilityName(uint32_t value) { return FromRun(value, 0, kAccessCapabilities); }
FNString PTPProtectionStatusName(uint32_t value) { return FromRun(value, 0, kProtectionStatuses); }

FNString PTPAssociationTypeName(uint32_t value) {
    // Does its own range check because of the null entry, which must not reach the FNString
    // constructor: 5 gives UNKNOWN(0x0005), while 6 gives ac2DPanoramic.
    if (value < std::size(kAssociationTypes) && kAssociationTypes[value])
        return FNString(kAssociationTypes[value]);
    return Unknown(value);
}

}  // namespace storage
