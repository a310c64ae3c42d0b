// Error chains of this library: one entry with the library's module number and
// a root code from the table in IPeltaLoad.h.
#pragma once

#include <Pelta/IPeltaError.h>

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <new>

namespace meridor {

enum RootCode : int {
    kInvalidArgument = 1,
    kOutOfMemory = 1005,
    kNoRoom = 1006,
    kEngineFailure = 1007,
    kCannotRead = 1100,
    kAccessDenied = 1101,
    kCannotWrite = 1102,
    kNotPicture = 1324,
};

IPeltaError* Fail(int line, RootCode code);

// The root code that stands for a system error number of a file operation.
RootCode CodeOfErrno(int error, RootCode otherwise);

// Runs `work`, turning what the metadata engine throws into a chain.
template <typename Work>
IPeltaError* Guarded(int line, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return Fail(line, kOutOfMemory);
    } catch (const Exiv2::AnyError& error) {
        switch (error.code()) {
            case Exiv2::kerFileContainsUnknownImageType:
            case Exiv2::kerNotAnImage:
            case Exiv2::kerUnsupportedImageType:
            case Exiv2::kerInvalidSettingForImage:
            case Exiv2::kerWritingImageFormatUnsupported:
            case Exiv2::kerNoImageInInputData:
                return Fail(line, kNotPicture);
            case Exiv2::kerDataSourceOpenFailed:
            case Exiv2::kerFileOpenFailed:
                return Fail(line, CodeOfErrno(errno, kCannotRead));
            case Exiv2::kerFailedToReadImageData:
            case Exiv2::kerInputDataReadFailed:
            case Exiv2::kerCorruptedMetadata:
                return Fail(line, kNotPicture);
            case Exiv2::kerImageWriteFailed:
            case Exiv2::kerFileRenameFailed:
            case Exiv2::kerTransferFailed:
            case Exiv2::kerMemoryTransferFailed:
                return Fail(line, CodeOfErrno(errno, kCannotWrite));
            default:
                return Fail(line, kEngineFailure);
        }
    } catch (...) {
        return Fail(line, kEngineFailure);
    }
}

}  // namespace meridor
