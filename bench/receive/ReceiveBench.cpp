// receive_bench [N objects] [S MiB each] [work folder]
//
// Receives N pictures of S MiB from the camera simulator through
// OvPtpipStorage, once with a plug-in that accepts and discards them and once
// with OvtTarrow3 (stamp and store), and, for comparison, copies the same bytes
// over a plain loopback TCP connection into the same folder with the same
// policy: chunks of 1 MiB, each written at its offset and flushed to disk before
// the next. Prints the throughputs, the ratio of the discarding run to the copy
// and the server's peak memory. Each picture is a real JPEG (so the stamp has
// work to do) padded with random bytes to its size.
#include "orvel/processes.h"
#include "SimProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kChunk = 1 << 20;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A "Name:   1234 kB" line of /proc/<pid>/status in KiB, or -1.
long StatusKiB(pid_t pid, const std::string& name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    return -1;
}

std::vector<fs::path> MakePictures(const fs::path& folder, int count, size_t size)
{
    fs::create_directories(folder);
    std::ifstream sample(SAMPLE_JPEG, std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    std::mt19937_64 generator(42);
    std::vector<uint64_t> bytes(size / 8 + 1);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        for (uint64_t& word : bytes) word = generator();
        std::memcpy(bytes.data(), jpeg.data(), std::min(jpeg.size(), size));
        char name[32];
        std::snprintf(name, sizeof name, "DSC_%04d.JPG", i + 1);
        files.push_back(folder / name);
        std::ofstream(files.back(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
    }
    return files;
}

struct ServerRun {
    double seconds = 0;
    long startKiB = -1;
    long peakKiB = -1;
    int status = -1;
};

ServerRun ReceiveThroughStorageServer(const fs::path& work, const fs::path& pictures, const std::string& plugin)
{
    ServerRun run;
    const std::string guid = "{4F52564C-4341-4D00-8000-0000BE0C" + std::to_string(1000 + ::getpid() % 9000) + "}";
    SimProcess camera({"--objects", pictures.string(), "--guid", guid});
    if (camera.port() == 0) return run;

    orvel::SpawnRequest request;
    request.program = STORAGE_PROGRAM;
    request.arguments = {"-plugin", plugin, "-root", (work / "root").string()};
    request.environment = {"peDevicePath=" + camera.devicePath(guid), "peDeviceID=BENCH",
                           "peFriendlyName=Bench"};
    Clock::time_point start = Clock::now();
    pid_t server = orvel::spawnProcess(request);
    const std::string exeLink = "/proc/" + std::to_string(server) + "/exe";
    for (;;) {
        std::error_code error;
        bool started = fs::equivalent(fs::read_symlink(exeLink, error), STORAGE_PROGRAM, error);
        long hwm = started ? StatusKiB(server, "VmHWM") : -1;  // not before the program itself runs
        if (hwm > 0) {
            if (run.startKiB < 0) run.startKiB = hwm;
            run.peakKiB = std::max(run.peakKiB, hwm);
        }
        int status = 0;
        if (::waitpid(server, &status, WNOHANG) == server) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.seconds = Seconds(Clock::now() - start);
    return run;
}

bool ReadFull(int fd, char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The same bytes over loopback TCP into files in `folder`, 1 MiB at a time,
// each chunk written at its offset and flushed before the next.
double CopyOverLoopback(const fs::path& folder, const std::vector<fs::path>& pictures, size_t size)
{
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    std::thread sender([&] {
        int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::vector<char> chunk(kChunk);
        for (const fs::path& picture : pictures) {
            std::ifstream in(picture, std::ios::binary);
            while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
                size_t n = size_t(in.gcount());
                for (size_t sent = 0; sent < n;) {
                    ssize_t k = ::send(connection, chunk.data() + sent, n - sent, MSG_NOSIGNAL);
                    if (k <= 0) break;
                    sent += size_t(k);
                }
            }
        }
        ::close(connection);
    });

    Clock::time_point start = Clock::now();
    int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::vector<char> chunk(kChunk);
    fs::create_directories(folder);
    for (size_t i = 0; i < pictures.size(); ++i) {
        fs::path target = folder / ("copy-" + std::to_string(i) + ".tmp");
        int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (size_t offset = 0; offset < size;) {
            size_t n = std::min(kChunk, size - offset);
            if (!ReadFull(connection, chunk.data(), n)) break;
            if (::pwrite(fd, chunk.data(), n, off_t(offset)) != ssize_t(n) || ::fdatasync(fd) != 0) break;
            offset += n;
        }
        ::close(fd);
        ::unlink(target.c_str());
    }
    double seconds = Seconds(Clock::now() - start);
    ::close(connection);
    sender.join();
    ::close(listener);
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const size_t size = size_t(argc > 2 ? std::max(1, std::atoi(argv[2])) : 25) << 20;
    fs::path work = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path();
    work /= "receive-bench-" + std::to_string(::getpid());

    std::vector<fs::path> pictures = MakePictures(work / "pictures", count, size);
    const double megabytes = double(count) * double(size) / 1e6;

    ServerRun server = ReceiveThroughStorageServer(work, work / "pictures", DISCARD_PLUGIN);
    const double copySeconds = CopyOverLoopback(work / "root/var/lib/orvel/PtpipStorage", pictures, size);
    ServerRun stored = ReceiveThroughStorageServer(work / "stored", work / "pictures", TRANSFER_PLUGIN);
    long storedCount = 0;
    for (const auto& entry : fs::recursive_directory_iterator(work / "stored/root", fs::directory_options::skip_permission_denied))
        if (entry.is_regular_file() && entry.path().extension() == ".JPG") ++storedCount;
    fs::remove_all(work);

    std::printf("objects: %d x %zu MiB (%.1f MB)\n", count, size >> 20, megabytes);
    std::printf("OvPtpipStorage: %.1f MB/s (%.2f s, exit %d)\n", megabytes / server.seconds, server.seconds,
                server.status);
    std::printf("loopback TCP copy: %.1f MB/s (%.2f s)\n", megabytes / copySeconds, copySeconds);
    std::printf("ratio: %.2f\n", copySeconds / server.seconds);
    std::printf("OvPtpipStorage + OvtTarrow3 (stamp and store): %.1f MB/s (%.2f s, exit %d, %ld of %d stored)\n",
                megabytes / stored.seconds, stored.seconds, stored.status, storedCount, count);
    std::printf("server memory: VmHWM %.1f MiB at start, %.1f MiB peak (+%.1f MiB)\n", server.startKiB / 1024.0,
                server.peakKiB / 1024.0, (server.peakKiB - server.startKiB) / 1024.0);
    return server.status == 0 && stored.status == 0 && storedCount == count ? 0 : 1;
}
