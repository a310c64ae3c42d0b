// The filter chain: filters linked one to the next between an input and an output terminus,
// and jobs that run the enabled filters one after another.
#pragma once

#include "PeltaCopyFilter.h"
#include "PeltaFilterJobs.h"
#include "PeltaTerminus.h"

#include <map>
#include <memory>
#include <vector>

namespace pelta {

// The first filters of a job that run together, a tile at a time: each position's tile
// goes through all of them before the next position.
struct PeltaTileGroup {
    int position = 0;                   // the next tile, row by row; kept when the jobs end after a failure
    std::vector<PeltaJobHandle> jobs;   // the filters' open jobs; empty when none is begun
    std::vector<IPeltaImage*> outputs;  // what each filter writes
    std::vector<IPeltaDataSource*> inputs;  // what each filter reads
    int columns = 0;
    int rows = 0;
};

// One job of a chain.
struct PeltaFilterJob {
    IPeltaDataSource* firstSource = nullptr;
    IPeltaDataSource* currentSource = nullptr;
    IPeltaImage* destination = nullptr;
    IPeltaImage* intermediate = nullptr;  // owned, between two filters
    IPeltaImage* currentOutput = nullptr;
    bool outputIsIntermediate = false;
    std::unique_ptr<CFltCopy> copy;  // owned when the chain had no enabled filter
    std::vector<IPeltaFilter*> filters;
    // Per filter: it may run a tile at a time (IPeltaTileFilter).
    std::vector<bool> tileByTile;
    PeltaTileGroup group;
    PeltaJobHandle filterJob = 0;
    int index = 0;

    // The filter at the index has finished: the next one reads what it wrote.
    void NextFilter();
    // One past the last filter of the tile-by-tile group that begins at the index; the index
    // itself when fewer than two filters there run a tile at a time, or when the index is not
    // the first filter's.
    int GroupEnd() const;
};

class CPeltaFilterChain final : public PassThrough<IPeltaFilterChain> {
public:
    static constexpr std::uint32_t kType = PeltaFourCC("fchn");

    // A chain with its two termini linked; a failure to make or link them is returned.
    static IPeltaError* Make(IPeltaManager* manager, IPeltaFilterChain** chain);

    // Connections from the chain are made from its output terminus, connections to it to its
    // input terminus.
    IPeltaError* PeltaAddDataDestinationCheck(IPeltaDataSource** source,
                                              IPeltaDataDestination* destination) const override;
    IPeltaError* PeltaAddDataSourceCheck(IPeltaDataSource* source,
                                         IPeltaDataDestination** destination) const override;
    IPeltaError* ReceiveDataNotification(IPeltaDataSource* source, int message, void* data) override;

    IPeltaError* SetEnabled(bool enabled, bool notify) override;
    bool IsEnabled() const override { return m_enabled; }
    IPeltaManager* GetManager() const override { return m_manager; }
    int GetId() const override { return m_input->GetId(); }
    std::uint32_t GetType() const override { return kType; }
    const char* GetName() const override { return "Filter Chain"; }
    IPeltaError* Forward1(void* a, void* b, void* c, int d) override;
    IPeltaError* Forward2(void* a, void* b, void* c, int d) override;
    IPeltaError* Forward3(void* a, void* b, int c) override;
    IPeltaError* Forward4(void* a, void* b, int c) override;
    IPeltaError* Backward1(void* a, void* b, void* c, int d) override;
    IPeltaError* Backward2(void* a, void* b, void* c, int d) override;
    IPeltaError* Backward3(void* a, void* b, int c) override;
    IPeltaError* Backward4(void* a, void* b, int c) override;
    IPeltaError* ProcessTile(IPeltaTile*, IPeltaDataSource**, int, int) override { return nullptr; }
    IPeltaError* Run(IPeltaDataSource** sources, int count, IPeltaImage* destination) override;
    IPeltaError* BeginJob(PeltaJobHandle* job, IPeltaDataSource** sources, int count,
                          IPeltaImage* destination) override;
    IPeltaError* StepJob(PeltaJobHandle job, int* done, int* total) override;
    IPeltaError* QueryJob(PeltaJobHandle job, IPeltaDataSource*** sources, int* count,
                          IPeltaImage** destination) override;
    IPeltaError* EndJob(PeltaJobHandle job) override;

    void Release() override;
    IPeltaError* SetInput(IPeltaDataSource* source, IPeltaDataSource** previous) override;
    IPeltaError* InsertFilter(IPeltaFilter* filter, int index) override;
    IPeltaError* InsertFilterWithDeleter(IPeltaFilter* filter, PeltaFilterDeleter deleter,
                                         int index) override;
    IPeltaError* RemoveFilter(int index, IPeltaFilter** filter) override;
    IPeltaError* DeleteFilter(int index) override;
    int GetFilterCount() const override { return static_cast<int>(m_filters.size()); }
    IPeltaFilter* GetFilter(int index) const override;
    int FindFilterByType(std::uint32_t type, int from) const override;
    int FindFilter(std::uint32_t type, int id) const override;
    int IndexOfFilter(const IPeltaFilter* filter) const override;
    IPeltaDataSource* GetFilterSource(int index) const override;
    IPeltaDataDestination* GetFilterDestination(int index) const override;
    IPeltaError* ApplyRange1(void* a, void* b, int from, int to) override;
    IPeltaError* ApplyRange2(void* a, void* b, int from, int to) override;
    IPeltaError* ApplyRange3(void* a, int from, int to) override;
    IPeltaError* ApplyRange4(void* a, int from, int to) override;

protected:
    const IPeltaDataSource* Upstream() const override { return m_output.get(); }

private:
    // One of the four pairs: how a filter is asked, forward or backward.
    using Operation = IPeltaError* (*)(IPeltaFilter& filter, void* a, void* b);

    explicit CPeltaFilterChain(IPeltaManager* manager);
    ~CPeltaFilterChain() override;

    bool Holds(int index) const { return index >= 0 && index < GetFilterCount(); }
    // What comes before position `index` (the input terminus at 0), and what stands at it
    // (the output terminus at the end).
    IPeltaDataSource* Before(int index) const;
    IPeltaDataDestination* At(int index) const;
    IPeltaError* Remove(int index, IPeltaFilter** filter, PeltaFilterDeleter* deleter);
    IPeltaError* Apply(Operation operation, void* a, void* b, int from, int to) const;
    PeltaFilterJob* Job(PeltaJobHandle handle) const;
    void CleanUp(PeltaFilterJob& job);
    // One tile position through the group [job.index, end); progress as a fraction of all the
    // job's filters. Done equals total once the group has finished (the index is past it) or
    // has turned out unable to run together (its filters then run one after another).
    IPeltaError* StepTileGroup(PeltaFilterJob& job, int end, long long* done, long long* total);
    // Begins the group's filter jobs; false when an output does not match the group's source.
    bool BeginTileGroup(PeltaFilterJob& job, int end, IPeltaError** result);
    void EndTileGroup(PeltaFilterJob& job, int end);

    IPeltaManager* m_manager;
    std::vector<IPeltaFilter*> m_filters;
    std::vector<PeltaFilterDeleter> m_deleters;
    std::unique_ptr<CPeltaTerminus> m_input;
    std::unique_ptr<CPeltaTerminus> m_output;
    std::map<PeltaJobHandle, std::unique_ptr<PeltaFilterJob>> m_jobs;
    bool m_enabled = true;
};

}  // namespace pelta
