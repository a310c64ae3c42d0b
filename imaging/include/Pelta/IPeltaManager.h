// libPelta10's entry: the manager factory, version, clock, and the manager's status and observer.
#pragma once

#include <Pelta/IPeltaError.h>
#include <Pelta/PeltaExport.h>
#include <Pelta/PeltaFile.h>

#include <cstdint>

class IPeltaConnections;
class IPeltaFilterChain;
class IPeltaImage;
class IPeltaManager;
class IPeltaTile;

// Microseconds of the system's wall clock since the epoch.
PELTA_EXPORT std::int64_t GetPeltaTicks();

// Told by a manager of every movement of its blocks and tiles, under the manager's lock.
// `argument` is a block, a swap file number or a flag, depending on the message.
class IPeltaStatusObserver {
public:
    virtual IPeltaError* Notify(IPeltaManager* manager, int message, IPeltaTile* tile, void* argument,
                                int slot) = 0;

protected:
    ~IPeltaStatusObserver() = default;
};

// Messages of IPeltaStatusObserver::Notify.
enum PeltaStatusMessage : int {
    kPeltaObserverInstalled = 257,
    kPeltaBlockAllocated = 258,
    kPeltaBlockReleased = 259,
    kPeltaBlockTakenFromTile = 260,
    kPeltaTileDataPlaced = 261,
    kPeltaTileCreated = 262,
    kPeltaTileDestroyed = 263,
    kPeltaTileFirstPin = 265,
    kPeltaTileLastUnpin = 266,
    kPeltaSwapWrittenAtEnd = 267,
    kPeltaSwapWrittenIntoHole = 268,
    kPeltaSwapRewritten = 269,
    kPeltaSwapRead = 270,
    kPeltaSwapFileShortened = 271,
    kPeltaSwapSlotReleased = 272,
    kPeltaSwapSlotMoved = 273,
};

// A host's allocator of memory blocks. All seven entries are set, or none.
struct PeltaMemoryCallbacks {
    void (*allocate)(void** block, unsigned int size);
    void (*free)(void* block);
    void* (*lock)(void* block, bool flag);
    void (*unlock)(void* block);
    void (*setPurgeable)(void* block, bool purgeable);
    bool (*isPurged)(void* block);
    void (*reserved)();  // stored, never called
};

// What a program asks a manager about its state. Operations 0 to 6 take the manager's
// lock. The order of the eight operations is part of the binary interface.
class IPeltaStatus {
public:
    virtual IPeltaError* SetObserver(IPeltaStatusObserver* observer) = 0;
    // The number of swap files minus 1, plus the lengths of all slot tables.
    virtual IPeltaError* GetSwapMapCount(int* count) = 0;
    // Per swap file its number (not before the first) and its slot table (tiles, 0 for empty).
    virtual IPeltaError* GetSwapMap(std::uintptr_t* entries) = 0;
    virtual IPeltaError* GetTileCount(int* count) = 0;
    virtual IPeltaError* GetTiles(IPeltaTile** tiles) = 0;
    virtual IPeltaError* GetSpareBlockCount(int* count) = 0;
    virtual IPeltaError* GetSpareBlocks(void** blocks) = 0;
    virtual IPeltaError* GetManager(IPeltaManager** manager) = 0;

protected:
    ~IPeltaStatus() = default;
};

// The entry to the library: owns the memory blocks of every tile of the images it makes and
// the swap files behind them. Its 15 operations follow those of IPeltaStatus; their order is
// part of the binary interface. A manager is ended only through Release.
class IPeltaManager : public IPeltaStatus {
public:
    static constexpr unsigned int kVersion = 0x00A00A02;

    // Makes a manager: swap files start at `swapPath`, tiles share a budget of `budgetMiB`
    // in blocks of `blockSize` bytes; IdleTask works only after `idleMilliseconds` without
    // Touch. When only the swap file cannot be made, the chain is returned and the manager
    // is handed out all the same.
    PELTA_EXPORT static IPeltaError* _CreatePeltaManager(unsigned int version, IPeltaManager** manager,
                                                         const PeltaFile& swapPath, unsigned int budgetMiB,
                                                         int blockSize, int idleMilliseconds);
    PELTA_EXPORT static unsigned int GetPeltaVersion();

    virtual unsigned int GetVersion() = 0;
    virtual int GetBlockSize() = 0;
    virtual void Release() = 0;
    // Cache mode 0 keeps evicted tiles in swap; 1 and 2 destroy them (2 before others).
    virtual IPeltaError* CreateImage(IPeltaImage** image, int cacheMode) = 0;
    virtual IPeltaError* CreateFilterChain(IPeltaFilterChain** chain) = 0;
    virtual IPeltaError* CopyPointer(void* pointer, void** copy) = 0;
    virtual void SetConnections(IPeltaConnections* connections) = 0;
    virtual IPeltaConnections* GetConnections() = 0;
    // One bounded step of tidying; call again while `more` is true and the host is idle.
    virtual IPeltaError* IdleTask(bool* more) = 0;
    virtual void Touch() = 0;
    virtual int GetMaxReserve() = 0;
    virtual int GetReserve() = 0;
    virtual IPeltaError* SetReserve(int blocks) = 0;
    // Frees up to *count blocks; *count becomes the number freed.
    virtual IPeltaError* FreeBlocks(int* count) = 0;
    virtual IPeltaError* SetMemoryCallbacks(const PeltaMemoryCallbacks* callbacks) = 0;

protected:
    ~IPeltaManager() = default;
};
