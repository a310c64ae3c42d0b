// IPeltaFilter: an object that is a data source and a data destination at once and produces
// an output image from its input sources by a job that its caller drives step by step.
#pragma once

#include <Pelta/IPeltaDataDestination.h>
#include <Pelta/IPeltaDataSource.h>
#include <Pelta/PeltaExport.h>

#include <cstdint>

class IPeltaImage;
class IPeltaManager;
class IPeltaTile;

// A job handle: opaque to everyone but the filter that issued it; 0 means no job.
using PeltaJobHandle = std::uint64_t;

// Four letters read as one big-endian number: PeltaFourCC("Copy") == 0x436F7079.
constexpr std::uint32_t PeltaFourCC(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// The job protocol: BeginJob prepares the destination and returns a handle; StepJob does a
// part of the work and reports done of total (the job has finished when a step reports
// done == total, 0 of 0 included; a failing step leaves it unfinished); QueryJob returns what
// the job was begun with; EndJob frees the job, finished or not. Run does all of it at once.
// Every operation that returns a chain returns null for success. The filter's operations
// follow the 28 slots of IPeltaDataSource; their order is part of the binary interface.
class PELTA_EXPORT IPeltaFilter : public IPeltaDataSource, public IPeltaDataDestination {
public:
    // A disabled filter is left out of a chain's jobs; with `notify` data message 7 goes to
    // the filter's destinations.
    virtual IPeltaError* SetEnabled(bool enabled, bool notify) = 0;
    virtual bool IsEnabled() const = 0;
    virtual IPeltaManager* GetManager() const = 0;
    // With the type, identifies a filter in a chain.
    virtual int GetId() const = 0;
    virtual std::uint32_t GetType() const = 0;
    virtual const char* GetName() const = 0;
    // Pairs a chain composes over its filters: forward from the first filter to the last,
    // backward from the last to the first. Their arguments are the client filters' business.
    virtual IPeltaError* Forward1(void* a, void* b, void* c, int d) = 0;
    virtual IPeltaError* Forward2(void* a, void* b, void* c, int d) = 0;
    virtual IPeltaError* Forward3(void* a, void* b, int c) = 0;
    virtual IPeltaError* Forward4(void* a, void* b, int c) = 0;
    virtual IPeltaError* Backward1(void* a, void* b, void* c, int d) = 0;
    virtual IPeltaError* Backward2(void* a, void* b, void* c, int d) = 0;
    virtual IPeltaError* Backward3(void* a, void* b, int c) = 0;
    virtual IPeltaError* Backward4(void* a, void* b, int c) = 0;
    // Both outputs (each may be null) 0 unless a filter says otherwise. Its meaning is the
    // client filter's own: the library never asks it.
    virtual void GetFilterInfo(int* first, int* second) const;
    // Fills one tile of the destination from the sources; the library passes 1 as `flag`.
    virtual IPeltaError* ProcessTile(IPeltaTile* tile, IPeltaDataSource** sources, int count, int flag) = 0;
    virtual IPeltaError* Run(IPeltaDataSource** sources, int count, IPeltaImage* destination) = 0;
    virtual IPeltaError* BeginJob(PeltaJobHandle* job, IPeltaDataSource** sources, int count,
                                  IPeltaImage* destination) = 0;
    // `done` and `total` may be null.
    virtual IPeltaError* StepJob(PeltaJobHandle job, int* done, int* total) = 0;
    virtual IPeltaError* QueryJob(PeltaJobHandle job, IPeltaDataSource*** sources, int* count,
                                  IPeltaImage** destination) = 0;
    virtual IPeltaError* EndJob(PeltaJobHandle job) = 0;

    // Leaves the registry as a destination, then as a source (the bases' destructors).
    ~IPeltaFilter() override = default;
};

// A filter whose jobs may run a tile at a time derives from this as well as from IPeltaFilter,
// and answers true while it keeps to this: its BeginJob only prepares the destination, with its
// source's size and format; ProcessTile fills any one destination tile from the same rectangle
// of its source and reads nothing else; and a job is done once every destination tile has been
// filled so. A chain runs neighbouring filters that say so together, tile by tile, instead of
// each making a whole pass through the cache, and may let the pixels of its intermediate image
// go once the next filter has read them. A class of its own, so that no filter written before
// it is taken for one.
class PELTA_EXPORT IPeltaTileFilter {
public:
    virtual bool MayRunTileByTile() const = 0;

protected:
    virtual ~IPeltaTileFilter();
};
