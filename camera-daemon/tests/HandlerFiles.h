// A handler registration folder for tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace nimbrel {

// Gives a test an empty folder of its own under the temporary directory, named with the process
// ID, and removes it with its contents at the end.
class HandlerFolder {
public:
    explicit HandlerFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~HandlerFolder() { std::filesystem::remove_all(path); }

    void Write(const std::string& file, const std::string& text, mode_t mode = 0644) {
        std::ofstream(path / file, std::ios::binary) << text;
        // Set after writing, since chmod, unlike file creation, is not narrowed by the umask.
        chmod((path / file).c_str(), mode);
    }

    std::filesystem::path path;
};

}  // namespace nimbrel
