// Client filters of the chain tests: per-pixel operations on 24-bit pictures that work one
// band of rows a step (or, where told, a tile at a time), fail where told, refuse links where
// told and log what they are asked.
#pragma once

#include "../src/PeltaChains.h"
#include "../src/PeltaFilterJobs.h"

#include <Pelta/IPeltaConnections.h>
#include <Pelta/IPeltaFilterChain.h>
#include <Pelta/IPeltaImage.h>
#include <Pelta/IPeltaTile.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pelta_test {

// A 24-bit pixel operation on a buffer of whole pixels.
using PixelOperation = std::function<void(std::uint8_t* pixels, std::size_t count)>;

inline void Invert(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count * 3; ++i) pixels[i] = static_cast<std::uint8_t>(255 - pixels[i]);
}

inline void Grey(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 3;
        const auto grey = static_cast<std::uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
        p[0] = p[1] = p[2] = grey;
    }
}

// What a filter was asked, in order, shared by the filters of one test.
struct CallLog {
    std::vector<std::string> calls;
    // The image each filter's job wrote, by filter name, in job order.
    std::map<std::string, std::vector<IPeltaImage*>> wrote;
};

// A client filter: as a source it answers from the source connected to it; its job writes
// the operation of its source into the destination, `bandRows` rows a step.
class ClientFilter : public pelta::PassThroughFilter {
public:
    static constexpr std::uint32_t kType = PeltaFourCC("Test");

    ClientFilter(std::string name, PixelOperation operation, CallLog* log, int id = 0)
        : pelta::PassThroughFilter(5),
          m_name(std::move(name)),
          m_operation(std::move(operation)),
          m_log(log),
          m_id(id) {}

    // Failures on demand: BeginJob fails the next `failBegins` times; StepJob fails at its
    // `failAtStep`-th call (counted over the filter's life, 0 never).
    int failBegins = 0;
    int failAtStep = 0;
    int bandRows = 256;
    // The forward and backward operations fail when set.
    bool failPairs = false;
    // ProcessTile fails at its `failAtTile`-th call (0 never).
    int failAtTile = 0;
    // Refuses to be connected to the sources this answers true for.
    std::function<bool(const IPeltaFilter* source)> refuses;

    IPeltaError* PeltaAddDataSourceCheck(IPeltaDataSource* source, IPeltaDataDestination**) const override {
        const auto* filter = dynamic_cast<const IPeltaFilter*>(source);
        if (refuses && filter && refuses(filter)) return pelta::Failure(0, 4711);
        return nullptr;
    }
    IPeltaError* ReceiveDataNotification(IPeltaDataSource*, int message, void* data) override {
        Record("notified");
        return PeltaSendDataNotification(this, message, data);
    }
    IPeltaError* SetEnabled(bool enabled, bool notify) override {
        m_enabled = enabled;
        return notify ? PeltaSendDataNotification(this, kPeltaFilterEnabledChanged, nullptr) : nullptr;
    }
    bool IsEnabled() const override { return m_enabled; }
    IPeltaManager* GetManager() const override { return nullptr; }
    int GetId() const override { return m_id; }
    std::uint32_t GetType() const override { return kType; }
    const char* GetName() const override { return m_name.c_str(); }
    IPeltaError* Forward1(void*, void*, void*, int) override { return Pair("F1"); }
    IPeltaError* Forward2(void*, void*, void*, int) override { return Pair("F2"); }
    IPeltaError* Forward3(void*, void*, int) override { return Pair("F3"); }
    IPeltaError* Forward4(void*, void*, int) override { return Pair("F4"); }
    IPeltaError* Backward1(void*, void*, void*, int) override { return Pair("B1"); }
    IPeltaError* Backward2(void*, void*, void*, int) override { return Pair("B2"); }
    IPeltaError* Backward3(void*, void*, int) override { return Pair("B3"); }
    IPeltaError* Backward4(void*, void*, int) override { return Pair("B4"); }
    // The operation of the source's pixels under the tile.
    IPeltaError* ProcessTile(IPeltaTile* tile, IPeltaDataSource** sources, int count, int) override {
        Record("tile");
        if (++m_tiles == failAtTile) return pelta::Failure(0, 4715);
        if (!tile || count != 1) return pelta::Failure(0, kPeltaCodeBadArgument);
        PeltaRect rect{};
        tile->GetRect(&rect);
        const int rowBytes = tile->GetRowBytes();
        void* data = nullptr;
        if (IPeltaError* failed = tile->LockData(&data, nullptr)) return failed;
        auto* rows = static_cast<std::uint8_t*>(data);
        IPeltaError* failed = sources[0]->GetData(rows, rowBytes, rect);
        for (int y = rect.top; !failed && y < rect.bottom; ++y)
            m_operation(rows + static_cast<std::size_t>(y - rect.top) * rowBytes,
                        static_cast<std::size_t>(rect.right - rect.left));
        pelta::AppendTrace(&failed, 0, tile->UnlockData());
        return failed;
    }
    IPeltaError* Run(IPeltaDataSource** sources, int count, IPeltaImage* destination) override {
        return pelta::RunFilterJob(*this, sources, count, destination);
    }

