// receive_bench [N objects] [S each, MiB or with k KiB] [work folder] [pictures|movies]
//
// Receives pictures from the camera simulator five ways and prints the
// throughput of each: the raw write of the same files with the road's syncs
// (RawWrite: the physical limit, a process of its own); gphoto2
// --get-all-files from the same simulator and files, timed to its exit and,
// charged its writeback, to its files and folder being synced (a weaker
// promise: nothing durable until it ended); gphoto2 keeping the road's
// promise, each file and its folder synced before the next; OvPtpipStorage
// with a plug-in that discards every object (the server alone; it keeps a
// second name of each file, so the host's removal frees no blocks inside the
// clock, as on the whole road); and OvPtpipStorage with OvtTarrow3 (stamp and
// store: the whole road). A fifth way leaves the disk out: the whole road with
// fsync and fdatasync made to do nothing (a preloaded shim), beside gphoto2
// timed to its exit, to show the work the road does besides its syncs. Then
// the ratios (`<what> / <peer>: R`, R above 1 when ours is faster) and the
// server's peak memory in both synced runs.
// Without N and S it runs 10 x 50 MiB, 200 x 3 MiB, 2,000 x 200 KiB and one
// 1 GiB picture (its peak memory). Each picture is a real JPEG (so the stamp
// has work to do) padded with random bytes to its size; with `movies`, each
// object is a movie of random bytes (MVI_NNNN.MOV), which the plug-in stores
// unchanged. Every run starts once what the run before wrote is on disk and
// removed, so no run pays for another's writeback, and in a folder of its own
// away from the files the runs before removed (SpreadFolders); the four ways take turns
// five times, in another order each round, and each prints its median and
// range, with the load average at the start of its runs.
// RECEIVE_BENCH_WAYS (a comma list of raw, gphoto2, promise, server, road,
// unsynced) runs only those ways, for a quicker look at one comparison.
#include "FileText.h"
#include "SimProcess.h"
#include "TempFolder.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "BenchFigures.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kChunk = 1 << 20;
// As the storage server: up to this size a picture is synced once.
constexpr size_t kSyncedOnceMaxSize = 8 * kChunk;
// As the storage server: a larger picture is synced each time this much more arrived.
constexpr size_t kSyncedTail = 32 * kChunk;
constexpr long kMaxCount = 100000;
constexpr long kMaxMiB = 4095;  // a PTP object's size is 32 bits
constexpr int kRounds = orvel::test::kLeastBenchTurns;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Writes out what is still waiting in the file system of `folder`.
void Settle(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

// Each folder made in `folder` gets block groups of its own (ext4's flag for a
// top folder; the group follows from the folder's name, see RunFolder).
// Without it every run's files lie where the run before removed its own, and
// ext4 without a journal passes over each inode removed less than a minute ago
// on every create: the runs would time that scan, which a camera's import into
// a folder nobody just emptied never meets. Elsewhere it does nothing.
void SpreadFolders(const fs::path& folder) {
    const orvel::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return;
    flags |= FS_TOPDIR_FL;
    ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
}

// A folder of `way`'s own for its next run, named apart from its earlier runs'.
// Short: the storage server's quit-request socket lies under it, and a socket's
// path has at most 107 bytes.
fs::path RunFolder(const fs::path& work, const char* way) {
    static int runs = 0;
    return work / (std::string(way) + std::to_string(++runs));
}

// A whole number in [low, high], or nothing.
std::optional<long> Number(const char* text, long low, long high) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

// A "Name:   1234 kB" line of /proc/<pid>/status in KiB, or -1.
long StatusKiB(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    return -1;
}

// What the camera offers: JPEG pictures to be stamped, or movies stored as they are.
struct Kind {
    const char* nameFormat;  // printf form of the file name, from 1
    const char* extension;
    bool jpeg;
};
constexpr Kind kPictures{"DSC_%04d.JPG", ".JPG", true};
constexpr Kind kMovies{"MVI_%04d.MOV", ".MOV", false};

std::vector<fs::path> MakePictures(const fs::path& folder, int count, size_t size, const Kind& kind) {
    fs::create_directories(folder);
    const std::string jpeg = kind.jpeg ? orvel::test::fileText(SAMPLE_JPEG) : std::string();
    std::mt19937_64 generator(42);
    std::vector<uint64_t> bytes(size / 8 + 1);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        for (uint64_t& word : bytes) word = generator();
        std::memcpy(bytes.data(), jpeg.data(), std::min(jpeg.size(), size));
        char name[32];
        std::snprintf(name, sizeof name, kind.nameFormat, i + 1);
        files.push_back(folder / name);
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
    }
    return files;
}

