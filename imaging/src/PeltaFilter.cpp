// The filter base: its one default, and the whole-job run the library's filters share.
#include "PeltaChains.h"
#include "PeltaFilterJobs.h"

#include <Pelta/IPeltaFilter.h>

void IPeltaFilter::GetFilterInfo(int* first, int* second) const {
    if (first) *first = 0;
    if (second) *second = 0;
}

IPeltaTileFilter::~IPeltaTileFilter() = default;

namespace pelta {

// Runs a job from begin to end on the calling thread. Starting with done 0 and total 1 makes sure
// of at least one step, after which the filter's own figures decide.
IPeltaError* RunFilterJob(IPeltaFilter& filter, IPeltaDataSource** sources, int count,
                          IPeltaImage* destination) {
    int done = 0;
    int total = 1;
    PeltaJobHandle job = 0;
    IPeltaError* result = Traced(kFilterModule, filter.BeginJob(&job, sources, count, destination));
    while (!result && done < total) result = Traced(kFilterModule, filter.StepJob(job, &done, &total));
    // The handle decides, not the result: a job that was begun is ended even after a failure. The
    // first error wins, and one from EndJob counts only if there was none before.
    if (job) {
        IPeltaError* ended = filter.EndJob(job);
        if (result)
            Drop(ended);
        else
            result = Traced(kFilterModule, ended);
    }
    return result;
}

}  // namespace pelta
