// The Copy filter's jobs: the destination takes the source's properties, then one
// destination tile is filled per step.
#include "PeltaCopyFilter.h"

#include "PeltaChains.h"

#include <Pelta/IPeltaConnections.h>
#include <Pelta/IPeltaTile.h>

#include <algorithm>
#include <new>

namespace pelta {

// Runs copy jobs that advance one piece per call. BeginJob sets up the destination through
// PrepareDestination, records the tile grid that the destination's BeginRead reports, and issues
// the job's address as the handle. StepJob then hands the next destination tile to ProcessTile,
// which pulls in the matching source pixels, and EndJob frees the job. m_jobs holds the open jobs,
// and a handle counts only while its job is in that list. A null IPeltaError means success.
CFltCopy::CFltCopy(IPeltaManager* manager, IPeltaDataSource* source)
    : PassThroughFilter(kFilterModule), m_manager(manager), m_source(source) {}

CFltCopy* CFltCopy::Make(IPeltaManager* manager, IPeltaDataSource* source) {
    if (!source) return nullptr;
    return new (std::nothrow) CFltCopy(manager, source);
}

// Frees the jobs that were not ended; the source and destination they point to are not released.
CFltCopy::~CFltCopy() {
    for (PeltaCopyJob* job : m_jobs) delete job;
}

// The filter names itself as the source, so the message goes to the destinations connected to this
// filter and the original sender is not passed along.
IPeltaError* CFltCopy::ReceiveDataNotification(IPeltaDataSource*, int message, void* data) {
    return Traced(kFilterModule, PeltaSendDataNotification(this, message, data));
}

IPeltaError* CFltCopy::Run(IPeltaDataSource** sources, int count, IPeltaImage* destination) {
    return RunFilterJob(*this, sources, count, destination);
}

PeltaCopyJob* CFltCopy::Job(PeltaJobHandle handle) const {
    // The handle is only compared with known addresses, not dereferenced, so zero or an unknown
    // handle yields null.
    for (PeltaCopyJob* job : m_jobs)
        if (reinterpret_cast<PeltaJobHandle>(job) == handle) return job;
    return nullptr;
}

IPeltaError* CFltCopy::PrepareDestination(IPeltaDataSource* first, IPeltaImage* destination, int* width,
                                          int* height) {
    if (IPeltaError* failed = first->GetSize(width, height)) return Traced(kFilterModule, failed);
    int format = 0;
    double resolution = 0.0;
    bool flag = false;
    double value = 0.0;
    PeltaPalette palette{};
    // The properties are all read before the first setter runs, so a failing getter leaves the
    // destination unchanged. A failing setter returns at once, with the earlier ones already
    // applied.
    if (IPeltaError* failed = GetFormat(&format)) return Traced(kFilterModule, failed);
    if (IPeltaError* failed = GetResolution(&resolution)) return Traced(kFilterModule, failed);
    if (IPeltaError* failed = GetTransform(&flag, &value)) return Traced(kFilterModule, failed);
    if (IPeltaError* failed = GetPalette(&palette)) return Traced(kFilterModule, failed);
    if (IPeltaError* failed = destination->SetSize(*width, *height)) return Traced(kFilterModule, failed);
    if (IPeltaError* failed = destination->SetFormat(format)) return Traced(kFilterModule, failed);
    if (IPeltaError* failed = destination->SetResolution(resolution)) return Traced(kFilterModule, failed);
    if (IPeltaError* failed = destination->SetTransform(flag, false, value))
        return Traced(kFilterModule, failed);
    return Traced(kFilterModule, destination->SetPalette(&palette));
}

IPeltaError* CFltCopy::BeginJob(PeltaJobHandle* handle, IPeltaDataSource** sources, int count,
                                IPeltaImage* destination) {
    // Cleared first, so a failure below leaves the caller with 0, which Job matches to nothing.
    if (handle) *handle = 0;
    if (!handle || !sources || count < 1 || !sources[0] || !destination)
        return Failure(kFilterModule, kPeltaCodeBadArgument);
    int width = 0;
    int height = 0;
    if (IPeltaError* failed = PrepareDestination(sources[0], destination, &width, &height)) return failed;
    auto* job = new (std::nothrow) PeltaCopyJob{sources[0], destination, {}, 0, 0, 0, 0};
    if (!job) return Failure(kFilterModule, kPeltaCodeNoMemory);
    IPeltaError* result =
        Traced(kFilterModule, destination->BeginRead(&job->iterator, PeltaRect{0, 0, width, height}));
    // Both counts stay 0 for an empty grid, and StepJob then copies nothing and reports 0 of 0.
    if (!result && job->iterator.columns != 0 && job->iterator.rows != 0) {
        job->rows = static_cast<int>(job->iterator.rows);
        job->columns = static_cast<int>(job->iterator.columns);
    }
    if (!result) {
        // push_back can throw; the exception becomes an error here, so the job is deleted below
        // and the handle stays 0.
        try {
            m_jobs.push_back(job);
        } catch (const std::bad_alloc&) {
            AppendCode(&result, kFilterModule, kPeltaCodeNoMemory);
        }
    }
    if (result) {
        delete job;
        return result;
    }
    *handle = reinterpret_cast<PeltaJobHandle>(job);
    return nullptr;
}

IPeltaError* CFltCopy::StepJob(PeltaJobHandle handle, int* done, int* total) {
    PeltaCopyJob* job = Job(handle);
    if (!job) return Failure(kFilterModule, kPeltaCodeBadArgument);
    IPeltaError* result = nullptr;
    if (job->columns > 0 && job->rows > 0 && job->nextColumn < job->columns && job->nextRow < job->rows) {
        IPeltaTile* tile = nullptr;
        const PeltaReadIterator& iterator = job->iterator;
        if (IPeltaError* failed =
                iterator.source->GetTile(&tile, static_cast<int>(iterator.firstColumn) + job->nextColumn,
                                         static_cast<int>(iterator.firstRow) + job->nextRow))
            return Traced(kUnnamedModule, failed);
        result = Traced(kFilterModule, ProcessTile(tile, &job->source, 1, 1));
        tile->Release();
        // After a failure the position stays put, so the next step tries the same tile again.
        if (!result) ++job->nextColumn;
    }
    int stepDone = job->nextRow * job->columns + job->nextColumn;
    int stepTotal = job->rows * job->columns;
    // Progress was computed before this wrap. With 2 rows of 3 columns, the third step reports 3
    // of 6 and moves to row 1; the sixth clears the counts and reports 0 of 0, which marks the
    // end.
    if (job->nextColumn >= job->columns) {
        job->nextColumn = 0;
        if (++job->nextRow >= job->rows) {
            job->nextRow = job->rows = job->columns = 0;
            stepDone = stepTotal = 0;
        }
    }
    if (done) *done = stepDone;
    if (total) *total = stepTotal;
    return result;
}

IPeltaError* CFltCopy::QueryJob(PeltaJobHandle handle, IPeltaDataSource*** sources, int* count,
                                IPeltaImage** destination) {
    PeltaCopyJob* job = Job(handle);
    if (!job) return Failure(kFilterModule, kPeltaCodeBadArgument);
    // Points into the job itself as an array of one, so it is valid only until EndJob deletes the
    // job.
    if (sources) *sources = &job->source;
    if (count) *count = 1;
    if (destination) *destination = job->destination;
    return nullptr;
}

IPeltaError* CFltCopy::EndJob(PeltaJobHandle handle) {
    PeltaCopyJob* job = Job(handle);
    if (!job) return Failure(kFilterModule, kPeltaCodeBadArgument);
    m_jobs.erase(std::find(m_jobs.begin(), m_jobs.end(), job));
    delete job;
    return nullptr;
}

}  // namespace pelta
