#pragma once

#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/COvvStringData.h>

#include "SystemEncoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace ovvtest {

// Runs a scope under another system encoding.
class ScopedSystemEncoding {
public:
    explicit ScopedSystemEncoding(const char* iconvName) : m_previous(ovv::SystemEncoding()) {
        ovv::SetSystemEncodingForTesting(iconvName);
    }
    ~ScopedSystemEncoding() { ovv::SetSystemEncodingForTesting(m_previous); }

private:
    const char* m_previous;
};

inline COvvStringData Utf8(const std::string& text) {
    COvvStringData string;
    string.InitWithUtf8(text.c_str());
    return string;
}

inline std::string Text(const COvvStringData& string) { return string.GetPtrUtf8(); }

inline COvvFilePath PathOf(const std::string& text) {
    COvvFilePath path;
    const COvvStringData string = Utf8(text);
    path.Initialize(&string);
    return path;
}

// A fresh folder, removed with everything in it at the end of the test. It lies in the
// build tree, whose file system keeps user extended attributes (tmpfs did not before Linux 6.6).
class TempFolder {
public:
    TempFolder() {
        const std::filesystem::path base = std::filesystem::path(ORVEL_STAGE_DIR).parent_path() / "rtl-test-tmp";
        std::filesystem::create_directories(base);
        std::string pattern = (base / "ovvtest.XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        m_path = std::filesystem::canonical(pattern);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    std::string MakeFile(const std::string& name, const std::string& content = "") const {
        const std::string path = *this / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string MakeFolder(const std::string& name) const {
        const std::string path = *this / name;
        std::filesystem::create_directories(path);
        return path;
    }

private:
    std::filesystem::path m_path;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace ovvtest
