// A temporary folder for one test, removed afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "camsim-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

    // Writes `size` bytes of a pattern that differs per file and per offset.
    std::filesystem::path file(const std::string& relative, size_t size) const {
        const auto p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        for (size_t i = 0; i < size; ++i) out.put(char((i * 31 + relative.size() * 7 + i / 251) & 0xFF));
        return p;
    }

private:
    std::filesystem::path path_;
};
