#include "Ptpipstorage/LmTransferJob.h"

#include "Ptpipstorage/FNLogger.h"

int32_t LmTransferJob::Parse(const PTPBuffer& buffer)
{
    PTPDataReader reader(buffer);
    int32_t status = reader.ReadU8(transferJob);
    if (status != 0 || transferJob != LM_TRANSFER_OBJECT) return status;
    if ((status = reader.ReadU32(objHandle))) return status;
    if ((status = reader.ReadString(objPath))) return status;
    if ((status = reader.ReadU32(objSize))) return status;
    if ((status = reader.ReadString(objCapDate))) return status;
    return reader.ReadString(objModDate);
}

void LmTransferJob::Dump() const
{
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
    default:
        FN_LOG_INFO(" |   transferJob = 0x%02X(UNDEFINED)", transferJob);
        break;
    }
    FN_LOG_INFO("  -------------------");
}