    IPeltaError* BeginJob(PeltaJobHandle* handle, IPeltaDataSource** sources, int count,
                          IPeltaImage* destination) override {
        Record("begin");
        *handle = 0;
        if (failBegins > 0) {
            --failBegins;
            return pelta::Failure(0, 4712);
        }
        if (count != 1 || !destination) return pelta::Failure(0, kPeltaCodeBadArgument);
        Job job{sources[0], destination, 0, 0, 0};
        int format = 0;
        if (IPeltaError* failed = job.source->GetSize(&job.width, &job.height)) return failed;
        if (IPeltaError* failed = job.source->GetFormat(&format)) return failed;
        if (IPeltaError* failed = destination->SetSize(job.width, job.height)) return failed;
        if (IPeltaError* failed = destination->SetFormat(format)) return failed;
        m_log->wrote[m_name].push_back(destination);
        m_jobs[++m_lastHandle] = job;
        *handle = m_lastHandle;
        return nullptr;
    }
    IPeltaError* StepJob(PeltaJobHandle handle, int* done, int* total) override {
        Record("step");
        ++m_steps;
        const auto found = m_jobs.find(handle);
        if (found == m_jobs.end()) return pelta::Failure(0, kPeltaCodeBadArgument);
        if (m_steps == failAtStep) return pelta::Failure(0, 4713);
        Job& job = found->second;
        const int bands = (job.height + bandRows - 1) / bandRows;
        if (job.nextRow < job.height) {
            const PeltaRect band{0, job.nextRow, job.width, std::min(job.height, job.nextRow + bandRows)};
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(job.width) * (band.bottom - band.top) *
                                             3);
            if (IPeltaError* failed = job.source->GetData(pixels.data(), job.width * 3, band)) return failed;
            m_operation(pixels.data(), pixels.size() / 3);
            if (IPeltaError* failed = job.destination->WriteData(pixels.data(), job.width * 3, &band))
                return failed;
            job.nextRow = band.bottom;
        }
        const int finished = (job.nextRow + bandRows - 1) / bandRows;
        // Like the Copy filter, a finished job reports 0 of 0.
        *done = finished >= bands ? 0 : finished;
        *total = finished >= bands ? 0 : bands;
        return nullptr;
    }
    IPeltaError* QueryJob(PeltaJobHandle, IPeltaDataSource***, int*, IPeltaImage**) override {
        return nullptr;
    }
    IPeltaError* EndJob(PeltaJobHandle handle) override {
        Record("end");
        m_jobs.erase(handle);
        return nullptr;
    }

private:
    struct Job {
        IPeltaDataSource* source;
        IPeltaImage* destination;
        int width;
        int height;
        int nextRow;
    };

    const IPeltaDataSource* Upstream() const override {
        IPeltaDataSource* source = nullptr;
        pelta::Drop(PeltaGetDataSource(const_cast<ClientFilter*>(this), &source));
        return source;
    }
    void Record(const std::string& call) { m_log->calls.push_back(m_name + ":" + call); }
    IPeltaError* Pair(const char* pair) {
        Record(pair);
        return failPairs ? pelta::Failure(0, 4714) : nullptr;
    }

    std::string m_name;
    PixelOperation m_operation;
    CallLog* m_log;
    int m_id;
    bool m_enabled = true;
    int m_steps = 0;
    int m_tiles = 0;
    PeltaJobHandle m_lastHandle = 0;
    std::map<PeltaJobHandle, Job> m_jobs;
};

// A client filter that says, while `tileByTile` is set, that it may run a tile at a time.
class TileClientFilter : public ClientFilter, public IPeltaTileFilter {
public:
    using ClientFilter::ClientFilter;

    bool tileByTile = false;

    bool MayRunTileByTile() const override { return tileByTile; }
};

}  // namespace pelta_test
