// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvel::test {

class TempFolder {
public:
    // The folder's name starts with `prefix`, so that a leftover tells whose it was; it lies
    // below `below` (the system's temporary folder unless a test needs another file system).
    explicit TempFolder(std::string_view prefix = "orvel-test",
                        const std::filesystem::path& below = std::filesystem::temp_directory_path()) {
        std::filesystem::create_directories(below);
        std::string pattern = (below / prefix).string() + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
        path_ = std::filesystem::canonical(pattern);
    }
    ~TempFolder() {
        if (kept_) return;
        // A test may have taken the owner's rights away to provoke a failure.
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Leaves the folder in place, as a failed test's evidence.
    void keep() { kept_ = true; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes `content` to a file below the folder, making the folders on the way.
    std::filesystem::path file(const std::filesystem::path& name, std::string_view content = {}) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(content.data(), std::streamsize(content.size()));
        return file;
    }
    std::filesystem::path folder(const std::filesystem::path& name) const {
        const std::filesystem::path folder = path_ / name;
        std::filesystem::create_directories(folder);
        return folder;
    }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

}  // namespace orvel::test
