// A chain terminus: its lists of connections, refreshed from the registry, and the passing
// on of notifications.
#include "PeltaTerminus.h"

#include "PeltaChains.h"

#include <Pelta/IPeltaConnections.h>

#include <atomic>
#include <new>

namespace pelta {
namespace {

// fetch_add hands out each value once, even when several threads make termini together.
std::atomic<int> g_nextTerminusNumber{1};

// Makes room for `count` entries; false when they cannot be had (the array stays).
template <typename T>
bool Grow(std::vector<T*>& array, int count) {
    // Entries beyond a smaller count keep old pointers, so readers must stay below the count
    // stored beside the array.
    if (static_cast<int>(array.size()) >= count) return true;
    try {
        // Resized rather than reserved, because the registry writes straight into the elements
        // through data().
        array.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

CPeltaTerminus::CPeltaTerminus(int number, IPeltaManager* manager)
    : PassThroughFilter(kTerminusModule), m_number(number), m_manager(manager) {}

CPeltaTerminus* CPeltaTerminus::Make(IPeltaManager* manager) {
    return new (std::nothrow) CPeltaTerminus(g_nextTerminusNumber.fetch_add(1), manager);
}

// Asks the registry for the count, makes room and lets it fill the array from the front. When the
// count or the memory cannot be had, the former list and count stay in force.
IPeltaError* CPeltaTerminus::RefreshDestinations() {
    int count = 0;
    if (IPeltaError* failed = PeltaGetDataDestinationCount(this, &count))
        return Traced(kTerminusModule, failed);
    if (!Grow(m_destinations, count)) return Failure(kTerminusModule, kPeltaCodeNoMemory);
    m_destinationCount = count;
    // An array that has never grown may have a null data(), so an empty list is not fetched.
    if (count == 0) return nullptr;
    return Traced(kTerminusModule, PeltaGetDataDestinations(this, m_destinations.data(), count));
}

// Takes the same steps for the sources. Entry 0 is the one Upstream answers with, and a count of 0
// makes Upstream return null.
IPeltaError* CPeltaTerminus::RefreshSources() {
    int count = 0;
    if (IPeltaError* failed = PeltaGetDataSourceCount(this, &count)) return Traced(kTerminusModule, failed);
    if (!Grow(m_sources, count)) return Failure(kTerminusModule, kPeltaCodeNoMemory);
    m_sourceCount = count;
    if (count == 0) return nullptr;
    return Traced(kTerminusModule, PeltaGetDataSources(this, m_sources.data(), count));
}

// The argument is ignored in all four hooks: the whole list is read anew, so its order and length
// come from the registry and not from bookkeeping here.
IPeltaError* CPeltaTerminus::PeltaAddedDataDestination(IPeltaDataDestination*) {
    return RefreshDestinations();
}
IPeltaError* CPeltaTerminus::PeltaRemovedDataDestination(IPeltaDataDestination*) {
    return RefreshDestinations();
}
IPeltaError* CPeltaTerminus::PeltaAddedDataSource(IPeltaDataSource*) { return RefreshSources(); }
IPeltaError* CPeltaTerminus::PeltaRemovedDataSource(IPeltaDataSource*) { return RefreshSources(); }

IPeltaError* CPeltaTerminus::ReceiveDataNotification(IPeltaDataSource*, int message, void* data) {
    // Each index is checked against the count of the moment: a destination removed while
    // the notification travels is not called.
    for (int index = m_destinationCount - 1; index >= 0; --index) {
        if (index >= m_destinationCount) continue;
        // Destinations see this terminus as the source, not the one that sent the message. The
        // first failure ends the delivery, so those at lower indices are not told.
        if (IPeltaError* failed =
                m_destinations[static_cast<std::size_t>(index)]->ReceiveDataNotification(this, message, data))
            return Traced(kTerminusModule, failed);
    }
    return nullptr;
}

IPeltaError* CPeltaTerminus::SetEnabled(bool enabled, bool notify) {
    // Set before the notification, so that a destination asking IsEnabled meanwhile gets the new
    // value. It stays set when the notification fails.
    m_enabled = enabled;
    if (!notify) return nullptr;
    return Traced(kTerminusModule, PeltaSendDataNotification(this, kPeltaFilterEnabledChanged, nullptr));
}

}  // namespace pelta
