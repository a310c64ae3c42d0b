// What a file holds, as a test reads it back to judge it: empty when there is no such file, and
// what could be read when reading fails midway (a process's /proc file when the process ends).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "orvel/unique_fd.h"

namespace orvel::test {

inline std::string fileText(const std::filesystem::path& file) {
    std::string text;
    const UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return text;
    char chunk[65536];
    for (ssize_t got; (got = ::read(in.get(), chunk, sizeof chunk)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace orvel::test