struct ServerRun {
    double seconds = 0;
    long peakKiB = -1;
    int status = -1;
};

// `unsynced`: the server's syncs do nothing (the disk left out).
ServerRun ReceiveThroughStorageServer(const fs::path& work, const fs::path& pictures,
                                      const std::string& plugin, bool unsynced = false) {
    ServerRun run;
    const std::string guid =
        "{4F52564C-4341-4D00-8000-0000BE0C" + std::to_string(1000 + ::getpid() % 9000) + "}";
    SimProcess camera({"--objects", pictures.string(), "--guid", guid});
    if (camera.port() == 0) return run;

    orvel::SpawnRequest request;
    request.program = STORAGE_PROGRAM;
    request.arguments = {"-plugin", plugin, "-root", (work / "root").string()};
    request.environment = {"peDevicePath=" + camera.devicePath(guid), "peDeviceID=BENCH",
                           "peFriendlyName=Bench"};
    if (unsynced) request.environment.push_back(std::string("LD_PRELOAD=") + NO_SYNC_SHIM);
    Clock::time_point start = Clock::now();
    pid_t server = orvel::spawnProcess(request);
    // Its end is seen at once, not at the next look at its memory.
    const orvel::UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, server, 0)));
    const std::string exeLink = "/proc/" + std::to_string(server) + "/exe";
    for (;;) {
        std::error_code error;
        bool started = fs::equivalent(fs::read_symlink(exeLink, error), STORAGE_PROGRAM, error);
        long hwm = started ? StatusKiB(server, "VmHWM") : -1;  // not before the program itself runs
        run.peakKiB = std::max(run.peakKiB, hwm);
        int status = 0;
        if (::waitpid(server, &status, WNOHANG) == server) {
            run.seconds = Seconds(Clock::now() - start);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            break;
        }
        pollfd end{exited.get(), POLLIN, 0};
        if (!exited || ::poll(&end, 1, 5) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return run;
}

// The road's disk work without the road: each picture copied from the
// camera's folder (in the page cache, as the simulator serves it) into a
// file, chunk by chunk at its offset with writeback started for each, with
// the same syncs on the same kinds of objects as the storage server and
// OvtTarrow3 make for it (counted with strace on real runs), in two stages
// that overlap as the server's session and the plug-in's worker do:
//   receiving: the whole file (a larger picture also each kSyncedTail bytes,
//   its mark set) written out, its record set on it as an attribute, the
//   file synced with it (fsync); the receiving folder synced only for a
//   larger picture (whose receiving record file goes);
//   storing: the file's stamp mark (an attribute) set and synced, its head
//   rewritten (a movie is stored unchanged: neither), the file synced; a
//   second name in the camera folder; the pictures waiting stored side by
//   side, and the camera folder synced once for those stored while more
//   waited (up to 32), then their received names and records removed.
// This is the physical limit of the road on this disk.
struct RawWriter {
    int receiving = -1;
    int camera = -1;
    bool stamped = true;
    std::vector<char> chunk = std::vector<char>(kChunk);
};

bool WriteAllAt(int fd, const char* data, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

// The receiving stage: the open, synced and recorded file, or none.
orvel::UniqueFd ReceiveRaw(RawWriter& writer, const fs::path& source, const std::string& name) {
    const orvel::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    orvel::UniqueFd out(
        ::openat(writer.receiving, (name + ".tmp").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!in || !out) return {};
    const off_t size = ::lseek(in.get(), 0, SEEK_END);
    const bool large = size_t(size) > kSyncedOnceMaxSize;
    bool written = true;
    for (off_t offset = 0; written && offset < size;) {
        const ssize_t n = ::pread(in.get(), writer.chunk.data(), writer.chunk.size(), offset);
        if (n <= 0 || !WriteAllAt(out.get(), writer.chunk.data(), size_t(n), offset)) {
            written = false;
            break;
        }
        const bool tail = large && size_t(offset + n) / kSyncedTail != size_t(offset) / kSyncedTail;
        written =
            tail ? ::fdatasync(out.get()) == 0 && ::fsetxattr(out.get(), "user.bench.synced", "1", 1, 0) == 0
                 : ::sync_file_range(out.get(), offset, n, SYNC_FILE_RANGE_WRITE) == 0;
        offset += n;
    }
    if (large) ::fremovexattr(out.get(), "user.bench.synced");
    static const std::string record(155, 'r');  // a record's usual length
    written = written &&
              ::sync_file_range(
                  out.get(), 0, 0,
                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0 &&
              ::fsetxattr(out.get(), "user.bench.record", record.data(), record.size(), 0) == 0 &&
              ::fsync(out.get()) == 0;
    // The folder only where a receiving record file goes (a larger picture's).
    if (!written || (large && ::fsync(writer.receiving) != 0)) return {};
    return out;
}

// As OvtTarrow3: the camera folder is synced once for the pictures stored while more waited.
constexpr size_t kMostUnsettled = 32;

// The storing stage of one picture, up to its name; the folder sync and the
// removal of the received name come after it (SettleRaw).
bool StoreRaw(const RawWriter& writer, int file, const std::string& name) {
    static const std::string head(4096, 'h');
    static const std::string mark(200, 'm');
    if (writer.stamped && (::fsetxattr(file, "user.bench.stamping", mark.data(), mark.size(), 0) != 0 ||
                           ::fsync(file) != 0 || !WriteAllAt(file, head.data(), head.size(), 0)))
        return false;
    // Synced before it takes its name, stamped or not.
    if (::fdatasync(file) != 0) return false;
    const std::string link = "/proc/self/fd/" + std::to_string(file);
    if (::linkat(AT_FDCWD, link.c_str(), writer.camera, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    if (writer.stamped) ::fremovexattr(file, "user.bench.stamping");
    ::fremovexattr(file, "user.bench.record");
    return true;
}

// The camera folder synced once for the stored pictures, then their received names removed.
bool SettleRaw(const RawWriter& writer, const std::vector<std::string>& names) {
    bool settled = ::fsync(writer.camera) == 0;
    for (const std::string& name : names)
        settled = ::unlinkat(writer.receiving, (name + ".tmp").c_str(), 0) == 0 && settled;
    return settled;
}

// receive_bench --raw-write PICTURES TARGET stamped|plain: the raw write of every picture as a
// process of its own; a plain one (a movie) is stored unchanged, without the stamp's syncs.
int RawWrite(const fs::path& pictures, const fs::path& target, bool stamped) {
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(pictures))
        if (entry.is_regular_file()) sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());
    std::error_code error;
    fs::create_directories(target / "receiving", error);
    fs::create_directories(target / "camera", error);
    const orvel::UniqueFd receiving(
        ::open((target / "receiving").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const orvel::UniqueFd camera(::open((target / "camera").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!receiving || !camera) return 1;
    RawWriter writer;
    writer.receiving = receiving.get();
    writer.camera = camera.get();
    writer.stamped = stamped;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<orvel::UniqueFd, std::string>> received;
    bool done = false;
    std::atomic<bool> failed{false};
    // As OvtTarrow3's rounds: the pictures waiting are stored side by side.
    std::thread storing([&] {
        std::vector<std::string> stored;
        std::vector<std::pair<orvel::UniqueFd, std::string>> round;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (!received.empty() && stored.size() < kMostUnsettled) {
                while (!received.empty() && stored.size() + round.size() < kMostUnsettled) {
                    round.push_back(std::move(received.front()));
                    received.pop_front();
                }
                lock.unlock();
                std::vector<std::thread> threads;
                std::vector<char> ok(round.size(), 0);
                for (size_t i = 0; i < round.size(); ++i)
                    threads.emplace_back(
                        [&, i] { ok[i] = StoreRaw(writer, round[i].first.get(), round[i].second); });
                for (std::thread& thread : threads) thread.join();
                for (size_t i = 0; i < round.size(); ++i) {
                    if (ok[i])
                        stored.push_back(round[i].second);
                    else
                        failed = true;
                }
                round.clear();
                lock.lock();
                continue;
            }
            if (!stored.empty()) {
                lock.unlock();
                if (!SettleRaw(writer, stored)) failed = true;
                stored.clear();
                lock.lock();
                continue;
            }
            if (done) return;
            changed.wait(lock);
        }
    });
    for (const fs::path& source : sources) {
        const std::string name = source.filename().string();
        orvel::UniqueFd file = ReceiveRaw(writer, source, name);
        if (!file) {
            failed = true;
            break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.emplace_back(std::move(file), name);
        }
        changed.notify_one();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_one();
    storing.join();
    return failed ? 1 : 0;
}

// Syncs every file below `folder` and the folders themselves, as the storage
// server's files are synced before it is done.
void SyncFilesBelow(const fs::path& folder) {
    for (const auto& entry :
         fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
        const bool file = entry.is_regular_file();
        if (!file && !entry.is_directory()) continue;
        const int fd = ::open(entry.path().c_str(), (file ? O_RDONLY : O_RDONLY | O_DIRECTORY) | O_CLOEXEC);
        if (fd < 0) continue;
        if ((file ? ::fdatasync(fd) : ::fsync(fd)) != 0) std::perror("sync");
        ::close(fd);
    }
}

struct GphotoRun {
    double seconds = -1;        // to its exit; negative when it failed
    double syncedSeconds = -1;  // to its files and folders being synced
};

// gphoto2 --get-all-files from a simulator serving `pictures`, into
// `folder`, with a HOME of its own (it keeps its GUID there). With
// `keepingThePromise`, each file and its folder are synced before the next
// file is asked for (a preloaded shim), as the road makes each picture
// durable before the camera is told.
GphotoRun DownloadWithGphoto2(const fs::path& folder, const fs::path& pictures, bool keepingThePromise) {
    GphotoRun run;
    SimProcess camera({"--objects", pictures.string()});
    if (camera.port() == 0) return run;
    fs::create_directories(folder / "home");
    const std::string port = std::to_string(camera.port());
    Clock::time_point start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, STDOUT_FILENO);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::setenv("HOME", (folder / "home").c_str(), 1);
        ::setenv("LANG", "C", 1);
        if (keepingThePromise) ::setenv("LD_PRELOAD", PROMISE_KEEPING_SHIM, 1);
        const std::string portArg = "ptpip:127.0.0.1:" + port + ":" + port;
        ::execlp("gphoto2", "gphoto2", "--port", portArg.c_str(), "--camera", "PTP/IP Camera",
                 "--get-all-files", "--quiet", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = Seconds(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    SyncFilesBelow(folder);
    run.seconds = seconds;
    run.syncedSeconds = Seconds(Clock::now() - start);
    return run;
}

size_t FilesIn(const fs::path& folder, const std::string& extension) {
    size_t count = 0;
    for (const auto& entry :
         fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied))
        if (entry.is_regular_file() && entry.path().extension() == extension) ++count;
    return count;
}

double MiB(long kib) { return kib / 1024.0; }

// Whether RECEIVE_BENCH_WAYS (a comma list) names the way; every way without it.
bool Chosen(const std::string& way) {
    const char* chosen = std::getenv("RECEIVE_BENCH_WAYS");
    if (chosen == nullptr || *chosen == 0) return true;
    const std::string list = std::string(",") + chosen + ",";
    return list.find("," + way + ",") != std::string::npos;
}

// One profile: `count` pictures of `size` bytes. False when a run failed.
// The seconds of one way over the rounds, and the load average as each run began.
struct Timings {
    std::vector<double> seconds;
    std::vector<double> loads;
    void Add(double runSeconds, double load) {
        seconds.push_back(runSeconds);
        loads.push_back(load);
    }
    double Median() const { return orvel::test::median(seconds); }
    void Print(const char* label, double megabytes) const {
        if (seconds.empty()) return;  // a way not chosen
        const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
        const auto [lowLoad, highLoad] = std::minmax_element(loads.begin(), loads.end());
        std::printf("  %-36s %7.1f MB/s (median of %zu; %.1f to %.1f; load average %.1f to %.1f)\n", label,
                    megabytes / Median(), seconds.size(), megabytes / *high, megabytes / *low, *lowLoad,
                    *highLoad);
    }
};

bool RunProfile(const fs::path& work, int count, size_t size, const Kind& kind) {
    fs::create_directories(work);
    SpreadFolders(work);
    std::vector<fs::path> pictures = MakePictures(work / "pictures", count, size, kind);
    const double megabytes = double(count) * double(size) / 1e6;
    Settle(work);

    // The ways take turns, in another order each round, so that a change in the
    // machine's load or the disk's state falls on all of them alike.
    Timings copy, gphoto, gphotoSynced, gphotoPromise, server, road, roadUnsynced;
    long serverPeakKiB = -1, roadPeakKiB = -1;
    bool ok = true;
    auto runCopy = [&] {
        const fs::path runFolder = RunFolder(work, "raw");
        const double load = orvel::test::loadAverage();
        const double seconds = orvel::test::secondsToExit(
            {fs::read_symlink("/proc/self/exe").string(), "--raw-write", (work / "pictures").string(),
             runFolder.string(), kind.jpeg ? "stamped" : "plain"});
        fs::remove_all(runFolder);
        Settle(work);
        if (seconds < 0) {
            std::printf("  the raw write failed\n");
            ok = false;
        }
        copy.Add(seconds, load);
    };
    // gphoto2 to its exit and to its files synced at its end, or keeping the promise.
    auto gphotoWay = [&](bool keepingThePromise) {
        return [&, keepingThePromise] {
            const fs::path runFolder = RunFolder(work, "gp");
            const double load = orvel::test::loadAverage();
            const GphotoRun run = DownloadWithGphoto2(runFolder, work / "pictures", keepingThePromise);
            const size_t gphotoCount = run.seconds > 0 ? FilesIn(runFolder, kind.extension) : 0;
            fs::remove_all(runFolder);
            Settle(work);
            if (run.seconds <= 0 || gphotoCount != size_t(count)) {
                std::printf("  gphoto2 --get-all-files%s failed (%zu of %d files)\n",
                            keepingThePromise ? ", keeping the promise," : "", gphotoCount, count);
                ok = false;
            }
            if (keepingThePromise) {
                gphotoPromise.Add(run.seconds, load);
            } else {
                gphoto.Add(run.seconds, load);
                gphotoSynced.Add(run.syncedSeconds, load);
            }
        };
    };
    const auto runGphoto = gphotoWay(false);
    const auto runGphotoPromise = gphotoWay(true);
    auto runServer = [&] {
        const fs::path runFolder = RunFolder(work, "srv");
        const double load = orvel::test::loadAverage();
        const ServerRun discarding =
            ReceiveThroughStorageServer(runFolder, work / "pictures", DISCARD_PLUGIN);
        fs::remove_all(runFolder);
        Settle(work);
        server.Add(discarding.seconds, load);
        serverPeakKiB = std::max(serverPeakKiB, discarding.peakKiB);
        if (discarding.status != 0) {
            std::printf("  OvPtpipStorage failed with the discarding plug-in (exit %d)\n", discarding.status);
            ok = false;
        }
    };
    auto runRoad = [&] {
        const fs::path runFolder = RunFolder(work, "road");
        const double load = orvel::test::loadAverage();
        const ServerRun stored = ReceiveThroughStorageServer(runFolder, work / "pictures", TRANSFER_PLUGIN);
        const size_t storedCount = FilesIn(runFolder / "root", kind.extension);
        fs::remove_all(runFolder);
        Settle(work);
        road.Add(stored.seconds, load);
        roadPeakKiB = std::max(roadPeakKiB, stored.peakKiB);
        if (stored.status != 0 || storedCount != size_t(count)) {
            std::printf("  OvPtpipStorage failed with OvtTarrow3 (exit %d, %zu of %d stored)\n",
                        stored.status, storedCount, count);
            ok = false;
        }
    };
    auto runRoadUnsynced = [&] {
        const fs::path runFolder = RunFolder(work, "nosync");
        const double load = orvel::test::loadAverage();
        const ServerRun stored =
            ReceiveThroughStorageServer(runFolder, work / "pictures", TRANSFER_PLUGIN, true);
        const size_t storedCount = FilesIn(runFolder / "root", kind.extension);
        fs::remove_all(runFolder);
        Settle(work);
        roadUnsynced.Add(stored.seconds, load);
        if (stored.status != 0 || storedCount != size_t(count)) {
            std::printf(
                "  OvPtpipStorage failed with OvtTarrow3, syncs made no-ops (exit %d, %zu of %d stored)\n",
                stored.status, storedCount, count);
            ok = false;
        }
    };
    const std::vector<std::pair<std::string, std::function<void()>>> allWays = {
        {"raw", runCopy},      {"gphoto2", runGphoto}, {"promise", runGphotoPromise},
        {"server", runServer}, {"road", runRoad},      {"unsynced", runRoadUnsynced}};
    std::vector<std::function<void()>> ways;
    for (const auto& [name, way] : allWays)
        if (Chosen(name)) ways.push_back(way);
    for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < ways.size(); ++i) ways[(i + size_t(round)) % ways.size()]();
    fs::remove_all(work);

    std::printf("\n%d x %zu %s%s (%.1f MB)\n", count, size % (1 << 20) ? size >> 10 : size >> 20,
                size % (1 << 20) ? "KiB" : "MiB", kind.jpeg ? "" : " movies", megabytes);
    copy.Print("raw write, the road's syncs:", megabytes);
    gphoto.Print("gphoto2 --get-all-files, to its exit:", megabytes);
    gphotoPromise.Print("gphoto2, each file synced (promise):", megabytes);
    if (!gphotoSynced.seconds.empty())
        std::printf("  a weaker promise (nothing durable until gphoto2 has ended):\n");
    gphotoSynced.Print("gphoto2, its files synced at its end:", megabytes);
    server.Print("OvPtpipStorage, discarding plug-in:", megabytes);
    road.Print("OvPtpipStorage + OvtTarrow3 (road):", megabytes);
    if (!roadUnsynced.seconds.empty())
        std::printf("  the disk left out (fsync, fdatasync made no-ops; nothing durable):\n");
    roadUnsynced.Print("road, its syncs made no-ops:", megabytes);
    const auto ratio = [](const char* label, const Timings& peer, const Timings& ours) {
        if (!peer.seconds.empty() && !ours.seconds.empty())
            std::printf("%s: %.2f\n", label, peer.Median() / ours.Median());
    };
    ratio("server / raw write", copy, server);
    ratio("whole road / raw write", copy, road);
    ratio("whole road / gphoto2 keeping the promise", gphotoPromise, road);
    ratio("whole road / gphoto2 synced at its end (a weaker promise)", gphotoSynced, road);
    ratio("whole road / gphoto2 unsynced", gphoto, road);
    ratio("road without its syncs / gphoto2 unsynced (the disk left out)", gphoto, roadUnsynced);
    if (serverPeakKiB >= 0)
        std::printf("  server peak memory (VmHWM), discarding: %.1f MiB\n", MiB(serverPeakKiB));
    if (roadPeakKiB >= 0)
        std::printf("  server peak memory (VmHWM), whole road: %.1f MiB\n", MiB(roadPeakKiB));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--raw-write") == 0)
        return RawWrite(argv[2], argv[3], std::strcmp(argv[4], "stamped") == 0);
    // The 1 GiB picture shows the server's peak memory for the largest pictures cameras make.
    std::vector<std::pair<int, size_t>> profiles = {
        {10, size_t(50) << 20}, {200, size_t(3) << 20}, {2000, size_t(200) << 10}, {1, size_t(1) << 30}};
    if (argc == 2 || argc > 5 ||
        (argc == 5 && std::strcmp(argv[4], "pictures") != 0 && std::strcmp(argv[4], "movies") != 0)) {
        std::fprintf(stderr,
                     "usage: receive_bench [N objects] [S each: MiB, or KiB with k] [work folder] "
                     "[pictures|movies]\n");
        return 2;
    }
    const Kind& kind = argc == 5 && std::strcmp(argv[4], "movies") == 0 ? kMovies : kPictures;
    if (argc > 2) {
        const auto count = Number(argv[1], 1, kMaxCount);
        const std::string sizeText = argv[2];
        const bool kibibytes = !sizeText.empty() && (sizeText.back() == 'k' || sizeText.back() == 'K');
        const auto units = Number(sizeText.substr(0, sizeText.size() - (kibibytes ? 1 : 0)).c_str(), 1,
                                  kibibytes ? kMaxMiB << 10 : kMaxMiB);
        if (!count || !units) {
            std::fprintf(stderr, "receive_bench: N must be 1 to %ld objects, S 1 to %ld MiB\n", kMaxCount,
                         kMaxMiB);
            return 2;
        }
        profiles = {{int(*count), size_t(*units) << (kibibytes ? 10 : 20)}};
    }
    const orvel::test::TempFolder place("receive-bench",
                                        argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path());
    bool ok = true;
    for (const auto& [count, size] : profiles) ok = RunProfile(place / "profile", count, size, kind) && ok;
    std::printf("\n(the machine may be shared: figures vary with the load of other processes)\n");
    return ok ? 0 : 1;
}
