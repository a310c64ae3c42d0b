/*
 * Exchanges two files after checking that both can be examined and written. Each Side unlocks its
 * file if needed and locks it again at the end, whether or not the exchange worked. The overloads
 * of OvvSwapFile lead to ovv::SwapFiles, which reports failures as result codes.
 */
#include <OvbKestonRTL/COvvFileHandle.h>
#include <OvbKestonRTL/OvvFileUtilities.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/PeltaFile.h>

#include "Catalog.h"
#include "FileExchange.h"
#include "FileNames.h"
#include "FileReference.h"
#include "FileSystemOps.h"

#include <cerrno>

namespace {

// One side of the exchange: checked, and unlocked for it when it was locked.
struct Side {
    COvvFileHandle handle;
    bool wasLocked = false;

    explicit Side(const COvvFilePath& path) : handle(path) {}

    unsigned int Prepare() {
        const unsigned int attributes = handle.GetAttribute();
        if (handle.IsEmpty()) return kOvvCannotExamine;
        if (!(attributes & COvvFileHandle::kAttributeWritable)) return kOvvRefused;
        if (attributes & COvvFileHandle::kAttributeLocked) {
            // `wasLocked` is set only once unlocking has worked, so Relock leaves alone a file
            // this call did not unlock.
            if (handle.SetAttribute(0) != kOvvSuccess) return kOvvCannotExamine;
            wasLocked = true;
        }
        return kOvvSuccess;
    }

    void Relock() {
        if (wasLocked) handle.SetAttribute(COvvFileHandle::kAttributeLocked);
    }
};

// Meant for failures only: 0 would fall to the default and give kOvvInvalid, so the caller sets
// success itself.
unsigned int SwapResult(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
        case EBUSY:
        case ETXTBSY:
        case EBADF:
        case ENOSPC:
        case EDQUOT:
            return kOvvRefused;
        case ENOENT:
        case ENOTDIR:
            return kOvvCannotExamine;
        default:
            return kOvvInvalid;  // different volumes, a folder, anything else
    }
}

}  // namespace

unsigned int ovv::SwapFiles(FileSystemOps& ops, const COvvFilePath& first, const COvvFilePath& second) {
    Side a(first), b(second);
    unsigned int result = a.Prepare();
    // When the first file fails its check, the second is not touched.
    if (result == kOvvSuccess) result = b.Prepare();
    if (result == kOvvSuccess) {
        FSRef refA, refB;
        // Either file may have gone since its check.
        if (ops.MakeRef(Utf8Of(first), &refA) != 0 || ops.MakeRef(Utf8Of(second), &refB) != 0) {
            a.Relock();
            b.Relock();
            return kOvvCannotExamine;
        }
        // Read before the exchange and written back to the same path afterwards, so the second
        // path keeps its own Finder information.
        FSCatalogInfo secondInfo{};
        const bool haveFinderInfo = ReadCatalogInfo(refB, &secondInfo, nullptr) == 0;
        const int error = ExchangeFiles(ops, refA.path, refB.path);
        result = SwapResult(error);
        if (error == 0) {
            result = kOvvSuccess;
            if (haveFinderInfo) WriteFinderInfo(refB.path, secondInfo);
        }
    }
    // Also reached when a check failed: the first file may already be unlocked when the second is
    // refused.
    a.Relock();
    b.Relock();
    return result;
}

unsigned int OvvSwapFile(const COvvFilePath& first, const COvvFilePath& second) {
    return ovv::SwapFiles(ovv::Ops(), first, second);
}

unsigned int OvvSwapFile(const PeltaFile& first, const PeltaFile& second) {
    COvvFilePath a, b;
    a.Initialize(first);
    b.Initialize(second);
    return OvvSwapFile(a, b);
}
