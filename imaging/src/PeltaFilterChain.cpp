// The filter chain's life, its links between the termini and its filters, and the forward
// and backward pairs composed over the filters.
#include "PeltaFilterChain.h"

#include "PeltaChains.h"

#include <Pelta/IPeltaConnections.h>

#include <algorithm>
#include <new>

namespace pelta {
namespace {

// These give the eight filter methods the one signature that Apply takes. The trailing arguments
// are passed as null and 0, the values with which a chain's own methods do their work, so a chain
// nested as a filter runs too. The third and fourth pairs take a single value and ignore the
// second.
IPeltaError* Forward1Of(IPeltaFilter& f, void* a, void* b) { return f.Forward1(a, b, nullptr, 0); }
IPeltaError* Forward2Of(IPeltaFilter& f, void* a, void* b) { return f.Forward2(a, b, nullptr, 0); }
IPeltaError* Forward3Of(IPeltaFilter& f, void* a, void*) { return f.Forward3(a, nullptr, 0); }
IPeltaError* Forward4Of(IPeltaFilter& f, void* a, void*) { return f.Forward4(a, nullptr, 0); }
IPeltaError* Backward1Of(IPeltaFilter& f, void* a, void* b) { return f.Backward1(a, b, nullptr, 0); }
IPeltaError* Backward2Of(IPeltaFilter& f, void* a, void* b) { return f.Backward2(a, b, nullptr, 0); }
IPeltaError* Backward3Of(IPeltaFilter& f, void* a, void*) { return f.Backward3(a, nullptr, 0); }
IPeltaError* Backward4Of(IPeltaFilter& f, void* a, void*) { return f.Backward4(a, nullptr, 0); }

}  // namespace

CPeltaFilterChain::CPeltaFilterChain(IPeltaManager* manager)
    : PassThrough<IPeltaFilterChain>(kFilterModule), m_manager(manager) {}

// The constructor only stores the manager; the parts that can fail are made here. On success the
// input terminus is linked straight to the output terminus. Inserting and removing rely on this:
// neighbouring positions are linked at all times, even in an empty chain.
IPeltaError* CPeltaFilterChain::Make(IPeltaManager* manager, IPeltaFilterChain** made) {
    if (!made) return Failure(kFilterModule, kPeltaCodeBadArgument);
    *made = nullptr;
    auto* chain = new (std::nothrow) CPeltaFilterChain(manager);
    if (!chain) return Failure(kFilterModule, kPeltaCodeNoMemory);
    chain->m_input.reset(CPeltaTerminus::Make(manager));
    chain->m_output.reset(CPeltaTerminus::Make(manager));
    IPeltaError* result = nullptr;
    if (!chain->m_input || !chain->m_output)
        AppendCode(&result, kFilterModule, kPeltaCodeNoMemory);
    else
        AppendTrace(&result, kFilterModule, PeltaDataConnect(chain->m_input.get(), chain->m_output.get()));
    if (result) {
        // Release also copes with a half-made chain: without filters or jobs it does not use the
        // termini before resetting them.
        chain->Release();
        return result;
    }
    *made = chain;
    return nullptr;
}

CPeltaFilterChain::~CPeltaFilterChain() = default;

void CPeltaFilterChain::Release() {
    // Jobs still begun are ended: their intermediate images and Copy filters are freed.
    for (auto& [number, job] : m_jobs) CleanUp(*job);
    m_jobs.clear();
    // The chain's links go first, while every filter still exists; then the filters given
    // with a deleter are destroyed, from the last to the first. The others go back to their
    // owners unlinked.
    for (int index = GetFilterCount() - 1; index >= 0; --index)
        Drop(PeltaDataDisconnect(m_filters[static_cast<std::size_t>(index)], At(index + 1)));
    // The loop above cut the link behind each filter; this cuts the one into the first. For
    // filters A and B the order is B to output, A to B, input to A.
    if (!m_filters.empty()) Drop(PeltaDataDisconnect(m_input.get(), m_filters.front()));
    for (int index = GetFilterCount() - 1; index >= 0; --index) {
        if (PeltaFilterDeleter deleter = m_deleters[static_cast<std::size_t>(index)])
            deleter(m_filters[static_cast<std::size_t>(index)]);
    }
    m_output.reset();
    m_input.reset();
    // The destructor is private, so a chain ends here, and no member may be touched afterwards.
    delete this;
}

IPeltaError* CPeltaFilterChain::PeltaAddDataDestinationCheck(IPeltaDataSource** source,
                                                             IPeltaDataDestination*) const {
    if (source) *source = m_output.get();
    return nullptr;
}

IPeltaError* CPeltaFilterChain::PeltaAddDataSourceCheck(IPeltaDataSource*,
                                                        IPeltaDataDestination** destination) const {
    if (destination) *destination = m_input.get();
    return nullptr;
}

// Incoming connections are made to the input terminus, so it is the one to handle what a source
// reports.
IPeltaError* CPeltaFilterChain::ReceiveDataNotification(IPeltaDataSource* source, int message, void* data) {
    return Traced(kFilterModule, m_input->ReceiveDataNotification(source, message, data));
}

IPeltaError* CPeltaFilterChain::SetEnabled(bool enabled, bool notify) {
    // Set before the notification goes out, so a receiver that asks IsEnabled sees the new state.
    // The flag stays changed if sending fails.
    m_enabled = enabled;
    if (!notify) return nullptr;
    return Traced(kFilterModule, PeltaSendDataNotification(this, kPeltaFilterEnabledChanged, nullptr));
}

// Before and At expect an index from 0 to the filter count and do not check it. With two filters,
// Before(2) is the second filter and At(2) the output terminus; together they name the two ends of
// the link at a position.
IPeltaDataSource* CPeltaFilterChain::Before(int index) const {
    if (index == 0) return m_input.get();
    return m_filters[static_cast<std::size_t>(index - 1)];
}

IPeltaDataDestination* CPeltaFilterChain::At(int index) const {
    if (index == GetFilterCount()) return m_output.get();
    return m_filters[static_cast<std::size_t>(index)];
}

// Replaces the source feeding the chain. Null is refused, so this cannot be used just to unplug
// the input. The old source is disconnected before the new one is connected, and `previous`
// receives it only on success; it stays null on failure or when there was no input.
IPeltaError* CPeltaFilterChain::SetInput(IPeltaDataSource* source, IPeltaDataSource** previous) {
    if (previous) *previous = nullptr;
    if (!source) return Failure(kFilterModule, kPeltaCodeBadArgument);
    int count = 0;
    if (IPeltaError* failed = PeltaGetDataSourceCount(this, &count)) return Traced(kFilterModule, failed);
    IPeltaDataSource* old = nullptr;
    if (count > 0) {
        if (IPeltaError* failed = PeltaGetDataSource(this, &old)) return Traced(kFilterModule, failed);
        if (IPeltaError* failed = PeltaDataDisconnect(old, this)) return Traced(kFilterModule, failed);
    }
    if (IPeltaError* failed = PeltaDataConnect(source, this)) {
        if (old) Drop(PeltaDataConnect(old, this));  // the chain keeps the input it had
        return Traced(kFilterModule, failed);
    }
    if (previous) *previous = old;
    return nullptr;
}

IPeltaError* CPeltaFilterChain::InsertFilter(IPeltaFilter* filter, int index) {
    // Without a deleter the filter remains the caller's: the chain unlinks it but does not destroy
    // it.
    return InsertFilterWithDeleter(filter, nullptr, index);
}

IPeltaError* CPeltaFilterChain::InsertFilterWithDeleter(IPeltaFilter* filter, PeltaFilterDeleter deleter,
                                                        int index) {
    // -1 means at the end; other negative values are refused below.
    if (index == -1) index = GetFilterCount();
    // A filter stands once in one chain: twice, or the chain in itself, would link a loop.
    if (!filter || filter == this || index < 0 || index > GetFilterCount() || IndexOfFilter(filter) >= 0)
        return Failure(kFilterModule, kPeltaCodeBadArgument);
    // Room in both lists is made before any link changes, so the inserts at the end cannot fail
    // for lack of memory and leave a linked filter unlisted.
    try {
        m_filters.reserve(m_filters.size() + 1);
        m_deleters.reserve(m_deleters.size() + 1);
    } catch (const std::bad_alloc&) {
        return Failure(kFilterModule, kPeltaCodeNoMemory);
    }
    // Inserting X at 1 into A, B finds A and B here, cuts A to B, then links A to X and X to B.
    // Each failure undoes the links made so far and restores the direct one.
    IPeltaDataSource* before = Before(index);
    IPeltaDataDestination* next = At(index);
    if (IPeltaError* failed = PeltaDataDisconnect(before, next)) return Traced(kFilterModule, failed);
    if (IPeltaError* failed = PeltaDataConnect(before, filter)) {
        Drop(PeltaDataConnect(before, next));
        return Traced(kFilterModule, failed);
    }
    if (IPeltaError* failed = PeltaDataConnect(filter, next)) {
        Drop(PeltaDataDisconnect(before, filter));
        Drop(PeltaDataConnect(before, next));
        return Traced(kFilterModule, failed);
    }
    // The two lists run in parallel: a filter and its deleter share an index, so they must change
    // together.
    m_filters.insert(m_filters.begin() + index, filter);
    m_deleters.insert(m_deleters.begin() + index, deleter);
    return nullptr;
}

// Takes a filter out of the links and both lists without destroying it, for RemoveFilter and
// DeleteFilter. Both out pointers must be valid and are written only on success.
IPeltaError* CPeltaFilterChain::Remove(int index, IPeltaFilter** removed, PeltaFilterDeleter* deleter) {
    if (!Holds(index)) return Failure(kFilterModule, kPeltaCodeBadArgument);
    IPeltaFilter* filter = m_filters[static_cast<std::size_t>(index)];
    IPeltaDataSource* before = Before(index);
    // The filter still stands in the list, so its successor is at index + 1: the next filter, or
    // the output terminus after the last.
    IPeltaDataDestination* next = At(index + 1);
    if (IPeltaError* failed = PeltaDataDisconnect(before, filter)) return Traced(kFilterModule, failed);
    if (IPeltaError* failed = PeltaDataDisconnect(filter, next)) {
        Drop(PeltaDataConnect(before, filter));
        return Traced(kFilterModule, failed);
    }
    // Closes the gap. If that fails, both links of the filter are put back and the lists stay
    // untouched.
    if (IPeltaError* failed = PeltaDataConnect(before, next)) {
        Drop(PeltaDataConnect(filter, next));
        Drop(PeltaDataConnect(before, filter));
        return Traced(kFilterModule, failed);
    }
    *removed = filter;
    *deleter = m_deleters[static_cast<std::size_t>(index)];
    m_filters.erase(m_filters.begin() + index);
    m_deleters.erase(m_deleters.begin() + index);
    return nullptr;
}

// The deleter is discarded: a removed filter belongs to the caller from now on, even if it was
// inserted with one. Passing null for `filter` still removes it but hands no pointer back.
IPeltaError* CPeltaFilterChain::RemoveFilter(int index, IPeltaFilter** filter) {
    if (filter) *filter = nullptr;
    IPeltaFilter* removed = nullptr;
    PeltaFilterDeleter deleter = nullptr;
    if (IPeltaError* failed = Remove(index, &removed, &deleter)) return failed;
    if (filter) *filter = removed;
    return nullptr;
}

IPeltaError* CPeltaFilterChain::DeleteFilter(int index) {
    IPeltaFilter* removed = nullptr;
    PeltaFilterDeleter deleter = nullptr;
    if (IPeltaError* failed = Remove(index, &removed, &deleter)) return failed;
    // Runs only after the filter has been unlinked and unlisted, so the chain no longer refers to
    // it. A filter without a deleter is merely removed.
    if (deleter) deleter(removed);
    return nullptr;
}

IPeltaFilter* CPeltaFilterChain::GetFilter(int index) const {
    return Holds(index) ? m_filters[static_cast<std::size_t>(index)] : nullptr;
}

// Searches from `from` onwards, so passing the last result plus 1 finds the next filter of the
// type. A start past the end gives -1, as does a negative one.
int CPeltaFilterChain::FindFilterByType(std::uint32_t type, int from) const {
    if (from < 0) return -1;
    for (int index = from; index < GetFilterCount(); ++index) {
        const IPeltaFilter* filter = m_filters[static_cast<std::size_t>(index)];
        if (filter && filter->GetType() == type) return index;
    }
    return -1;
}

// Type and id must both match; the first such filter counts.
int CPeltaFilterChain::FindFilter(std::uint32_t type, int id) const {
    for (int index = 0; index < GetFilterCount(); ++index) {
        const IPeltaFilter* filter = m_filters[static_cast<std::size_t>(index)];
        if (filter && filter->GetType() == type && filter->GetId() == id) return index;
    }
    return -1;
}

// Compares pointers, not types or ids. InsertFilterWithDeleter uses it to refuse a filter already
// in the chain.
int CPeltaFilterChain::IndexOfFilter(const IPeltaFilter* filter) const {
    const auto found = std::find(m_filters.begin(), m_filters.end(), filter);
    return found == m_filters.end() ? -1 : static_cast<int>(found - m_filters.begin());
}

IPeltaDataSource* CPeltaFilterChain::GetFilterSource(int index) const { return GetFilter(index); }

IPeltaDataDestination* CPeltaFilterChain::GetFilterDestination(int index) const {
    IPeltaFilter* filter = GetFilter(index);
    return filter ? static_cast<IPeltaDataDestination*>(filter) : nullptr;
}

// Both ends are included and must be held positions; callers rule out the empty chain. From 3 to 1
// runs 3, 2, 1. All filters get the same a and b, and whether a filter is enabled is not
// considered. The first failure stops the run, without undoing what earlier filters did.
IPeltaError* CPeltaFilterChain::Apply(Operation operation, void* a, void* b, int from, int to) const {
    const int step = from <= to ? 1 : -1;
    for (int index = from;; index += step) {
        if (IPeltaError* failed = operation(*m_filters[static_cast<std::size_t>(index)], a, b))
            return Traced(kFilterModule, failed);
        // Tested before the index moves, so a backward run ending at 0 never reaches -1.
        if (index == to) return nullptr;
    }
}

IPeltaError* CPeltaFilterChain::Forward1(void* a, void* b, void* c, int d) {
    // With a non-null c or a nonzero d nothing is done, and that counts as success; the same goes
    // for an empty chain, where Apply would read a missing filter.
    if (c || d || m_filters.empty()) return nullptr;
    return Apply(Forward1Of, a, b, 0, GetFilterCount() - 1);
}
IPeltaError* CPeltaFilterChain::Forward2(void* a, void* b, void* c, int d) {
    if (c || d || m_filters.empty()) return nullptr;
    return Apply(Forward2Of, a, b, 0, GetFilterCount() - 1);
}
IPeltaError* CPeltaFilterChain::Forward3(void* a, void* b, int c) {
    if (b || c || m_filters.empty()) return nullptr;
    return Apply(Forward3Of, a, nullptr, 0, GetFilterCount() - 1);
}
IPeltaError* CPeltaFilterChain::Forward4(void* a, void* b, int c) {
    if (b || c || m_filters.empty()) return nullptr;
    return Apply(Forward4Of, a, nullptr, 0, GetFilterCount() - 1);
}
IPeltaError* CPeltaFilterChain::Backward1(void* a, void* b, void* c, int d) {
    if (c || d || m_filters.empty()) return nullptr;
    // Backward runs from the last filter to the first, the reverse of Forward1.
    return Apply(Backward1Of, a, b, GetFilterCount() - 1, 0);
}
IPeltaError* CPeltaFilterChain::Backward2(void* a, void* b, void* c, int d) {
    if (c || d || m_filters.empty()) return nullptr;
    return Apply(Backward2Of, a, b, GetFilterCount() - 1, 0);
}
IPeltaError* CPeltaFilterChain::Backward3(void* a, void* b, int c) {
    if (b || c || m_filters.empty()) return nullptr;
    return Apply(Backward3Of, a, nullptr, GetFilterCount() - 1, 0);
}
IPeltaError* CPeltaFilterChain::Backward4(void* a, void* b, int c) {
    if (b || c || m_filters.empty()) return nullptr;
    return Apply(Backward4Of, a, nullptr, GetFilterCount() - 1, 0);
}

// A range runs forward when from < to, backward when from > to, and not at all when equal.
IPeltaError* CPeltaFilterChain::ApplyRange1(void* a, void* b, int from, int to) {
    // Unlike in Forward1, an empty chain is an error here, since it holds no position at all.
    if (!Holds(from) || !Holds(to)) return Failure(kFilterModule, kPeltaCodeBadArgument);
    // Apply would run the filter once for an equal pair, so this case has to return first.
    if (from == to) return nullptr;
    // From 0 to 2 calls Forward1 on filters 0, 1 and 2; from 2 to 0 calls Backward1 on 2, 1 and 0.
    return Apply(from < to ? Forward1Of : Backward1Of, a, b, from, to);
}
IPeltaError* CPeltaFilterChain::ApplyRange2(void* a, void* b, int from, int to) {
    if (!Holds(from) || !Holds(to)) return Failure(kFilterModule, kPeltaCodeBadArgument);
    if (from == to) return nullptr;
    return Apply(from < to ? Forward2Of : Backward2Of, a, b, from, to);
}
// As ApplyRange1, but this pair works on one value, so null fills the second place.
IPeltaError* CPeltaFilterChain::ApplyRange3(void* a, int from, int to) {
    if (!Holds(from) || !Holds(to)) return Failure(kFilterModule, kPeltaCodeBadArgument);
    if (from == to) return nullptr;
    return Apply(from < to ? Forward3Of : Backward3Of, a, nullptr, from, to);
}
IPeltaError* CPeltaFilterChain::ApplyRange4(void* a, int from, int to) {
    if (!Holds(from) || !Holds(to)) return Failure(kFilterModule, kPeltaCodeBadArgument);
    if (from == to) return nullptr;
    return Apply(from < to ? Forward4Of : Backward4Of, a, nullptr, from, to);
}

}  // namespace pelta
