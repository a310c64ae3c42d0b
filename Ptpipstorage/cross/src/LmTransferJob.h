// One transfer job, the data of the vendor operation 0x9010 with which the
// storage server asks the camera what to do next.
#pragma once

#include "PTPBuffer.h"

#include <cstdint>

namespace storage {

enum : uint8_t { LM_END_OF_TRANSFER_SESSION = 0x01, LM_TRANSFER_OBJECT = 0x02 };

struct LmTransferJob {
    uint8_t transferJob = 0;
    uint32_t objHandle = 0;
    FNWideString objPath;
    uint32_t objSize = 0;
    FNWideString objCapDate;
    FNWideString objModDate;

    // Only an object job carries more than its kind; bytes behind are ignored.
    // A failure is described in `problem` when it is given.
    int32_t Parse(const PTPBuffer& buffer, FNString* problem = nullptr);
    void Dump() const;
};

}  // namespace storage
