// The chain's job: its enabled filters run one after another, each writing alternately the
// intermediate image and the destination so that the last one writes the destination.
#include "PeltaChains.h"
#include "PeltaFilterChain.h"
#include "PeltaImage.h"

#include <Pelta/IPeltaManager.h>

#include <atomic>
#include <new>

namespace pelta {
namespace {

// Job numbers are unique across every chain of the process.
std::atomic<PeltaJobHandle> g_nextJobNumber{1};

}  // namespace

IPeltaError* CPeltaFilterChain::Run(IPeltaDataSource** sources, int count, IPeltaImage* destination) {
    return RunFilterJob(*this, sources, count, destination);
}

PeltaFilterJob* CPeltaFilterChain::Job(PeltaJobHandle handle) const {
    const auto found = m_jobs.find(handle);
    return found == m_jobs.end() ? nullptr : found->second.get();
}

void PeltaFilterJob::NextFilter() {
    ++index;
    currentSource = currentOutput;
    outputIsIntermediate = !outputIsIntermediate;
    currentOutput = outputIsIntermediate ? intermediate : destination;
}

int PeltaFilterJob::GroupEnd() const {
    // Only from the first filter on: a group further on would read an image it writes itself
    // (the one its second filter writes), so a failed tile could not be tried again.
    if (index != 0) return index;
    int end = index;
    while (end < static_cast<int>(tileByTile.size()) && tileByTile[static_cast<std::size_t>(end)]) ++end;
    return end - index >= 2 ? end : index;
}

void CPeltaFilterChain::CleanUp(PeltaFilterJob& job) {
    if (!job.group.jobs.empty()) EndTileGroup(job, job.index + static_cast<int>(job.group.jobs.size()));
    if (job.filterJob) Drop(job.filters[static_cast<std::size_t>(job.index)]->EndJob(job.filterJob));
    job.filterJob = 0;
    if (job.intermediate) job.intermediate->Release();
    job.intermediate = nullptr;
    job.copy.reset();
}

IPeltaError* CPeltaFilterChain::BeginJob(PeltaJobHandle* handle, IPeltaDataSource** sources, int count,
                                         IPeltaImage* destination) {
    if (handle) *handle = 0;
    if (!handle || !sources || count < 1 || !sources[0] || !destination)
        return Failure(kFilterModule, kPeltaCodeBadArgument);
    std::unique_ptr<PeltaFilterJob> job(new (std::nothrow) PeltaFilterJob);
    if (!job) return Failure(kFilterModule, kPeltaCodeNoMemory);
    job->firstSource = job->currentSource = sources[0];
    job->destination = job->currentOutput = destination;
    IPeltaError* result = nullptr;
    try {
        for (IPeltaFilter* filter : m_filters) {
            if (!filter->IsEnabled()) continue;
            job->filters.push_back(filter);
            const auto* tiles = dynamic_cast<const IPeltaTileFilter*>(filter);
            job->tileByTile.push_back(tiles && tiles->MayRunTileByTile());
        }
        if (job->filters.empty()) {
            job->copy.reset(CFltCopy::Make(m_manager, sources[0]));
            if (job->copy)
                job->filters.push_back(job->copy.get());
            else
                AppendCode(&result, kFilterModule, kPeltaCodeNoMemory);
        }
    } catch (const std::bad_alloc&) {
        AppendCode(&result, kFilterModule, kPeltaCodeNoMemory);
    }
    const std::size_t filters = job->filters.size();
    job->outputIsIntermediate = filters >= 2 && filters % 2 == 0;
    if (!result && filters >= 2)
        AppendTrace(&result, kFilterModule, m_manager->CreateImage(&job->intermediate, 0));
    const PeltaJobHandle number = g_nextJobNumber.fetch_add(1);
    if (!result) {
        try {
            m_jobs.emplace(number, nullptr);
        } catch (const std::bad_alloc&) {
            AppendCode(&result, kFilterModule, kPeltaCodeNoMemory);
        }
    }
    if (result) {
        CleanUp(*job);
        return result;
    }
    if (job->outputIsIntermediate) job->currentOutput = job->intermediate;
    m_jobs[number] = std::move(job);
    *handle = number;
    return nullptr;
}

IPeltaError* CPeltaFilterChain::StepJob(PeltaJobHandle handle, int* done, int* total) {
    PeltaFilterJob* job = Job(handle);
    if (!job) return Failure(kFilterModule, kPeltaCodeUnknownJob);
    const int filters = static_cast<int>(job->filters.size());
    long long stepDone = 0;
    long long stepTotal = 0;
    IPeltaError* result = nullptr;
    IPeltaFilter* filter = nullptr;
    while (stepDone == stepTotal && job->index < filters && !result) {
        if (const int end = job->GroupEnd(); end != job->index) {
            if (AppendTrace(&result, kFilterModule, StepTileGroup(*job, end, &stepDone, &stepTotal))) break;
            continue;
        }
        filter = job->filters[static_cast<std::size_t>(job->index)];
        if (!job->filterJob) {
            // From the third filter on, the image a filter writes holds what the filter two
            // before it wrote, which the one between has read: those pixels are read no more,
            // so none is brought back from swap only to be overwritten.
            if (job->index >= 2)
                if (auto* own = dynamic_cast<CPeltaImage*>(job->currentOutput)) own->DropPixels();
            // A filter whose job cannot begin is not stepped: the next step begins it again.
            if (AppendTrace(&result, kFilterModule,
                            filter->BeginJob(&job->filterJob, &job->currentSource, 1, job->currentOutput)))
                break;
        }
        int filterDone = 0;
        int filterTotal = 0;
        if (AppendTrace(&result, kFilterModule, filter->StepJob(job->filterJob, &filterDone, &filterTotal)))
            break;
        stepDone = filterDone;
        stepTotal = filterTotal;
        if (stepDone != stepTotal) {
            // Progress as a fraction of all the job's filters.
            stepDone += stepTotal * job->index;
            stepTotal *= filters;
            break;
        }
        Drop(filter->EndJob(job->filterJob));
        job->filterJob = 0;
        job->NextFilter();
    }
    if (result && job->filterJob) {
        Drop(filter->EndJob(job->filterJob));
        job->filterJob = 0;
    }
    if (done) *done = static_cast<int>(stepDone);
    if (total) *total = static_cast<int>(stepTotal);
    return result;
}

IPeltaError* CPeltaFilterChain::QueryJob(PeltaJobHandle handle, IPeltaDataSource*** sources, int* count,
                                         IPeltaImage** destination) {
    PeltaFilterJob* job = Job(handle);
    if (!job) return Failure(kFilterModule, kPeltaCodeUnknownJob);
    if (sources) *sources = &job->firstSource;
    if (count) *count = 1;
    if (destination) *destination = job->destination;
    return nullptr;
}

IPeltaError* CPeltaFilterChain::EndJob(PeltaJobHandle handle) {
    const auto found = m_jobs.find(handle);
    if (found == m_jobs.end()) return Failure(kFilterModule, kPeltaCodeUnknownJob);
    CleanUp(*found->second);
    m_jobs.erase(found);
    return nullptr;
}

}  // namespace pelta
