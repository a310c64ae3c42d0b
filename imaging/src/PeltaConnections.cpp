/*
 * Keeps the connections between data sources and destinations as a list of records, one per pair
 * of ends, each with a count of the requests behind it. The ends may substitute others during
 * Connect, so a record also remembers the ends that were asked for, and later lookups accept
 * either. Disconnect, the Forget pair and the Replace pair all take requests away through
 * RemoveRequest, which asks both ends first and tells them afterwards. One recursive mutex guards
 * records and notification frames; it is held while ends are called back and is taken again by
 * nested calls. Notifications are delivered outside it, from a frame that removals can still
 * prune.
 */
#include "PeltaConnections.h"

#include "PeltaChains.h"

#include <Pelta/IPeltaDataDestination.h>
#include <Pelta/IPeltaDataSource.h>
#include <Pelta/PeltaTypes.h>

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

namespace pelta {
namespace {

using Lock = orvel::RecursiveMutexLock;

// True when `end` is the record's own end or one that was replaced by it. `end` must not be null,
// since null would equal an empty first field.
template <typename End>
bool RecordMatches(End* first, const std::vector<End*>& further, End* own, const End* end) {
    return own == end || first == end || std::find(further.begin(), further.end(), end) != further.end();
}

// Takes one request's replaced end out of a record: the first field, else one list entry.
template <typename End>
void ForgetReplaced(End*& first, std::vector<End*>& further, End* own, End* requested) {
    // A request that named the record's own end left no entry, so there is nothing to take out.
    // Null means that the caller named no end on this side.
    if (!requested || requested == own) return;
    if (first == requested) {
        first = nullptr;
        return;
    }
    // Just one entry goes, because the list holds one per request: an end that was replaced twice
    // appears twice and must survive the first disconnect.
    const auto found = std::find(further.begin(), further.end(), requested);
    if (found != further.end()) further.erase(found);
}

// The first replaced end needs no vector storage; further ones go to the list. ForgetReplaced may
// empty the first field while the list still has entries, and the next end then fills that gap, so
// the entries are not in order of request.
template <typename End>
void AddReplaced(End*& first, std::vector<End*>& further, End* replaced) {
    if (!replaced) return;
    if (!first) {
        first = replaced;
    } else {
        further.push_back(replaced);
    }
}

}  // namespace

bool PeltaConnection::Matches(const IPeltaDataSource* end) const {
    return RecordMatches(firstReplacedSource, replacedSources, source, end);
}

bool PeltaConnection::Matches(const IPeltaDataDestination* end) const {
    return RecordMatches(firstReplacedDestination, replacedDestinations, destination, end);
}

// The registry is allocated once and never deleted, so it can still be used by destructors that
// run at program exit.
CPeltaConnections& CPeltaConnections::Static() {
    static CPeltaConnections* const registry = new CPeltaConnections(true);
    return *registry;
}

void CPeltaConnections::Release() {
    if (m_static) return;
    // The process-wide registry falls back to the static one when this one was it.
    IPeltaConnections* self = this;
    // The exchange happens only if this registry is still the installed one; another that was
    // installed meanwhile stays. It must come before the delete, or the process-wide pointer would
    // name a dead object.
    CurrentConnections().compare_exchange_strong(self, &Static());
    delete this;
}

// Lets each end put another in its place until a whole pass changes nothing. If destination C
// answers with D, pass 1 ends with a changed pair, pass 2 asks D and the source again, and
// agreement there returns success. An end that refuses, or that substitutes null, stops the
// negotiation. Nothing is recorded here.
IPeltaError* CPeltaConnections::Negotiate(IPeltaDataSource** source,
                                          IPeltaDataDestination** destination) const {
    for (int pass = 0; pass < kNegotiationPasses; ++pass) {
        // These are the ends at the start of this pass, not those of the original request, so the
        // comparison below detects a settled pair.
        IPeltaDataSource* const askedSource = *source;
        IPeltaDataDestination* const askedDestination = *destination;
        if (IPeltaError* refused = (*destination)->PeltaAddDataSourceCheck(*source, destination)) {
            return Traced(kConnectionsModule, refused);
        }
        if (!*destination) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
        if (IPeltaError* refused = (*source)->PeltaAddDataDestinationCheck(source, *destination)) {
            return Traced(kConnectionsModule, refused);
        }
        if (!*source) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
        if (*source == askedSource && *destination == askedDestination) return nullptr;
    }
    return Failure(kConnectionsModule, kPeltaCodeBadArgument);  // the ends keep substituting each other
}

// Records one request for the negotiated pair and then tells both ends. Each successful call needs
// its own Disconnect, since a repeated pair only raises the count.
IPeltaError* CPeltaConnections::Connect(IPeltaDataSource* source, IPeltaDataDestination* destination) {
    if (!source || !destination) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
    IPeltaDataSource* connectedSource = source;
    IPeltaDataDestination* connectedDestination = destination;
    if (IPeltaError* refused = Negotiate(&connectedSource, &connectedDestination)) return refused;
    // Null means that the end was kept as asked. Only a substituted end is remembered, so that
    // Disconnect with the original arguments finds the record.
    IPeltaDataSource* const replacedSource = connectedSource != source ? source : nullptr;
    IPeltaDataDestination* const replacedDestination =
        connectedDestination != destination ? destination : nullptr;
    // The lock is taken after the negotiation, so a direct call does not hold it while the ends
    // decide; a call from the Replace pair already holds it.
    Lock lock(m_mutex);
    try {
        // Only the record's own ends are compared, not the replaced ones: requests that were
        // negotiated to the same pair share a record, whatever ends they named.
        const auto existing =
            std::find_if(m_records.begin(), m_records.end(), [&](const PeltaConnection& record) {
                return record.source == connectedSource && record.destination == connectedDestination;
            });
        if (existing != m_records.end()) {
            ++existing->count;
            AddReplaced(existing->firstReplacedSource, existing->replacedSources, replacedSource);
            AddReplaced(existing->firstReplacedDestination, existing->replacedDestinations,
                        replacedDestination);
        } else {
            PeltaConnection record;
            record.source = connectedSource;
            record.destination = connectedDestination;
            record.firstReplacedSource = replacedSource;
            record.firstReplacedDestination = replacedDestination;
            m_records.push_back(std::move(record));
        }
    } catch (const std::bad_alloc&) {
        return Failure(kConnectionsModule, kPeltaCodeNoMemory);
    }
    // The destination is told first, and the source only if the destination reports no failure.
    // The record is already in the list, so an end that queries the registry from here sees the
    // connection.
    IPeltaError* result =
        Traced(kConnectionsModule, connectedDestination->PeltaAddedDataSource(connectedSource));
    if (!result)
        result = Traced(kConnectionsModule, connectedSource->PeltaAddedDataDestination(connectedDestination));
    return result;
}

// Takes a removed destination out of the notifications still under way from this source, so that
// it is not called when its turn comes. Callers hold the registry's lock, which keeps the frames
// alive; each frame's own lock is taken second, the same order as in SendDataNotification.
void CPeltaConnections::WithdrawFromFrames(const IPeltaDataSource* source, const IPeltaDataSource* requested,
                                           const IPeltaDataDestination* destination,
                                           const IPeltaDataDestination* requestedDestination) {
    for (PeltaNotificationFrame* frame : m_frames) {
        // A frame stores the source as the sender named it, which may be the record's own end or
        // the replaced one, so both are compared.
        if (frame->source != source && (!requested || frame->source != requested)) continue;
        orvel::MutexLock frameLock(frame->mutex);
        std::erase_if(frame->pending, [&](const IPeltaDataDestination* pending) {
            return pending == destination || (requestedDestination && pending == requestedDestination);
        });
    }
}

// Takes one request off a record, whose lock the caller holds. `source` and `destination` are the
// ends as the caller named them, and one may be null when only the other is being forgotten.
IPeltaError* CPeltaConnections::RemoveRequest(Record record, IPeltaDataSource* source,
                                              IPeltaDataDestination* destination) {
    // Copies are needed because the record may be erased below, while its ends are still to be
    // told.
    IPeltaDataSource* const recordSource = record->source;
    IPeltaDataDestination* const recordDestination = record->destination;
    // Both ends are asked before anything changes, so a refusal leaves the count and the replaced
    // ends as they were.
    if (IPeltaError* refused = recordDestination->PeltaRemoveDataSourceCheck(recordSource)) {
        return Traced(kConnectionsModule, refused);
    }
    if (IPeltaError* refused = recordSource->PeltaRemoveDataDestinationCheck(recordDestination)) {
        return Traced(kConnectionsModule, refused);
    }
    // A pair connected three times goes from 3 to 2 and keeps its record; only the last request
    // erases it, together with its replaced ends.
    if (--record->count == 0) {
        m_records.erase(record);
    } else {
        ForgetReplaced(record->firstReplacedSource, record->replacedSources, recordSource, source);
        ForgetReplaced(record->firstReplacedDestination, record->replacedDestinations, recordDestination,
                       destination);
    }
    WithdrawFromFrames(recordSource, source, recordDestination, destination);
    IPeltaError* result = Traced(kConnectionsModule, recordDestination->PeltaRemovedDataSource(recordSource));
    // The source is told even when the destination reported a failure; both failures end up in one
    // chain.
    AppendTrace(&result, kConnectionsModule, recordSource->PeltaRemovedDataDestination(recordDestination));
    return result;
}

// Examines the front record and moves it to the back when it does not match. With A, B, C and a
// match on C, the list becomes B, C, A and then C, A, B, and C is returned from the front. A
// search without a match goes full circle and restores the order. Splicing moves the node without
// copying, so iterators stay valid.
template <typename Matches>
CPeltaConnections::Record CPeltaConnections::FindRotating(Matches matches) {
    for (std::size_t examined = 0; examined < m_records.size(); ++examined) {
        if (matches(m_records.front())) return m_records.begin();
        m_records.splice(m_records.end(), m_records, m_records.begin());
    }
    return m_records.end();
}

IPeltaError* CPeltaConnections::Disconnect(IPeltaDataSource* source, IPeltaDataDestination* destination) {
    if (!source || !destination) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
    Lock lock(m_mutex);
    const Record found = FindRotating(
        [&](const PeltaConnection& record) { return record.Matches(source) && record.Matches(destination); });
    // Disconnecting ends that are not connected counts as success.
    if (found == m_records.end()) return nullptr;
    return RemoveRequest(found, source, destination);
}

// Removes one request per round until no record names `end`, so a record with count 3 takes three
// rounds and its ends are asked and told three times. A refusal stops the loop and leaves the
// remaining requests in place.
template <typename End>
IPeltaError* CPeltaConnections::Forget(End* end) {
    if (!end) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
    Lock lock(m_mutex);
    while (!m_records.empty()) {
        // The search starts afresh in each round, because the ends called by RemoveRequest may
        // have changed the list through the recursive lock.
        const Record found =
            FindRotating([end](const PeltaConnection& record) { return record.Matches(end); });
        if (found == m_records.end()) break;
        IPeltaError* failed = nullptr;
        // The other end is passed as null, so no replaced end is dropped on that side.
        if constexpr (std::is_same_v<End, IPeltaDataSource>) {
            failed = RemoveRequest(found, end, nullptr);
        } else {
            failed = RemoveRequest(found, nullptr, end);
        }
        if (failed) return failed;
    }
    return nullptr;
}

IPeltaError* CPeltaConnections::ForgetDataSource(IPeltaDataSource* source) { return Forget(source); }

IPeltaError* CPeltaConnections::ForgetDataDestination(IPeltaDataDestination* destination) {
    return Forget(destination);
}

// Repeats each request made to the old source with the new one, then forgets the old source. The
// new connections come first, so a destination is not left without a source in between. A failed
// Connect returns before the old source is forgotten.
IPeltaError* CPeltaConnections::ReplaceDataSource(IPeltaDataSource* oldSource, IPeltaDataSource* newSource) {
    if (!oldSource || !newSource) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
    if (oldSource == newSource) return nullptr;
    Lock lock(m_mutex);
    // The destinations are collected before the first Connect, which may add to the list that this
    // loop walks.
    std::vector<IPeltaDataDestination*> requested;
    try {
        for (const PeltaConnection& record : m_records) {
            if (!record.Matches(oldSource)) continue;
            int named = 0;
            if (record.firstReplacedDestination) {
                requested.push_back(record.firstReplacedDestination);
                ++named;
            }
            requested.insert(requested.end(), record.replacedDestinations.begin(),
                             record.replacedDestinations.end());
            named += static_cast<int>(record.replacedDestinations.size());
            // Requests that left no replaced destination named the record's own. With count 3 and
            // one replaced end D1, `named` is 1 and the loop adds the own destination twice,
            // giving three requests in all. Connecting to D1 again lets it choose its substitute
            // for the new source.
            for (int own = named; own < record.count; ++own) requested.push_back(record.destination);
        }
    } catch (const std::bad_alloc&) {
        return Failure(kConnectionsModule, kPeltaCodeNoMemory);
    }
    for (IPeltaDataDestination* destination : requested) {
        if (IPeltaError* failed = Connect(newSource, destination)) return Traced(kConnectionsModule, failed);
    }
    return Traced(kConnectionsModule, ForgetDataSource(oldSource));
}

// Mirrors ReplaceDataSource with the sides exchanged: one source is collected per request, each is
// connected to the new destination, and only then is the old one forgotten.
IPeltaError* CPeltaConnections::ReplaceDataDestination(IPeltaDataDestination* oldDestination,
                                                       IPeltaDataDestination* newDestination) {
    if (!oldDestination || !newDestination) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
    if (oldDestination == newDestination) return nullptr;
    Lock lock(m_mutex);
    std::vector<IPeltaDataSource*> requested;
    try {
        for (const PeltaConnection& record : m_records) {
            if (!record.Matches(oldDestination)) continue;
            int named = 0;
            if (record.firstReplacedSource) {
                requested.push_back(record.firstReplacedSource);
                ++named;
            }
            requested.insert(requested.end(), record.replacedSources.begin(), record.replacedSources.end());
            named += static_cast<int>(record.replacedSources.size());
            // The count less the replaced sources gives the requests that named the record's own
            // source.
            for (int own = named; own < record.count; ++own) requested.push_back(record.source);
        }
    } catch (const std::bad_alloc&) {
        return Failure(kConnectionsModule, kPeltaCodeNoMemory);
    }
    for (IPeltaDataSource* source : requested) {
        if (IPeltaError* failed = Connect(source, newDestination)) return Traced(kConnectionsModule, failed);
    }
    return Traced(kConnectionsModule, ForgetDataDestination(oldDestination));
}

// Copies the matching destinations into a frame and calls them one by one without the registry's
// lock, so other threads can connect and disconnect meanwhile. Destinations connected after the
// copy are not told. The first failure ends the delivery.
IPeltaError* CPeltaConnections::SendDataNotification(IPeltaDataSource* source, int message, void* data) {
    if (!source) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
    std::unique_ptr<PeltaNotificationFrame> frame(new (std::nothrow) PeltaNotificationFrame);
    if (!frame) return Failure(kConnectionsModule, kPeltaCodeNoMemory);
    frame->source = source;
    {
        Lock lock(m_mutex);
        try {
            // Nobody else sees the frame yet; its lock is taken all the same, as for every use of pending.
            orvel::MutexLock frameLock(frame->mutex);
            for (const PeltaConnection& record : m_records) {
                if (record.Matches(source)) frame->pending.push_back(record.destination);
            }
            // From here on WithdrawFromFrames can reach the frame. This is the last step that can
            // throw, so a frame that is freed on the failure path was never listed.
            m_frames.push_back(frame.get());
        } catch (const std::bad_alloc&) {
            return Failure(kConnectionsModule, kPeltaCodeNoMemory);
        }
    }
    IPeltaError* result = nullptr;
    while (!result) {
        IPeltaDataDestination* next = nullptr;
        {
            orvel::MutexLock frameLock(frame->mutex);
            if (frame->pending.empty()) break;
            // Taking from the back means that the destinations are told in reverse order of the
            // records. The frame's lock is dropped before the call, so a receiver may disconnect
            // itself or others.
            next = frame->pending.back();
            frame->pending.pop_back();
        }
        result = Traced(kConnectionsModule, next->ReceiveDataNotification(source, message, data));
    }
    // The frame must leave the list before its owner frees it. The lock is declared after the
    // frame and is therefore released first, with the frame already unlisted.
    Lock lock(m_mutex);
    std::erase(m_frames, frame.get());
    return result;
}

// Counts records, not requests: a pair connected three times counts once.
int CPeltaConnections::GetDataSourceCount(IPeltaDataDestination* destination) {
    Lock lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_records.begin(), m_records.end(),
                      [&](const PeltaConnection& record) { return record.Matches(destination); }));
}

