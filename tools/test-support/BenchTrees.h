// Trees of many small files for the benches that walk, copy or remove them, and the clock they share.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace orvel::test {

// `folders` folders below `root`, each with `filesPerFolder` files of one byte; the bench ends
// on the first that cannot be made.
inline void makeTree(const std::filesystem::path& root, int folders, int filesPerFolder) {
    for (int folder = 0; folder < folders; ++folder) {
        const std::filesystem::path dir = root / ("folder" + std::to_string(folder));
        std::filesystem::create_directories(dir);
        for (int file = 0; file < filesPerFolder; ++file) {
            const std::string path = (dir / ("file" + std::to_string(file))).string();
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, "x", 1) != 1) {
                std::perror(path.c_str());
                std::exit(1);
            }
            ::close(fd);
        }
    }
}

// The seconds `work` took; the bench ends when it fails.
inline double secondsOf(const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace orvel::test
