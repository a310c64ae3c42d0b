// The manager's life, its status queries and the settings of its budget.
#include "PeltaManager.h"

#include "PeltaChains.h"
#include "PeltaFilterChain.h"
#include "PeltaImage.h"

#include <Pelta/IPeltaConnections.h>

#include <climits>
#include <cstdlib>
#include <new>

namespace pelta {

// Builds and tears down the tile cache, reports its state and changes its budget. Create turns the
// budget into a number of blocks, and the constructor leaves its failures in the members for
// Create to check. Status queries come in pairs, a count and then a fill of the caller's array,
// each under its own lock, so the state can change between the two. The lock is recursive because
// methods that hold it call others that take it, as SetReserve does with FreeBlocks.
IPeltaError* CPeltaManager::Create(unsigned int version, const PeltaFile& swapPath, unsigned int budgetMiB,
                                   int blockSize, int idleMilliseconds, CPeltaManager** manager) {
    if (blockSize <= 0) return Failure(kManagerModule, kPeltaCodeBadArgument);
    // In 64 bits: a budget of 4096 MiB or more must not wrap to nothing.
    const std::uint64_t blocks = std::uint64_t{budgetMiB} * 1048576u / static_cast<std::uint64_t>(blockSize);
    // 64 MiB in blocks of 65536 bytes gives 1024. A huge budget with tiny blocks can exceed an
    // int, so it is capped instead of wrapping.
    const int limit = blocks > INT_MAX ? INT_MAX : static_cast<int>(blocks);
    auto* made = new (std::nothrow) CPeltaManager(version, swapPath, limit, blockSize, idleMilliseconds);
    if (!made) return Failure(kManagerModule, kPeltaCodeNoMemory);
    bool ready = false;
    {
        // The lock's scope must end before the delete below, which destroys the mutex.
        orvel::RecursiveMutexLock lock(made->m_mutex);
        ready = made->m_scratch && !made->m_swapFiles.empty();
    }
    if (!ready) {
        delete made;
        return Failure(kManagerModule, kPeltaCodeNoMemory);
    }
    *manager = made;
    // The manager has already been handed out here, so with this error the caller still receives
    // one and owns it.
    if (const int error = MakeEmptySwapFile(swapPath)) {
        IPeltaError* result = nullptr;
        return AppendSystemError(&result, kManagerModule, error);
    }
    orvel::RecursiveMutexLock lock(made->m_mutex);
    made->m_swapFiles.front().madeHere = true;
    return nullptr;
}

// A constructor cannot return an error: a failed malloc leaves m_scratch null, and a failed swap
// entry leaves the list empty. The idle time is widened before the multiplication, as 3,000,000 ms
// times 1000 does not fit an int.
CPeltaManager::CPeltaManager(unsigned int version, const PeltaFile& swapPath, int limit, int blockSize,
                             int idleMilliseconds)
    : m_version(version),
      m_blockSize(blockSize),
      m_limit(limit),
      m_lastActivity(GetPeltaTicks()),
      m_idleInterval(std::int64_t{idleMilliseconds} * 1000),
      m_connections(PeltaGetConnectionObject()),
      m_swapWriter(::pwrite) {
    m_scratch = std::malloc(static_cast<std::size_t>(blockSize));
    try {
        m_swapFiles.emplace_back();
        m_swapFiles.front().path = swapPath;
    } catch (const std::bad_alloc&) {
        m_swapFiles.clear();
    }
}

// Images keep a reference to their manager, so they must be released first. The scratch block came
// from malloc and goes straight to free, while spare blocks go through FreeBlock.
CPeltaManager::~CPeltaManager() {
    std::free(m_scratch);
    for (void* block : m_spareBlocks) FreeBlock(block);
    for (PeltaSwapFile& file : m_swapFiles) file.Remove();
}

// The observer runs with the manager's lock held; it may call back in on the same thread, but
// other threads wait until it returns.
void CPeltaManager::Notify(IPeltaError** result, int message, CPeltaTile* tile, std::uintptr_t argument,
                           int slot) {
    if (!m_observer) return;
    IPeltaError* answer = m_observer->Notify(this, message, tile, reinterpret_cast<void*>(argument), slot);
    if (result) {
        AppendTrace(result, kManagerModule, answer);
    } else {
        Drop(answer);
    }
}

// The new observer is stored first so that it receives the installation message itself; a null
// observer just ends the messages.
IPeltaError* CPeltaManager::SetObserver(IPeltaStatusObserver* observer) {
    orvel::RecursiveMutexLock lock(m_mutex);
    m_observer = observer;
    IPeltaError* result = nullptr;
    Notify(&result, kPeltaObserverInstalled, nullptr, 0, 0);
    return result;
}

// Each file after the first adds one entry for its number. Two files with 3 and 2 slots give 6
// entries: three tiles, the number 1, two tiles.
IPeltaError* CPeltaManager::GetSwapMapCount(int* count) {
    orvel::RecursiveMutexLock lock(m_mutex);
    std::size_t entries = m_swapFiles.size() - 1;
    for (const PeltaSwapFile& file : m_swapFiles) entries += file.slots.size();
    if (count) *count = static_cast<int>(entries);
    return nullptr;
}

IPeltaError* CPeltaManager::GetSwapMap(std::uintptr_t* entries) {
    orvel::RecursiveMutexLock lock(m_mutex);
    if (!entries) return nullptr;
    for (std::size_t number = 0; number < m_swapFiles.size(); ++number) {
        if (number > 0) *entries++ = number;
        // The cast to the interface comes first, so that the number is the address of the
        // IPeltaTile that callers know.
        for (CPeltaTile* tile : m_swapFiles[number].slots) {
            *entries++ = reinterpret_cast<std::uintptr_t>(static_cast<IPeltaTile*>(tile));
        }
    }
    return nullptr;
}

IPeltaError* CPeltaManager::GetTileCount(int* count) {
    orvel::RecursiveMutexLock lock(m_mutex);
    if (count) *count = static_cast<int>(m_pinned.size() + m_resident.size() + m_absent.size());
    return nullptr;
}

IPeltaError* CPeltaManager::GetTiles(IPeltaTile** tiles) {
    orvel::RecursiveMutexLock lock(m_mutex);
    if (!tiles) return nullptr;
    // The array needs room for GetTileCount entries. The pointers are copied without taking
    // references.
    for (const auto* section : {&m_pinned, &m_resident, &m_absent}) {
        for (CPeltaTile* tile : *section) *tiles++ = tile;
    }
    return nullptr;
}

IPeltaError* CPeltaManager::GetSpareBlockCount(int* count) {
    orvel::RecursiveMutexLock lock(m_mutex);
    if (count) *count = static_cast<int>(m_spareBlocks.size());
    return nullptr;
}

IPeltaError* CPeltaManager::GetSpareBlocks(void** blocks) {
    orvel::RecursiveMutexLock lock(m_mutex);
    if (!blocks) return nullptr;
    for (void* block : m_spareBlocks) *blocks++ = block;
    return nullptr;
}

IPeltaError* CPeltaManager::GetManager(IPeltaManager** manager) {
    if (manager) *manager = this;
    return nullptr;
}

IPeltaError* CPeltaManager::CreateImage(IPeltaImage** image, int cacheMode) {
    if (!image) return Failure(kManagerModule, kPeltaCodeBadArgument);
    *image = new (std::nothrow) CPeltaImage(*this, cacheMode);
    return *image ? nullptr : Failure(kManagerModule, kPeltaCodeNoMemory);
}

IPeltaError* CPeltaManager::CreateFilterChain(IPeltaFilterChain** chain) {
    return Traced(kManagerModule, CPeltaFilterChain::Make(this, chain));
}

IPeltaError* CPeltaManager::CopyPointer(void* pointer, void** copy) {
    if (copy) *copy = pointer;
    return nullptr;
}

// Null selects the default object that the constructor starts with.
void CPeltaManager::SetConnections(IPeltaConnections* connections) {
    orvel::RecursiveMutexLock lock(m_mutex);
    m_connections = connections ? connections : PeltaGetConnectionObject();
}

void CPeltaManager::Touch() {
    orvel::RecursiveMutexLock lock(m_mutex);
    m_lastActivity = GetPeltaTicks();
}

// With a limit of 100, 90 resident blocks and a reserve of 30, only 10 are usable, so 20 are asked
// back. With memory callbacks installed the call succeeds and changes nothing.
IPeltaError* CPeltaManager::SetReserve(int blocks) {
    if (blocks < 0) return Failure(kManagerModule, kPeltaCodeBadArgument);
    if (CallbacksInstalled()) return nullptr;
    orvel::RecursiveMutexLock lock(m_mutex);
    IPeltaError* result = nullptr;
    const int usable = m_limit - m_residentCount;
    if (blocks > usable) {
        int toFree = blocks - usable;
        AppendTrace(&result, kManagerModule, FreeBlocks(&toFree));
    }
    // The reserve is set even if fewer blocks came free; an error is returned beside it.
    m_reserve = blocks;
    return result;
}

// The count goes in as a wish and comes back as the number freed: asking for 5 when only 3 can be
// had returns 3. Passing false to GetBlock keeps it from growing the cache just to free the new
// block.
IPeltaError* CPeltaManager::FreeBlocks(int* count) {
    if (!count) return Failure(kManagerModule, kPeltaCodeBadArgument);
    orvel::RecursiveMutexLock lock(m_mutex);
    IPeltaError* result = nullptr;
    int freed = 0;
    while (!result && freed < *count) {
        void* block = nullptr;
        if (!GetBlock(false, &block, &result)) break;
        FreeBlock(block);
        ++freed;
    }
    *count = freed;
    return result;
}

IPeltaError* CPeltaManager::SetMemoryCallbacks(const PeltaMemoryCallbacks* callbacks) {
    if (!callbacks) return Failure(kManagerModule, kPeltaCodeBadArgument);
    const bool entries[] = {callbacks->allocate != nullptr,     callbacks->free != nullptr,
                            callbacks->lock != nullptr,         callbacks->unlock != nullptr,
                            callbacks->setPurgeable != nullptr, callbacks->isPurged != nullptr,
                            callbacks->reserved != nullptr};
    // Callbacks are taken as a full set. With only allocate and free given, the count is 2, and
    // the call fails with the earlier callbacks still in place.
    int set = 0;
    for (bool entry : entries) set += entry ? 1 : 0;
    orvel::RecursiveMutexLock lock(m_mutex);
    // A block must go back to the allocator that made it: no change while any block exists.
    if (m_residentCount > 0 || !m_spareBlocks.empty()) return Failure(kManagerModule, kPeltaCodeBadArgument);
    if (set == 0) {
        m_callbacks = {};
        m_callbacksInstalled = false;
        return Failure(kManagerModule, kPeltaCodeBadArgument);
    }
    if (set != 7) return Failure(kManagerModule, kPeltaCodeBadArgument);
    m_callbacks = *callbacks;
    m_callbacksInstalled = true;
    return nullptr;
}

}  // namespace pelta
