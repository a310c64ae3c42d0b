#include "FNLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <orvel/file_lock.h>
#include <orvel/log.h>
#include <orvel/paths.h>
#include <orvel/unique_fd.h>

namespace storage {

namespace {

constexpr size_t kMessageBufferSize = 0xCA00;

const char* LevelName(int32_t level) {
    switch (level) {
        case FNLogger::Error:
            return "Error";
        case FNLogger::Warning:
            return "Warning";
        case FNLogger::Info:
            return "Info";
        case FNLogger::Config:
            return "Config";
        default:
            return "Debug";
    }
}

// Line breaks become '|', as the log file's readers know them; the rest of the
// text is escaped as every log line is (the tab that separates the fields
// too), so that text from a camera can neither forge lines nor drive a terminal.
std::string LogFileText(std::string message) {
    std::replace_if(
        message.begin(), message.end(), [](char c) { return c == '\n' || c == '\r'; }, '|');
    return orvel::escapedForLog(message);
}

void CloseAtExit() { FNLogger::Instance().Close(); }

}  // namespace

FNLogger& FNLogger::Instance() {
    static FNLogger* logger = [] {
        auto* created = new FNLogger;
        std::atexit(CloseAtExit);
        return created;
    }();
    return *logger;
}

bool FNLogger::Setup(int32_t level, const char* fileName, int32_t trimSize) {
    if (m_initialized) return false;
    m_level = level;
    m_trimSize = trimSize;
    if (fileName && *fileName) OpenFile(fileName);
    m_initialized = true;
    return true;
}

bool FNLogger::OpenFile(const char* fileName) {
    Close();
    m_path[0] = '\0';
    const std::string path = std::strchr(fileName, '/') || std::strchr(fileName, '\\')
                                 ? std::string(fileName)
                                 : (orvel::paths::systemLogsFolder() / fileName).string();
    // Cut short, the path could name another file, which the trim would cut down: no log then.
    if (path.size() >= sizeof m_path) return false;
    std::memcpy(m_path, path.c_str(), path.size() + 1);
    TrimFile();
    // Never created here: the file's existence switches logging on. Appending
    // keeps the lines of several servers that share the file whole.
    int fd = ::open(m_path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    m_file = ::fdopen(fd, "ab");
    if (!m_file) {
        ::close(fd);
        return false;
    }
    return true;
}

// Every server sharing the file holds the shared lock while it writes a line; the trim takes the
// exclusive one, so that no line goes in between reading the tail and writing it back. While a
// line is being written the trim is left for the next open.
void FNLogger::TrimFile() {
    if (m_trimSize < 0) return;
    const orvel::UniqueFd fd(::open(m_path, O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid() || orvel::lockFile(fd.get(), false) != orvel::FileLock::Taken) return;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || info.st_size <= off_t(m_trimSize)) return;
    std::vector<char> tail(static_cast<size_t>(m_trimSize));
    if (::pread(fd.get(), tail.data(), tail.size(), info.st_size - off_t(tail.size())) !=
        ssize_t(tail.size()))
        return;

    size_t start = tail.size();
    if (!tail.empty() && tail[0] == '\r') {
        start = 2;
    } else {
        for (size_t i = 1; i < tail.size(); ++i) {
            if (tail[i] == '\n') {
                start = i + 1;
                break;
            }
            if (tail[i] == '\r') {
                start = i + 2;
                break;
            }
        }
    }
    if (::ftruncate(fd.get(), 0) != 0 || start >= tail.size()) return;
    // A short write leaves a shorter log, nothing worse.
    [[maybe_unused]] const ssize_t written = ::pwrite(fd.get(), tail.data() + start, tail.size() - start, 0);
}

void FNLogger::Log(int32_t level, int /*line*/, const char* /*file*/, const char* format, va_list args) {
    // Without a log file a line goes nowhere: not even formatted.
    if (m_level == 0 || m_level < level || !m_file) return;
    try {
        std::unique_ptr<char[]> message(new char[kMessageBufferSize]);
        int n = std::vsnprintf(message.get(), kMessageBufferSize, format, args);
        if (n < 0 || size_t(n) >= kMessageBufferSize) return;  // too long: dropped
        WriteLine(LevelName(level), LogFileText(message.get()).c_str());
    } catch (...) {
        WriteLine("Error", "Logger::log - exception cought");
    }
}

void FNLogger::WriteLine(const char* levelName, const char* message) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    if (!m_file) return;
    // Shared: servers append side by side, only a trim has to wait (see TrimFile).
    const bool locked = orvel::lockFileShared(::fileno(m_file), true) == orvel::FileLock::Taken;
    std::fprintf(m_file, "%s\t%s\t%s\r\n", stamp, levelName, message);
    std::fflush(m_file);
    if (locked) orvel::unlockFile(::fileno(m_file));
}

void FNLogger::Close() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

#define FN_LOGGER_ENTRY(name, level)                                           \
    void FNLogger::name(int line, const char* file, const char* format, ...) { \
        va_list args;                                                          \
        va_start(args, format);                                                \
        Instance().Log(level, line, file, format, args);                       \
        va_end(args);                                                          \
    }

FN_LOGGER_ENTRY(LogError, Error)
FN_LOGGER_ENTRY(LogInfo, Info)
FN_LOGGER_ENTRY(LogConfig, Config)
FN_LOGGER_ENTRY(LogDebug, Debug)

}  // namespace storage
