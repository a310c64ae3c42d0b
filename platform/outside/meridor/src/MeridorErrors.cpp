/*
 * Builds one-entry error chains and sorts system error numbers into root codes; numbers without a
 * case, 0 included, give the caller's `otherwise`.
 */
#include "MeridorErrors.h"

#include <Meridor/IPeltaLoad.h>

#include <cerrno>

namespace meridor {

IPeltaError* Fail(int line, RootCode code) {
    return IPeltaError::AppendErrorCode(nullptr, IPeltaLoad::kModule, line, IPeltaError::kKindLibrary, code);
}

RootCode CodeOfErrno(int error, RootCode otherwise) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return kAccessDenied;
        case ENOSPC:
        case EDQUOT:
            return kNoRoom;
        case ENOMEM:
            return kOutOfMemory;
        // Holds for writes too: creating a file in a missing directory gives 1100, not 1102.
        case ENOENT:
        case ENOTDIR:
            return kCannotRead;
        default:
            return otherwise;
    }
}

}  // namespace meridor
