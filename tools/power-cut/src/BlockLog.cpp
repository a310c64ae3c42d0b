// block-log: what a disk receives, in the order it receives it, so that any
// moment of a run can be made again, as a power cut would leave the disk.
//
//   block-log serve LOG MOUNTPOINT IMAGE...   (FUSE, in the foreground)
//       serves each image as MOUNTPOINT/disk<N>, for a loop device to sit on;
//       every write and every flush is appended to LOG, and a line written to
//       MOUNTPOINT/mark is appended as a mark.
//   block-log points LOG
//       prints one line per flush and mark: "<record> flush|mark [text]".
//   block-log replay LOG RECORD [SEED] IMAGE...
//       applies the writes before record RECORD to the images (copies of the
//       ones served); with SEED, each write after the last flush before RECORD
//       reaches its image or not, as the seed picks.
#define FUSE_USE_VERSION 31

#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <orvel/positioned_io.h>
#include <orvel/write_all.h>

namespace powercut {
namespace {

enum RecordType : uint8_t { kWrite = 'W', kFlush = 'F', kMark = 'M' };

// A record: type, disk, length, offset, then `length` bytes (a write's data, a mark's text).
struct Header {
    uint8_t type;
    uint8_t disk;
    uint8_t unused[2];
    uint32_t length;
    uint64_t offset;
};
static_assert(sizeof(Header) == 16);

constexpr uint32_t kMaxRecord = 64u << 20;
constexpr char kMarkFile[] = "/mark";

struct Served {
    int log = -1;
    std::vector<int> disks;
    std::vector<uint64_t> sizes;
};
Served g_served;

void Append(RecordType type, uint8_t disk, uint64_t offset, const char* data, uint32_t length) {
    const Header header{type, disk, {0, 0}, length, offset};
    if (!orvel::writeAll(g_served.log, &header, sizeof header) ||
        (length > 0 && !orvel::writeAll(g_served.log, data, length))) {
        std::perror("block-log: the log cannot be written");
        std::abort();  // a log with a hole would replay a disk nobody had
    }
}

// The disk a path names ("/disk<N>"), or -1.
int DiskOf(const char* path) {
    if (std::strncmp(path, "/disk", 5) != 0) return -1;
    char* end = nullptr;
    const long index = std::strtol(path + 5, &end, 10);
    if (end == path + 5 || *end != '\0' || index < 0 || index >= static_cast<long>(g_served.disks.size()))
        return -1;
    return static_cast<int>(index);
}

int GetAttributes(const char* path, struct stat* info, fuse_file_info*) {
    std::memset(info, 0, sizeof *info);
    if (std::strcmp(path, "/") == 0) {
        info->st_mode = S_IFDIR | 0755;
        info->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kMarkFile) == 0) {
        info->st_mode = S_IFREG | 0200;
        info->st_nlink = 1;
        return 0;
    }
    const int disk = DiskOf(path);
    if (disk < 0) return -ENOENT;
    info->st_mode = S_IFREG | 0600;
    info->st_nlink = 1;
    info->st_size = static_cast<off_t>(g_served.sizes[static_cast<std::size_t>(disk)]);
    return 0;
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) return -ENOENT;
    fill(buffer, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
    fill(buffer, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
    fill(buffer, "mark", nullptr, 0, FUSE_FILL_DIR_PLUS);
    for (std::size_t i = 0; i < g_served.disks.size(); ++i)
        fill(buffer, ("disk" + std::to_string(i)).c_str(), nullptr, 0, FUSE_FILL_DIR_PLUS);
    return 0;
}

int Open(const char* path, fuse_file_info* file) {
    if (std::strcmp(path, kMarkFile) != 0 && DiskOf(path) < 0) return -ENOENT;
    // Every write reaches this program at once, in the order the disk gets it.
    file->direct_io = 1;
    return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    const int disk = DiskOf(path);
    if (disk < 0) return -EINVAL;
    const ssize_t got = pread(g_served.disks[static_cast<std::size_t>(disk)], buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

int Write(const char* path, const char* data, size_t size, off_t offset, fuse_file_info*) {
    if (size > kMaxRecord) return -EFBIG;
    if (std::strcmp(path, kMarkFile) == 0) {
        Append(kMark, 0, 0, data, static_cast<uint32_t>(size));
        return static_cast<int>(size);
    }
    const int disk = DiskOf(path);
    if (disk < 0 || offset < 0) return -EINVAL;
    const auto at = static_cast<uint64_t>(offset);
    if (at + size > g_served.sizes[static_cast<std::size_t>(disk)]) return -ENOSPC;
    if (!orvel::writeAllAt(g_served.disks[static_cast<std::size_t>(disk)], at, data, size)) return -EIO;
    Append(kWrite, static_cast<uint8_t>(disk), at, data, static_cast<uint32_t>(size));
    return static_cast<int>(size);
}

int Sync(const char* path, int, fuse_file_info*) {
    const int disk = DiskOf(path);
    if (disk >= 0) Append(kFlush, static_cast<uint8_t>(disk), 0, nullptr, 0);
    return 0;
}

int Serve(int argc, char** argv) {
    if (argc < 5) return 2;
    g_served.log = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (g_served.log < 0) {
        std::perror(argv[2]);
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        const int fd = open(argv[i], O_RDWR | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || fstat(fd, &info) != 0) {
            std::perror(argv[i]);
            return 1;
        }
        g_served.disks.push_back(fd);
        g_served.sizes.push_back(static_cast<uint64_t>(info.st_size));
    }
    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.readdir = ReadFolder;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.fsync = Sync;
    // One thread: the log holds the writes in the one order they were served.
    std::vector<char*> fuseArguments = {argv[0],
                                        const_cast<char*>("-f"),
                                        const_cast<char*>("-s"),
                                        const_cast<char*>("-o"),
                                        const_cast<char*>("allow_other,default_permissions"),
                                        argv[3]};
    return fuse_main(static_cast<int>(fuseArguments.size()), fuseArguments.data(), &operations, nullptr);
}

// Reads the next record; false at the log's end or where it is cut.
bool NextRecord(FILE* log, Header& header, std::string& data) {
    if (std::fread(&header, sizeof header, 1, log) != 1) return false;
    if (header.length > kMaxRecord) return false;
    data.resize(header.length);
    return header.length == 0 || std::fread(data.data(), header.length, 1, log) == 1;
}

int Points(const char* path) {
    FILE* log = std::fopen(path, "rb");
    if (!log) {
        std::perror(path);
        return 1;
    }
    Header header{};
    std::string data;
    for (uint64_t index = 0; NextRecord(log, header, data); ++index) {
        if (header.type == kFlush) std::printf("%llu flush\n", static_cast<unsigned long long>(index));
        if (header.type == kMark) {
            while (!data.empty() && (data.back() == '\n' || data.back() == '\0')) data.pop_back();
            std::printf("%llu mark %s\n", static_cast<unsigned long long>(index), data.c_str());
        }
    }
    std::fclose(log);
    return 0;
}

int Replay(int argc, char** argv) {
    if (argc < 5) return 2;
    const uint64_t upTo = std::strtoull(argv[3], nullptr, 10);
    char* end = nullptr;
    const unsigned long long seed = std::strtoull(argv[4], &end, 10);
    const bool dropping = end != argv[4] && *end == '\0';
    std::vector<int> images;
    for (int i = dropping ? 5 : 4; i < argc; ++i) {
        const int fd = open(argv[i], O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            std::perror(argv[i]);
            return 1;
        }
        images.push_back(fd);
    }
    FILE* log = std::fopen(argv[2], "rb");
    if (!log) {
        std::perror(argv[2]);
        return 1;
    }
    // The last flush before the point: the writes after it may each be lost.
    Header header{};
    std::string data;
    uint64_t lastFlush = 0;
    for (uint64_t index = 0; index < upTo && NextRecord(log, header, data); ++index)
        if (header.type == kFlush) lastFlush = index;
    std::rewind(log);
    std::mt19937_64 pick(seed);
    for (uint64_t index = 0; index < upTo && NextRecord(log, header, data); ++index) {
        if (header.type != kWrite) continue;
        if (dropping && index > lastFlush && pick() % 2 == 0) continue;
        if (header.disk >= images.size() ||
            !orvel::writeAllAt(images[header.disk], header.offset, data.data(), data.size())) {
            std::fprintf(stderr, "block-log: record %llu cannot be replayed\n",
                         static_cast<unsigned long long>(index));
            return 1;
        }
    }
    std::fclose(log);
    for (const int fd : images) close(fd);
    return 0;
}

}  // namespace
}  // namespace powercut

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    int status = 2;
    if (verb == "serve") status = powercut::Serve(argc, argv);
    if (verb == "points" && argc == 3) status = powercut::Points(argv[2]);
    if (verb == "replay") status = powercut::Replay(argc, argv);
    if (status == 2) {
        std::fprintf(stderr,
                     "usage: block-log serve LOG MOUNTPOINT IMAGE...\n"
                     "       block-log points LOG\n"
                     "       block-log replay LOG RECORD [SEED] IMAGE...\n");
    }
    return status;
}
