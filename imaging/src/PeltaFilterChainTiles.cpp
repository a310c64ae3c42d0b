// A chain's filters that may run a tile at a time: each tile position goes through all of them
// in turn, so the picture passes through the cache once instead of once per filter.
#include "PeltaChains.h"
#include "PeltaFilterChain.h"
#include "PeltaImage.h"

#include <Pelta/IPeltaTile.h>

#include <new>

namespace pelta {
namespace {

struct TileGrid {
    int width = 0;
    int height = 0;
    int format = 0;
    int side = 0;
};

IPeltaError* GridOf(const IPeltaDataSource& source, TileGrid* grid) {
    if (IPeltaError* failed = source.GetSize(&grid->width, &grid->height)) return failed;
    if (IPeltaError* failed = source.GetFormat(&grid->format)) return failed;
    return source.GetTileSize(&grid->side);
}

int TilesAcross(int length, int side) { return length > 0 && side > 0 ? (length + side - 1) / side : 0; }

}  // namespace

bool CPeltaFilterChain::BeginTileGroup(PeltaFilterJob& job, int end, IPeltaError** result) {
    PeltaTileGroup& group = job.group;
    const int position = group.position;
    group = PeltaTileGroup{};
    group.position = position;
    TileGrid source;
    if (AppendTrace(result, kFilterModule, GridOf(*job.currentSource, &source))) return true;
    try {
        bool toIntermediate = job.outputIsIntermediate;
        for (int index = job.index; index < end; ++index) {
            group.inputs.push_back(index == job.index ? job.currentSource : group.outputs.back());
            group.outputs.push_back(toIntermediate ? job.intermediate : job.destination);
            toIntermediate = !toIntermediate;
        }
        group.jobs.reserve(group.outputs.size());
    } catch (const std::bad_alloc&) {
        group = PeltaTileGroup{};
        AppendCode(result, kFilterModule, kPeltaCodeNoMemory);
        return true;
    }
    TileGrid first;
    for (int index = job.index; index < end; ++index) {
        const std::size_t at = static_cast<std::size_t>(index - job.index);
        IPeltaFilter* filter = job.filters[static_cast<std::size_t>(index)];
        PeltaJobHandle handle = 0;
        if (AppendTrace(result, kFilterModule,
                        filter->BeginJob(&handle, &group.inputs[at], 1, group.outputs[at]))) {
            EndTileGroup(job, end);
            return true;
        }
        group.jobs.push_back(handle);
        // Checked as each begins: no further filter is begun beside an output that does not fit.
        TileGrid output;
        if (AppendTrace(result, kFilterModule, GridOf(*group.outputs[at], &output))) {
            EndTileGroup(job, end);
            return true;
        }
        if (at == 0) first = output;
        if (output.width != source.width || output.height != source.height ||
            output.format != source.format || output.side != first.side) {
            EndTileGroup(job, end);
            return false;
        }
    }
    group.columns = TilesAcross(first.width, first.side);
    group.rows = TilesAcross(first.height, first.side);
    return true;
}

void CPeltaFilterChain::EndTileGroup(PeltaFilterJob& job, int end) {
    PeltaTileGroup& group = job.group;
    for (std::size_t at = 0; at < group.jobs.size() && job.index + static_cast<int>(at) < end; ++at)
        Drop(job.filters[static_cast<std::size_t>(job.index) + at]->EndJob(group.jobs[at]));
    group.jobs.clear();
}

IPeltaError* CPeltaFilterChain::StepTileGroup(PeltaFilterJob& job, int end, long long* done,
                                              long long* total) {
    PeltaTileGroup& group = job.group;
    IPeltaError* result = nullptr;
    *done = *total = 0;
    if (group.jobs.empty()) {
        // A later step after a failure begins the filters again and goes on where it failed:
        // the group's source is the job's, which no filter of it writes.
        if (!BeginTileGroup(job, end, &result)) {
            // They do not keep to what they said: one after another, from the first of them.
            for (int index = job.index; index < end; ++index)
                job.tileByTile[static_cast<std::size_t>(index)] = false;
            group = PeltaTileGroup{};
            return result;
        }
        if (result) return result;
    }
    const int positions = group.columns * group.rows;
    if (group.position < positions) {
        const int column = group.position % group.columns;
        const int row = group.position / group.columns;
        for (std::size_t at = 0; at < group.jobs.size() && !result; ++at) {
            IPeltaTile* tile = nullptr;
            if (AppendTrace(&result, kFilterModule, group.outputs[at]->GetTile(&tile, column, row))) break;
            IPeltaFilter* filter = job.filters[static_cast<std::size_t>(job.index) + at];
            AppendTrace(&result, kFilterModule, filter->ProcessTile(tile, &group.inputs[at], 1, 1));
            // The tile's pixels are new: a swap copy it may have is no longer current.
            if (!result) tile->SetStale(true);
            tile->Release();
        }
        if (result) {
            EndTileGroup(job, end);
            return result;
        }
        // The intermediate image's pixels here have been read by the filter after the one that
        // wrote them, and nothing reads them again unless the group ends on them.
        if (job.intermediate && group.outputs.back() != job.intermediate)
            if (auto* own = dynamic_cast<CPeltaImage*>(job.intermediate)) own->DropTile(column, row);
        ++group.position;
    }
    if (group.position < positions) {
        const long long filters = static_cast<long long>(job.filters.size());
        *done = static_cast<long long>(positions) * job.index +
                static_cast<long long>(group.position) * (end - job.index);
        *total = static_cast<long long>(positions) * filters;
        return nullptr;
    }
    EndTileGroup(job, end);
    group = PeltaTileGroup{};
    while (job.index < end) job.NextFilter();
    return nullptr;
}

}  // namespace pelta
