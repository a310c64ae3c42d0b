// The library's entry: the manager factory, the version and the clock.
#include "PeltaChains.h"
#include "PeltaManager.h"

#include <Pelta/IPeltaManager.h>

#include <ctime>

// Microseconds since the Unix epoch, rounded down: 2 s and 1500999 ns give 2001500. The clock
// follows changes of the system time, so a later call can return less.
std::int64_t GetPeltaTicks() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

unsigned int IPeltaManager::GetPeltaVersion() { return kVersion; }

IPeltaError* IPeltaManager::_CreatePeltaManager(unsigned int version, IPeltaManager** manager,
                                                const PeltaFile& swapPath, unsigned int budgetMiB,
                                                int blockSize, int idleMilliseconds) {
    // Only the bits from 20 up must agree; versions that differ below them are accepted.
    if (version >> 20 != kVersion >> 20) return pelta::Failure(pelta::kManagerModule, kPeltaCodeWrongVersion);
    if (!manager) return pelta::Failure(pelta::kManagerModule, kPeltaCodeBadArgument);
    pelta::CPeltaManager* made = nullptr;
    IPeltaError* result =
        pelta::CPeltaManager::Create(version, swapPath, budgetMiB, blockSize, idleMilliseconds, &made);
    // When no manager was made, the caller's pointer keeps its former value.
    if (made) *manager = made;
    return result;
}
