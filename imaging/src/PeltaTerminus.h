// A chain terminus: one end of a filter chain. As a source it answers from the first source
// connected to it; as a destination it passes every notification on to its destinations.
#pragma once

#include "PeltaFilterJobs.h"

#include <vector>

namespace pelta {

class CPeltaTerminus final : public PassThroughFilter {
public:
    static constexpr std::uint32_t kType = PeltaFourCC("term");

    // Takes the next number of the process-wide counter (from 1). Null when no memory is left.
    static CPeltaTerminus* Make(IPeltaManager* manager);

    // Its lists follow the registry's connections of it.
    IPeltaError* PeltaAddedDataDestination(IPeltaDataDestination* destination) override;
    IPeltaError* PeltaRemovedDataDestination(IPeltaDataDestination* destination) override;
    IPeltaError* PeltaAddedDataSource(IPeltaDataSource* source) override;
    IPeltaError* PeltaRemovedDataSource(IPeltaDataSource* source) override;
    // To its destinations, from the last connected to the first, the terminus is the source.
    IPeltaError* ReceiveDataNotification(IPeltaDataSource* source, int message, void* data) override;

    IPeltaError* SetEnabled(bool enabled, bool notify) override;
    bool IsEnabled() const override { return m_enabled; }
    IPeltaManager* GetManager() const override { return m_manager; }
    int GetId() const override { return m_number; }
    std::uint32_t GetType() const override { return kType; }
    const char* GetName() const override { return "Filter Chain Terminus"; }
    // No processing of its own: success, no job handle issued, no progress written.
    IPeltaError* ProcessTile(IPeltaTile*, IPeltaDataSource**, int, int) override { return nullptr; }
    IPeltaError* Run(IPeltaDataSource**, int, IPeltaImage*) override { return nullptr; }
    IPeltaError* BeginJob(PeltaJobHandle*, IPeltaDataSource**, int, IPeltaImage*) override { return nullptr; }
    IPeltaError* StepJob(PeltaJobHandle, int*, int*) override { return nullptr; }
    IPeltaError* QueryJob(PeltaJobHandle, IPeltaDataSource***, int*, IPeltaImage**) override {
        return nullptr;
    }
    IPeltaError* EndJob(PeltaJobHandle) override { return nullptr; }

protected:
    const IPeltaDataSource* Upstream() const override { return m_sourceCount > 0 ? m_sources[0] : nullptr; }

private:
    CPeltaTerminus(int number, IPeltaManager* manager);
    IPeltaError* RefreshDestinations();
    IPeltaError* RefreshSources();

    int m_number;
    IPeltaManager* m_manager;
    bool m_enabled = true;
    // The arrays grow but never shrink; the counts say how many entries are current.
    std::vector<IPeltaDataSource*> m_sources;
    int m_sourceCount = 0;
    std::vector<IPeltaDataDestination*> m_destinations;
    int m_destinationCount = 0;
};

}  // namespace pelta
