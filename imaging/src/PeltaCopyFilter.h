// The Copy filter: copies its source into a destination image, one destination tile a step.
#pragma once

#include "PeltaFilterJobs.h"

#include <Pelta/IPeltaImage.h>

#include <vector>

namespace pelta {

// One job of a Copy filter; its address is the job handle.
struct PeltaCopyJob {
    IPeltaDataSource* source;
    IPeltaImage* destination;
    PeltaReadIterator iterator;
    int rows;
    int columns;
    int nextColumn;
    int nextRow;
};

class CFltCopy final : public PassThroughFilter {
public:
    static constexpr std::uint32_t kType = PeltaFourCC("Copy");

    // Null when `source` is null or no memory is left.
    static CFltCopy* Make(IPeltaManager* manager, IPeltaDataSource* source);
    ~CFltCopy() override;

    IPeltaError* ReceiveDataNotification(IPeltaDataSource* source, int message, void* data) override;

    IPeltaError* SetEnabled(bool, bool) override { return nullptr; }
    bool IsEnabled() const override { return true; }
    IPeltaManager* GetManager() const override { return m_manager; }
    int GetId() const override { return 1; }
    std::uint32_t GetType() const override { return kType; }
    const char* GetName() const override { return "Copy"; }
    IPeltaError* ProcessTile(IPeltaTile* tile, IPeltaDataSource** sources, int count, int flag) override;
    IPeltaError* Run(IPeltaDataSource** sources, int count, IPeltaImage* destination) override;
    IPeltaError* BeginJob(PeltaJobHandle* job, IPeltaDataSource** sources, int count,
                          IPeltaImage* destination) override;
    IPeltaError* StepJob(PeltaJobHandle job, int* done, int* total) override;
    IPeltaError* QueryJob(PeltaJobHandle job, IPeltaDataSource*** sources, int* count,
                          IPeltaImage** destination) override;
    IPeltaError* EndJob(PeltaJobHandle job) override;

protected:
    const IPeltaDataSource* Upstream() const override { return m_source; }

private:
    CFltCopy(IPeltaManager* manager, IPeltaDataSource* source);
    // The job behind a handle this filter issued and has not ended; null otherwise.
    PeltaCopyJob* Job(PeltaJobHandle handle) const;
    IPeltaError* PrepareDestination(IPeltaDataSource* first, IPeltaImage* destination, int* width,
                                    int* height);

    IPeltaManager* m_manager;
    IPeltaDataSource* m_source;
    std::vector<PeltaCopyJob*> m_jobs;
};

}  // namespace pelta
