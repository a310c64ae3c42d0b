/*
 * Reads a transfer job from a PTP buffer and logs it. The first byte, the kind, decides in both
 * methods whether the object fields count.
 */
#include "LmTransferJob.h"

#include "FNLogger.h"
#include "PTPFieldSteps.h"

namespace storage {

int32_t LmTransferJob::Parse(const PTPBuffer& buffer, FNString* problem) {
    PTPFieldSteps steps(buffer, problem);
    // A kind other than LM_TRANSFER_OBJECT ends here with the status of reading that byte, so an
    // unknown kind is no error. The object fields then keep what they held before, which matters
    // when a struct is parsed into twice.
    if (steps.Then(PTP_FIELD(transferJob)).Status() != 0 || transferJob != LM_TRANSFER_OBJECT)
        return steps.Status();
    // The steps follow the order of the fields in the buffer, so they can't be rearranged.
    return steps.Then(PTP_FIELD(objHandle))
        .Then(PTP_FIELD(objPath))
        .Then(PTP_FIELD(objSize))
        .Then(PTP_FIELD(objCapDate))
        .Then(PTP_FIELD(objModDate))
        .Status();
}

void LmTransferJob::Dump() const {
    FN_LOG_INFO("  -LmTransferJob---");
    switch (transferJob) {
        case LM_END_OF_TRANSFER_SESSION:
            FN_LOG_INFO(" |   transferJob = 0x%02X(LM_END_OF_TRANSFER_SESSION)", transferJob);
            break;
        case LM_TRANSFER_OBJECT:
            FN_LOG_INFO(" |   transferJob = 0x%02X(LM_TRANSFER_OBJECT)", transferJob);
            FN_LOG_INFO(" |   objHandle = 0x%08X", objHandle);
            FN_LOG_INFO(" |   objPath = %s", FNString(objPath.Text()).Text());
            FN_LOG_INFO(" |   objSize = %u", objSize);
            FN_LOG_INFO(" |   objCapDate = %s", FNString(objCapDate.Text()).Text());
            FN_LOG_INFO(" |   objModDate = %s", FNString(objModDate.Text()).Text());
            break;
        // Reached because Parse lets unknown kinds through.
        default:
            FN_LOG_INFO(" |   transferJob = 0x%02X(UNDEFINED)", transferJob);
            break;
    }
    FN_LOG_INFO("  -------------------");
}

}  // namespace storage