// Stores the records' own sources, even where a request named another. If more match than
// `capacity` allows, the call fails with the first `capacity` entries already written. A null
// array is accepted with capacity 0, which succeeds only if nothing matches.
IPeltaError* CPeltaConnections::GetDataSources(IPeltaDataDestination* destination, IPeltaDataSource** sources,
                                               int capacity) {
    if (!destination || (capacity > 0 && !sources)) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
    Lock lock(m_mutex);
    int stored = 0;
    for (const PeltaConnection& record : m_records) {
        if (!record.Matches(destination)) continue;
        if (stored >= capacity) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
        sources[stored++] = record.source;
    }
    return nullptr;
}

// With several sources, the answer is the first match in the current list order, which
// FindRotating may have changed since they were connected.
IPeltaDataSource* CPeltaConnections::GetDataSource(IPeltaDataDestination* destination) {
    Lock lock(m_mutex);
    for (const PeltaConnection& record : m_records) {
        if (record.Matches(destination)) return record.source;
    }
    return nullptr;
}

int CPeltaConnections::GetDataDestinationCount(IPeltaDataSource* source) {
    Lock lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_records.begin(), m_records.end(),
                      [&](const PeltaConnection& record) { return record.Matches(source); }));
}

// The counterpart of GetDataSources, with the same rules for capacity. The count is taken under a
// separate lock, so an array sized by GetDataDestinationCount can be too small by the time of this
// call.
IPeltaError* CPeltaConnections::GetDataDestinations(IPeltaDataSource* source,
                                                    IPeltaDataDestination** destinations, int capacity) {
    if (!source || (capacity > 0 && !destinations)) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
    Lock lock(m_mutex);
    int stored = 0;
    for (const PeltaConnection& record : m_records) {
        if (!record.Matches(source)) continue;
        if (stored >= capacity) return Failure(kConnectionsModule, kPeltaCodeBadArgument);
        destinations[stored++] = record.destination;
    }
    return nullptr;
}

}  // namespace pelta
