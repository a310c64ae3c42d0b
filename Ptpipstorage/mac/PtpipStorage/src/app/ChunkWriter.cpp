#include "ChunkWriter.h"

#include <unistd.h>

#include <cerrno>

namespace {

bool WriteAll(int fd, const uint8_t* data, uint64_t size, uint64_t offset)
{
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= uint64_t(n);
        offset += uint64_t(n);
    }
    return true;
}

}  // namespace

FNChunkWriter::FNChunkWriter() : m_thread([this] { Work(); }) {}

FNChunkWriter::~FNChunkWriter()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool FNChunkWriter::Write(int fd, std::unique_ptr<PTPBuffer>& chunk, uint64_t offset)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this] { return !m_pending; });
    if (m_failed) return false;
    m_fd = fd;
    m_offset = offset;
    m_pending = std::move(chunk);
    chunk = m_spare ? std::move(m_spare) : std::make_unique<PTPBuffer>();
    guard.unlock();
    m_changed.notify_all();
    return true;
}

bool FNChunkWriter::Finish()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this] { return !m_pending; });
    bool written = !m_failed;
    m_failed = false;
    return written;
}

void FNChunkWriter::Work()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    for (;;) {
        m_changed.wait(guard, [this] { return m_quit || m_pending; });
        if (!m_pending) return;
        PTPBuffer& chunk = *m_pending;
        const int fd = m_fd;
        const uint64_t offset = m_offset;
        guard.unlock();
        bool written = WriteAll(fd, chunk.GetData(), chunk.GetSize(), offset) && ::fdatasync(fd) == 0;
        guard.lock();
        if (!written) m_failed = true;
        m_spare = std::move(m_pending);
        m_changed.notify_all();
    }
}
