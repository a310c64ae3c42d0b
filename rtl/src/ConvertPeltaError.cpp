/*
 * Maps the root code of an error chain to one of the library's result codes. Only the root code
 * counts. A null chain and code 0 both mean success, and a code without a case of its own gives
 * kOvvNotSupported.
 */
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/IPeltaError.h>

unsigned int ConvertPeltaError(IPeltaError* chain) {
    if (!chain) return kOvvSuccess;
    switch (chain->GetRootCode()) {
        case 0:
            return kOvvSuccess;
        case 1:
        case 1007:
            return kOvvInvalid;
        case 1005:
            return kOvvOutOfMemory;
        case 1006:
        case 1008:
            return kOvvNoRoom;
        case 1100:
        case 1103:
        case 1104:
        case 1105:
        case 1108:
            return kOvvCannotExamine;
        case 1101:
        case 1102:
            return kOvvRefused;
        case 1106:
        case 1107:
        case 1325:
            return kOvvImagingFailure;
        case 1324:
            return kOvvWrongKind;
        default:
            return kOvvNotSupported;
    }
}
