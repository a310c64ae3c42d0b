// What the end-to-end tests of OvPtpipStorage share: a private root for the
// program's fixed places, starting the staged program, and bounded waits.
#pragma once

#include "orvel/processes.h"

#include <gtest/gtest.h>

#include "FileText.h"
#include "TempFolder.h"
#include "WaitFor.h"

#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace storage_test {

using orvel::test::fileText;

namespace fs = std::filesystem;

inline std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// The storage server's tests wait up to a minute (the shared waitFor with their deadline).
inline bool WaitUntil(const std::function<bool()>& condition) {
    return waitFor(condition, std::chrono::minutes(1));
}

// The exit status, or -1 when the process did not end within a minute.
inline int WaitForExit(pid_t pid) {
    int result = -1;
    waitFor(
        [&] {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) != pid) return false;
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            return true;
        },
        std::chrono::minutes(1));
    return result;
}

// A test with its own root, where the program keeps its log (switched on),
// its lock and sockets, and the objects it receives.
class StorageServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_root / "var/log/orvel");
        std::ofstream create(LogPath());
    }
    void TearDown() override {
        for (pid_t pid : m_started) {
            if (::kill(pid, 0) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        if (HasFailure()) {
            std::cerr << "kept " << m_root << "\n";
            m_folder.keep();
        }
    }

    fs::path LogPath() const { return m_root / "var/log/orvel/PtpipStorage.log"; }
    fs::path ReceivingFolder() const { return m_root / "var/lib/orvel/PtpipStorage"; }
    std::string Log() const { return fileText(LogPath()); }

    // The staged program with this root, `plugin` after -plugin and the camera's environment.
    pid_t StartProgram(const std::string& plugin, std::vector<std::string> environment,
                       const std::vector<std::string>& extra = {}) {
        orvel::SpawnRequest request;
        request.program = STORAGE_PROGRAM;
        request.arguments = {"-root", m_rootArgument.empty() ? m_root.string() : m_rootArgument};
        request.workingFolder = m_workingFolder;
        if (!plugin.empty()) request.arguments.insert(request.arguments.begin(), {"-plugin", plugin});
        request.arguments.insert(request.arguments.end(), extra.begin(), extra.end());
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
            if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
        request.environment = environment;
        request.endsWithStarter = true;  // gone with a killed test, not left serving
        pid_t pid = orvel::spawnProcess(request);
        m_started.push_back(pid);
        return pid;
    }

    // Every file left: objects being received, their records, NotStored.
    std::vector<fs::path> LeftInReceivingFolder() const { return FilesInReceivingFolder(""); }
    // The temporary files of objects (not their records).
    std::vector<fs::path> TemporaryFiles() const { return FilesInReceivingFolder(".tmp"); }
    // The records of objects, by their record names: record files, and
    // temporary files that bear their record as an attribute.
    std::vector<fs::path> Records() const {
        std::vector<fs::path> records = FilesInReceivingFolder(".rec");
        for (const fs::path& file : TemporaryFiles()) {
            const fs::path record = fs::path(file).replace_extension(".rec");
            if (!fs::exists(record) && ::getxattr(file.c_str(), "user.orvel.record", nullptr, 0) > 0)
                records.push_back(record);
        }
        return records;
    }

    std::vector<fs::path> FilesInReceivingFolder(const std::string& extension) const {
        std::vector<fs::path> files;
        // The program may add and remove files meanwhile.
        std::error_code changing;
        for (auto entry = fs::recursive_directory_iterator(ReceivingFolder(), changing);
             entry != fs::recursive_directory_iterator(); entry.increment(changing)) {
            if (entry->is_regular_file(changing) &&
                (extension.empty() || entry->path().extension() == extension))
                files.push_back(entry->path());
        }
        return files;
    }

    orvel::test::TempFolder m_folder{"ovptpipstorage"};
    const fs::path m_root = m_folder.path();
    // What follows -root (empty: m_root) and the program's working folder (empty: the test's).
    std::string m_rootArgument;
    fs::path m_workingFolder;
    std::vector<pid_t> m_started;
};

inline std::string RecordingPlugin() { return std::string(STORAGE_TEST_BUNDLES) + "/RecordingPlugin.bundle"; }

// The recording plug-in's folder: its mode, its log and the copies it stored.
class PluginFolder {
public:
    explicit PluginFolder(fs::path folder) : m_folder(std::move(folder)) { fs::create_directories(m_folder); }
    void Mode(const std::string& mode) const { std::ofstream(m_folder / "plugin.conf") << mode; }
    const fs::path& Path() const { return m_folder; }
    std::vector<std::string> Log() const { return Lines(m_folder / "plugin.log"); }
    std::string Received(const std::string& name) const { return fileText(m_folder / "received" / name); }
    void ClearLog() const { fs::remove(m_folder / "plugin.log"); }

private:
    fs::path m_folder;
};

}  // namespace storage_test
