// CPeltaConnections: the registry of connections and the notifications in progress.
#pragma once

#include <Pelta/IPeltaConnections.h>

#include <orvel/mutex.h>
#include <atomic>
#include <list>
#include <vector>

namespace pelta {

// The process-wide registry that the exported functions use.
std::atomic<IPeltaConnections*>& CurrentConnections();

// One connected pair, standing for `count` connect requests. Requests whose end was replaced
// by negotiation remember the end they named, so lookups by that end still find the record.
struct PeltaConnection {
    IPeltaDataSource* source = nullptr;
    IPeltaDataDestination* destination = nullptr;
    int count = 1;
    IPeltaDataSource* firstReplacedSource = nullptr;
    IPeltaDataDestination* firstReplacedDestination = nullptr;
    std::vector<IPeltaDataSource*> replacedSources;
    std::vector<IPeltaDataDestination*> replacedDestinations;

    bool Matches(const IPeltaDataSource* end) const;
    bool Matches(const IPeltaDataDestination* end) const;
};

// A notification being delivered: the destinations still to be told.
struct PeltaNotificationFrame {
    IPeltaDataSource* source = nullptr;
    orvel::Mutex mutex;
    std::vector<IPeltaDataDestination*> pending ORVEL_GUARDED_BY(mutex);
};

class CPeltaConnections final : public IPeltaConnections {
public:
    // Passes of negotiation before a pair of ends that keep substituting each other is refused.
    static constexpr int kNegotiationPasses = 64;

    explicit CPeltaConnections(bool processStatic) : m_static(processStatic) {}
    virtual ~CPeltaConnections() = default;

    // The registry made when the library is loaded; never destroyed, since objects may leave
    // their connections while the process exits.
    static CPeltaConnections& Static();

    void Release() override;
    IPeltaError* Connect(IPeltaDataSource* source, IPeltaDataDestination* destination) override;
    IPeltaError* Disconnect(IPeltaDataSource* source, IPeltaDataDestination* destination) override;
    IPeltaError* ForgetDataSource(IPeltaDataSource* source) override;
    IPeltaError* ForgetDataDestination(IPeltaDataDestination* destination) override;
    IPeltaError* ReplaceDataSource(IPeltaDataSource* oldSource, IPeltaDataSource* newSource) override;
    IPeltaError* ReplaceDataDestination(IPeltaDataDestination* oldDestination,
                                        IPeltaDataDestination* newDestination) override;
    IPeltaError* SendDataNotification(IPeltaDataSource* source, int message, void* data) override;
    int GetDataSourceCount(IPeltaDataDestination* destination) override;
    IPeltaError* GetDataSources(IPeltaDataDestination* destination, IPeltaDataSource** sources,
                                int capacity) override;
    IPeltaDataSource* GetDataSource(IPeltaDataDestination* destination) override;
    int GetDataDestinationCount(IPeltaDataSource* source) override;
    IPeltaError* GetDataDestinations(IPeltaDataSource* source, IPeltaDataDestination** destinations,
                                     int capacity) override;

private:
    using Record = std::list<PeltaConnection>::iterator;

    IPeltaError* Negotiate(IPeltaDataSource** source, IPeltaDataDestination** destination) const;
    // Removes one request from the record; either end may be null.
    IPeltaError* RemoveRequest(Record record, IPeltaDataSource* source, IPeltaDataDestination* destination)
        ORVEL_REQUIRES(m_mutex);
    // Looks from the front for a record that passes `matches`, moving the ones passed over to
    // the back; the end of the list when a whole round finds none.
    template <typename Matches>
    Record FindRotating(Matches matches) ORVEL_REQUIRES(m_mutex);
    template <typename End>
    IPeltaError* Forget(End* end);
    void WithdrawFromFrames(const IPeltaDataSource* source, const IPeltaDataSource* requested,
                            const IPeltaDataDestination* destination,
                            const IPeltaDataDestination* requestedDestination) ORVEL_REQUIRES(m_mutex);

    const bool m_static;
    orvel::RecursiveMutex m_mutex;
    std::list<PeltaConnection> m_records ORVEL_GUARDED_BY(m_mutex);
    std::vector<PeltaNotificationFrame*> m_frames ORVEL_GUARDED_BY(m_mutex);
};

}  // namespace pelta
