// Preloaded into gphoto2 for the benchmark's peer that keeps the road's
// promise: gphoto2 writes each file under a temporary name and renames it;
// here each rename is followed by a sync of the file's data and of its folder,
// so that the file is durable before the next one is asked for, as a picture
// is on the road before the camera is told.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void SyncPlaced(const char* path) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0 || fdatasync(file) != 0) std::abort();  // a figure without its syncs would lie
    close(file);
    const std::string name(path);
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0 || fsync(parent) != 0) std::abort();
    close(parent);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    using Call = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "rename"));
    const int result = real(from, to);
    if (result == 0) SyncPlaced(to);
    return result;
}
