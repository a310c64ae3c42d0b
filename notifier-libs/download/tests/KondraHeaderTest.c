/* The connect-information record as a C compiler lays it out: its size and offsets are fixed. */
#include <stddef.h>

#include "Kondra/Kondra.h"

_Static_assert(sizeof(_KDR_ConnectInfoStruct) == 120, "the record is 120 bytes");
_Static_assert(offsetof(_KDR_ConnectInfoStruct, modifiedTime) == 112, "modifiedTime ends the record");

/* Offsets of every field in declaration order, for the test to compare with the fixed layout. */
size_t KondraTestRecordOffsets(size_t* offsets) {
    const size_t all[] = {
        offsetof(_KDR_ConnectInfoStruct, delegate),
        offsetof(_KDR_ConnectInfoStruct, targetURL),
        offsetof(_KDR_ConnectInfoStruct, targetRealURL),
        offsetof(_KDR_ConnectInfoStruct, saveDir),
        offsetof(_KDR_ConnectInfoStruct, userAgent),
        offsetof(_KDR_ConnectInfoStruct, timeoutNum),
        offsetof(_KDR_ConnectInfoStruct, reserved),
        offsetof(_KDR_ConnectInfoStruct, downloadFileName),
        offsetof(_KDR_ConnectInfoStruct, downloadedSize),
        offsetof(_KDR_ConnectInfoStruct, downloadFileSize),
        offsetof(_KDR_ConnectInfoStruct, downloadTime),
        offsetof(_KDR_ConnectInfoStruct, downloadRemainTime),
        offsetof(_KDR_ConnectInfoStruct, downloadTransmitRate),
        offsetof(_KDR_ConnectInfoStruct, downloadStatus),
        offsetof(_KDR_ConnectInfoStruct, useResume),
        offsetof(_KDR_ConnectInfoStruct, httpStatus),
        offsetof(_KDR_ConnectInfoStruct, modifiedTime),
    };
    const size_t count = sizeof all / sizeof all[0];
    for (size_t i = 0; i < count; ++i) offsets[i] = all[i];
    return count;
}

size_t KondraTestRecordSize(void) { return sizeof(_KDR_ConnectInfoStruct); }
