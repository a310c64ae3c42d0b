// CPeltaManager: the tile memory cache with its swap files and idle task.
#pragma once

#include "PeltaSwapFile.h"
#include "PeltaTile.h"

#include <Pelta/IPeltaManager.h>

#include <orvel/mutex.h>
#include <cstdint>
#include <list>
#include <vector>

namespace pelta {

class CPeltaTileOwner;

// The tile memory cache: keeps the blocks of every tile of its images within a budget and
// moves the least recently used unreferenced tiles to swap files and back.
class CPeltaManager final : public IPeltaManager {
public:
    // Files never grow beyond this many bytes.
    static constexpr std::int64_t kSwapFileLimit = 0x70000000;

    // Refuses (1014) a block size that is not positive; 1005 when memory cannot be had.
    static IPeltaError* Create(unsigned int version, const PeltaFile& swapPath, unsigned int budgetMiB,
                               int blockSize, int idleMilliseconds, CPeltaManager** manager);
    virtual ~CPeltaManager();

    // IPeltaStatus
    IPeltaError* SetObserver(IPeltaStatusObserver* observer) override;
    IPeltaError* GetSwapMapCount(int* count) override;
    IPeltaError* GetSwapMap(std::uintptr_t* entries) override;
    IPeltaError* GetTileCount(int* count) override;
    IPeltaError* GetTiles(IPeltaTile** tiles) override;
    IPeltaError* GetSpareBlockCount(int* count) override;
    IPeltaError* GetSpareBlocks(void** blocks) override;
    IPeltaError* GetManager(IPeltaManager** manager) override;
    // IPeltaManager
    unsigned int GetVersion() override { return m_version; }
    int GetBlockSize() override { return m_blockSize; }
    void Release() override { delete this; }
    IPeltaError* CreateImage(IPeltaImage** image, int cacheMode) override;
    IPeltaError* CreateFilterChain(IPeltaFilterChain** chain) override;
    IPeltaError* CopyPointer(void* pointer, void** copy) override;
    void SetConnections(IPeltaConnections* connections) override;
    IPeltaConnections* GetConnections() override {
        orvel::RecursiveMutexLock lock(m_mutex);
        return m_connections;
    }
    IPeltaError* IdleTask(bool* more) override;
    void Touch() override;
    int GetMaxReserve() override { return m_limit - m_minimumWorkingSet; }
    int GetReserve() override {
        orvel::RecursiveMutexLock lock(m_mutex);
        return m_reserve;
    }
    IPeltaError* SetReserve(int blocks) override;
    IPeltaError* FreeBlocks(int* count) override;
    IPeltaError* SetMemoryCallbacks(const PeltaMemoryCallbacks* callbacks) override;

    // For images and tiles. Lock order: the manager's lock before any image's lock.
    orvel::RecursiveMutex& Mutex() ORVEL_RETURN_CAPABILITY(m_mutex) { return m_mutex; }
    // Makes and lists a tile; its owner stores it and then calls TileCreated, which tells the observer.
    IPeltaError* CreateTile(CPeltaTileOwner& owner, const PeltaTileKey& key, CPeltaTile** tile);
    IPeltaError* TileCreated(CPeltaTile& tile);
    void TileDestroyed(CPeltaTile& tile);
    IPeltaError* LockTileData(CPeltaTile& tile, void** address);
    IPeltaError* UnlockTileData(CPeltaTile& tile);
    IPeltaError* DiscardTileData(CPeltaTile& tile);
    bool IsBlockPurged(void* block) const;

    // What the budget and the sections stand at; for tests and the benchmark.
    int Limit() const { return m_limit; }
    int MinimumWorkingSet() const { return m_minimumWorkingSet; }
    int ResidentCount() const {
        orvel::RecursiveMutexLock lock(m_mutex);
        return m_residentCount;
    }
    int PinnedCount() const {
        orvel::RecursiveMutexLock lock(m_mutex);
        return m_pinnedCount;
    }
    const std::vector<PeltaSwapFile>& SwapFiles() const { return m_swapFiles; }
    // Seams for tests: a lower per-file limit, and a writer that can fail.
    void SetSwapFileLimit(std::int64_t bytes) { m_swapFileLimit = bytes; }
    void SetSwapWriter(SwapWriter writer) { m_swapWriter = writer; }

private:
    CPeltaManager(unsigned int version, const PeltaFile& swapPath, int limit, int blockSize,
                  int idleMilliseconds);

