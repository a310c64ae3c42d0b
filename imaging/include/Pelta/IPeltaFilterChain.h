// IPeltaFilterChain: an ordered list of filters between an input end and an output end,
// itself a filter.
#pragma once

#include <Pelta/IPeltaFilter.h>

// Destroys a filter that a chain was given with it; the argument is the filter itself.
using PeltaFilterDeleter = void (*)(IPeltaFilter* filter);

// Made by IPeltaManager::CreateFilterChain and ended by Release. Connected as a destination
// the chain takes its source into its input end; connected as a source it presents its
// output end. Its operations follow those of IPeltaFilter; their order is part of the
// binary interface. Indices outside the chain are refused (1014, null or -1).
class PELTA_EXPORT IPeltaFilterChain : public IPeltaFilter {
public:
    virtual void Release() = 0;
    // Replaces the chain's source; the previous one (null for none) goes to `previous`.
    virtual IPeltaError* SetInput(IPeltaDataSource* source, IPeltaDataSource** previous) = 0;
    // `index` -1 appends.
    virtual IPeltaError* InsertFilter(IPeltaFilter* filter, int index) = 0;
    virtual IPeltaError* InsertFilterWithDeleter(IPeltaFilter* filter, PeltaFilterDeleter deleter,
                                                 int index) = 0;
    // Hands the filter back without destroying it.
    virtual IPeltaError* RemoveFilter(int index, IPeltaFilter** filter) = 0;
    // Removes the filter and destroys it through its deleter when it has one.
    virtual IPeltaError* DeleteFilter(int index) = 0;
    virtual int GetFilterCount() const = 0;
    virtual IPeltaFilter* GetFilter(int index) const = 0;
    virtual int FindFilterByType(std::uint32_t type, int from) const = 0;
    virtual int FindFilter(std::uint32_t type, int id) const = 0;
    virtual int IndexOfFilter(const IPeltaFilter* filter) const = 0;
    virtual IPeltaDataSource* GetFilterSource(int index) const = 0;
    virtual IPeltaDataDestination* GetFilterDestination(int index) const = 0;
    // from < to: the forward operation of filters from..to ascending; from > to: the backward
    // one descending; equal: nothing.
    virtual IPeltaError* ApplyRange1(void* a, void* b, int from, int to) = 0;
    virtual IPeltaError* ApplyRange2(void* a, void* b, int from, int to) = 0;
    virtual IPeltaError* ApplyRange3(void* a, int from, int to) = 0;
    virtual IPeltaError* ApplyRange4(void* a, int from, int to) = 0;

protected:
    ~IPeltaFilterChain() override = default;
};
