// Filter chains of the bench: its own invert filter and a chain run over the picture.
#pragma once

#include <Pelta/IPeltaConnections.h>
#include <Pelta/IPeltaFilterChain.h>
#include <Pelta/IPeltaImage.h>
#include <Pelta/IPeltaTile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace bench {

// One copy of the machine code for the flat anchor and the filters alike, sixteen bytes at a
// time: inlined, the compiler vectorised the byte loop in the anchor's loops but not in the
// filters', which measured the filters' code against faster code of the same meaning.
[[gnu::noinline]] inline void InvertBytes(std::uint8_t* bytes, std::size_t count) {
    using Sixteen = std::uint8_t __attribute__((vector_size(16)));
    // Moves on in whole blocks of sixteen, so a count of 40 takes two blocks here and leaves i at
    // 32, with the last 8 bytes for the byte loop below.
    std::size_t i = 0;
    for (; i + sizeof(Sixteen) <= count; i += sizeof(Sixteen)) {
        Sixteen piece;
        // Copying through memcpy lets `bytes` start at any address, which a direct load through a
        // vector pointer would not.
        std::memcpy(&piece, bytes + i, sizeof piece);
        piece = ~piece;  // 255 - b in every byte
        std::memcpy(bytes + i, &piece, sizeof piece);
    }
    for (; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(255 - bytes[i]);
}

// Inverts a 24-bit picture one band of `bandRows` rows a step, in a band buffer the bench
// gives it (made resident before the memory count, as the bench's own buffers are). With
// `tileByTile` it says that a chain may run it a tile at a time instead (each pixel depends on
// its own source pixel alone). As a source it answers from the source connected to it.
class InvertFilter : public IPeltaFilter, public IPeltaTileFilter {
public:
    // Keeps only the address of `band`, so the vector must outlive the filter and every copy of
    // it.
    InvertFilter(int bandRows, std::vector<std::uint8_t>& band, bool tileByTile)
        : m_bandRows(bandRows), m_buffer(&band), m_tileByTile(tileByTile) {}

    // This and the forwarding methods below look the source up anew on each call and use the
    // result at once, so a source must be connected before any of them is called.
    IPeltaError* GetWidth(int* v) const override { return Up()->GetWidth(v); }
    IPeltaError* GetHeight(int* v) const override { return Up()->GetHeight(v); }
    IPeltaError* GetFormat(int* v) const override { return Up()->GetFormat(v); }
    IPeltaError* GetResolution(double* v) const override { return Up()->GetResolution(v); }
    IPeltaError* GetTransformFlag(bool* v) const override { return Up()->GetTransformFlag(v); }
    IPeltaError* GetTransformValue(double* v) const override { return Up()->GetTransformValue(v); }
    IPeltaError* GetTileSize(int* v) const override { return Up()->GetTileSize(v); }
    IPeltaError* GetPalette(PeltaPalette* v) const override { return Up()->GetPalette(v); }
    IPeltaError* FindTile(IPeltaTile** t, int c, int r) const override { return Up()->FindTile(t, c, r); }
    IPeltaError* FindTileByKey(IPeltaTile** t, const PeltaTileKey& k) const override {
        return Up()->FindTileByKey(t, k);
    }
    IPeltaError* GetTile(IPeltaTile** t, int c, int r) const override { return Up()->GetTile(t, c, r); }
    IPeltaError* GetTileByKey(IPeltaTile** t, const PeltaTileKey& k) const override {
        return Up()->GetTileByKey(t, k);
    }
    IPeltaError* LockTileData(void** d, int c, int r, void** e) const override {
        return Up()->LockTileData(d, c, r, e);
    }
    IPeltaError* LockTileDataByKey(void** d, const PeltaTileKey& k, void** e) const override {
        return Up()->LockTileDataByKey(d, k, e);
    }
    IPeltaError* UnlockTileData(int c, int r) const override { return Up()->UnlockTileData(c, r); }
    IPeltaError* UnlockTileDataByKey(const PeltaTileKey& k) const override {
        return Up()->UnlockTileDataByKey(k);
    }
    IPeltaError* BeginRead(PeltaReadIterator* i, const PeltaRect& r) const override {
        return Up()->BeginRead(i, r);
    }
    IPeltaError* ReadTile(void** d, PeltaRect* t, PeltaRect* c, int* b, const PeltaReadIterator& i, int x,
                          int y, void** e) const override {
        return Up()->ReadTile(d, t, c, b, i, x, y, e);
    }
    IPeltaError* EndReadTile(const PeltaReadIterator& i, int c, int r) const override {
        return Up()->EndReadTile(i, c, r);
    }
    // Passes the message on with this filter as the sender; the source it came from is dropped.
    IPeltaError* ReceiveDataNotification(IPeltaDataSource*, int message, void* data) override {
        return PeltaSendDataNotification(this, message, data);
    }

    // A null return means success here and throughout the class; a non-null error belongs to
    // whoever receives it, who must release it or hand it on.
    IPeltaError* SetEnabled(bool, bool) override { return nullptr; }
    bool IsEnabled() const override { return true; }
    IPeltaManager* GetManager() const override { return nullptr; }
    int GetId() const override { return 1; }
    std::uint32_t GetType() const override { return PeltaFourCC("Invt"); }
    const char* GetName() const override { return "Invert"; }
    IPeltaError* Forward1(void*, void*, void*, int) override { return nullptr; }
    IPeltaError* Forward2(void*, void*, void*, int) override { return nullptr; }
    IPeltaError* Forward3(void*, void*, int) override { return nullptr; }
    IPeltaError* Forward4(void*, void*, int) override { return nullptr; }
    IPeltaError* Backward1(void*, void*, void*, int) override { return nullptr; }
    IPeltaError* Backward2(void*, void*, void*, int) override { return nullptr; }
    IPeltaError* Backward3(void*, void*, int) override { return nullptr; }
    IPeltaError* Backward4(void*, void*, int) override { return nullptr; }
    bool MayRunTileByTile() const override { return m_tileByTile; }
    // Reads the source's pixels straight into the locked tile and inverts them in place, so this
    // path never touches the shared band buffer or the job table.
    IPeltaError* ProcessTile(IPeltaTile* tile, IPeltaDataSource** sources, int, int) override {
        PeltaRect rect{};
        tile->GetRect(&rect);
        const int rowBytes = tile->GetRowBytes();
        void* data = nullptr;
        if (IPeltaError* failed = tile->LockData(&data, nullptr)) return failed;
        auto* rows = static_cast<std::uint8_t*>(data);
        IPeltaError* failed = sources[0]->GetData(rows, rowBytes, rect);
        // Rows are addressed relative to the tile's top, as the locked data starts at its first
        // row. Only the three bytes of each pixel are inverted, not what a longer row stride
        // leaves after them. A failed read skips the loop.
        for (int y = rect.top; !failed && y < rect.bottom; ++y)
            InvertBytes(rows + static_cast<std::size_t>(y - rect.top) * rowBytes,
                        static_cast<std::size_t>(rect.right - rect.left) * 3);
        // The unlock must follow every successful lock, even when the read failed.
        IPeltaError* unlocked = tile->UnlockData();
        if (!failed) return unlocked;
        // Only one error can be returned: the read's wins, and the unlock's is released here so
        // that it does not leak.
        if (unlocked) unlocked->Release();
        return failed;
    }
    IPeltaError* Run(IPeltaDataSource**, int, IPeltaImage*) override { return nullptr; }

    // Gives the destination the source's size and format, then records the job last, so a failure
    // on the way leaves no entry behind. Both pictures are held as plain pointers and must stay
    // alive until the job's last step.
    IPeltaError* BeginJob(PeltaJobHandle* handle, IPeltaDataSource** sources, int,
                          IPeltaImage* destination) override {
        Job job{sources[0], destination, 0, 0, 0};
        int format = 0;
        if (IPeltaError* failed = job.source->GetSize(&job.width, &job.height)) return failed;
        if (IPeltaError* failed = job.source->GetFormat(&format)) return failed;
        if (IPeltaError* failed = destination->SetSize(job.width, job.height)) return failed;
        if (IPeltaError* failed = destination->SetFormat(format)) return failed;
        // Counting up before use makes the first handle 1, so 0 is never handed out first.
        m_jobs[++m_last] = job;
        *handle = m_last;
        return nullptr;
    }
    // Handles one band per call: read, invert, write. An early return on an error leaves `nextRow`
    // as it was, so the job does not move past a band that was not written.
    IPeltaError* StepJob(PeltaJobHandle handle, int* done, int* total) override {
        // A handle that BeginJob did not give, or that EndJob has erased, throws std::out_of_range
        // here.
        Job& job = m_jobs.at(handle);
        // Rounds up, so a short last band counts: 4000 rows in bands of 80 make 50, and 100 rows
        // make 2, the second covering rows 80 to 99.
        const int bands = (job.height + m_bandRows - 1) / m_bandRows;
        const PeltaRect band{0, job.nextRow, job.width, std::min(job.height, job.nextRow + m_bandRows)};
        // Three bytes a pixel whatever format BeginJob copied, so the source must be a 24-bit
        // picture.
        const int rowBytes = job.width * 3;
        // For the bench's picture this is the 1,440,000 bytes the buffer already has, so nothing
        // is allocated while memory is being counted.
        m_buffer->resize(static_cast<std::size_t>(rowBytes) * m_bandRows);
        if (IPeltaError* failed = job.source->GetData(m_buffer->data(), rowBytes, band)) return failed;
        InvertBytes(m_buffer->data(), static_cast<std::size_t>(rowBytes) * (band.bottom - band.top));
        if (IPeltaError* failed = job.destination->WriteData(m_buffer->data(), rowBytes, &band))
            return failed;
        job.nextRow = band.bottom;
        // The first of 50 steps reports 1 of 50. After the last, `nextRow` is 4000 and `finished`
        // is 50, so both figures are set to 0 instead.
        const int finished = (job.nextRow + m_bandRows - 1) / m_bandRows;
        *done = finished >= bands ? 0 : finished;
        *total = finished >= bands ? 0 : bands;
        return nullptr;
    }
    IPeltaError* QueryJob(PeltaJobHandle, IPeltaDataSource***, int*, IPeltaImage**) override {
        return nullptr;
    }
    // Drops the record alone and leaves both pictures untouched; an unknown handle is ignored.
    IPeltaError* EndJob(PeltaJobHandle handle) override {
        m_jobs.erase(handle);
        return nullptr;
    }

private:
    struct Job {
        IPeltaDataSource* source;
        IPeltaImage* destination;
        int width;
        int height;
        // First row not yet written; everything above it is done, and it equals `height` at the
        // end.
        int nextRow;
    };
    // The lookup takes a non-const filter, hence the cast that lets the const getters use it.
    const IPeltaDataSource* Up() const {
        IPeltaDataSource* source = nullptr;
        if (IPeltaError* failed = PeltaGetDataSource(const_cast<InvertFilter*>(this), &source))
            failed->Release();
        return source;
    }

    int m_bandRows;
    // Not owned, and shared by all copies of a filter. Each step refills it before use, so nothing
    // in it has to last from one step to the next.
    std::vector<std::uint8_t>* m_buffer;
    bool m_tileByTile;
    std::map<PeltaJobHandle, Job> m_jobs;
    PeltaJobHandle m_last = 0;
};

}  // namespace bench