    // Appends the observer's answer to *result (or drops it when result is null).
    void Notify(IPeltaError** result, int message, CPeltaTile* tile, std::uintptr_t argument, int slot)
        ORVEL_REQUIRES(m_mutex);
    // Asked before the lock is taken too: installing the callbacks is no longer a race.
    bool CallbacksInstalled() const {
        orvel::RecursiveMutexLock lock(m_mutex);
        return m_callbacksInstalled;
    }
    void* AllocateBlock() ORVEL_REQUIRES(m_mutex);
    void FreeBlock(void* block) ORVEL_REQUIRES(m_mutex);
    void* LockBlock(void* block) ORVEL_REQUIRES(m_mutex);
    void UnlockBlock(void* block) ORVEL_REQUIRES(m_mutex);
    // A block that held a tile goes back: to the host with callbacks, else onto the spare stack.
    void GiveBackBlock(void* block) ORVEL_REQUIRES(m_mutex);
    // A block for a tile: spare blocks, new blocks within the budget, then a victim's block.
    // `readingBack`: the block is for data that only the swap holds, whose read must never fail for
    // a full swap: with `mayGrow`, when the victim cannot be written, a tile whose swap copy is
    // current gives its block instead, else the block is allocated past the limit.
    bool GetBlock(bool mayGrow, void** block, IPeltaError** result, bool readingBack = false)
        ORVEL_REQUIRES(m_mutex);
    // The least recently used tile nobody holds (one of an image in cache mode 2 first); with
    // `clean`, only one whose eviction writes nothing.
    CPeltaTile* ChooseVictim(bool clean = false) ORVEL_REQUIRES(m_mutex);
    bool Evict(CPeltaTile& victim, void** block, IPeltaError** result) ORVEL_REQUIRES(m_mutex);
    // Drops a tile's block when the host reports it purged; true when it did.
    bool DropPurgedBlock(CPeltaTile& tile) ORVEL_REQUIRES(m_mutex);
    // Blocks the tiles may hold: the limit less the reserve.
    int UsableBlocks() const ORVEL_REQUIRES(m_mutex) { return m_limit - m_reserve; }
    void MoveTo(CPeltaTile& tile, TileSection section, bool atEnd = false) ORVEL_REQUIRES(m_mutex);
    void LeaveSections(CPeltaTile& tile) ORVEL_REQUIRES(m_mutex);
    std::list<CPeltaTile*>& Section(TileSection section) ORVEL_REQUIRES(m_mutex);

    // Swap files and the idle task.
    // Adds a further swap file, made under the first free name.
    IPeltaError* MakeSwapFile() ORVEL_REQUIRES(m_mutex);
    bool WriteToSwap(CPeltaTile& tile, IPeltaError** result) ORVEL_REQUIRES(m_mutex);
    bool ReadFromSwap(const CPeltaTile& tile, void* address, IPeltaError** result) ORVEL_REQUIRES(m_mutex);
    bool FindFreeSlot(int* file, int* slot, IPeltaError** result) ORVEL_REQUIRES(m_mutex);
    void PreloadTile(IPeltaError** result) ORVEL_REQUIRES(m_mutex);
    void DropSwapCopies(IPeltaError** result) ORVEL_REQUIRES(m_mutex);
    bool CompactOneFile(IPeltaError** result) ORVEL_REQUIRES(m_mutex);
    bool TrimOneFile(IPeltaError** result) ORVEL_REQUIRES(m_mutex);
    void ReleaseSpareBlocks(IPeltaError** result) ORVEL_REQUIRES(m_mutex);
    int ResidentSwapSlots() const ORVEL_REQUIRES(m_mutex);

    mutable orvel::RecursiveMutex m_mutex;
    std::vector<PeltaSwapFile> m_swapFiles ORVEL_GUARDED_BY(m_mutex);
    unsigned int m_nextSwapName ORVEL_GUARDED_BY(m_mutex) = 1;
    unsigned int m_version;
    int m_blockSize;
    int m_limit;
    int m_minimumWorkingSet = 2;
    int m_reserve ORVEL_GUARDED_BY(m_mutex) = 0;
    std::int64_t m_lastActivity ORVEL_GUARDED_BY(m_mutex);
    std::int64_t m_idleInterval;
    void* m_scratch ORVEL_GUARDED_BY(m_mutex) = nullptr;
    std::vector<void*> m_spareBlocks ORVEL_GUARDED_BY(m_mutex);
    std::list<CPeltaTile*> m_pinned ORVEL_GUARDED_BY(m_mutex);
    std::list<CPeltaTile*> m_resident ORVEL_GUARDED_BY(m_mutex);
    std::list<CPeltaTile*> m_absent ORVEL_GUARDED_BY(m_mutex);
    int m_pinnedCount ORVEL_GUARDED_BY(m_mutex) = 0;
    int m_residentCount ORVEL_GUARDED_BY(m_mutex) = 0;
    IPeltaStatusObserver* m_observer ORVEL_GUARDED_BY(m_mutex) = nullptr;
    IPeltaConnections* m_connections ORVEL_GUARDED_BY(m_mutex);
    bool m_callbacksInstalled ORVEL_GUARDED_BY(m_mutex) = false;
    PeltaMemoryCallbacks m_callbacks ORVEL_GUARDED_BY(m_mutex){};
    std::int64_t m_swapFileLimit = kSwapFileLimit;
    SwapWriter m_swapWriter;
};

}  // namespace pelta
