// The storage server's diagnostic log: lines of local time, level name and
// message, appended to a file only when that file already exists.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace storage {

class FNLogger {
public:
    enum Level : int32_t { Error = 1, Warning = 2, Info = 3, Config = 4, Debug = 5 };

    // The process-wide logger.
    static FNLogger& Instance();

    // Once per process, before other threads start; later calls return false.
    // A name without '/' lies in the system logs folder.
    bool Setup(int32_t level, const char* fileName, int32_t trimSize);
    void SetLevel(int32_t level) { m_level = level; }
    void Log(int32_t level, int line, const char* file, const char* format, va_list args);
    void WriteLine(const char* levelName, const char* message);
    void Close();

    const char* Path() const { return m_path; }

    static void LogError(int line, const char* file, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static void LogInfo(int line, const char* file, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static void LogConfig(int line, const char* file, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static void LogDebug(int line, const char* file, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

private:
    bool OpenFile(const char* fileName);
    void TrimFile();

    bool m_initialized = false;
    int32_t m_level = 0;
    FILE* m_file = nullptr;
    char m_path[260] = {};
    int32_t m_trimSize = -1;
};

}  // namespace storage

// Log statements; an exception while their arguments are evaluated is logged
// as an error line instead.
#define FN_LOG_AT(entry, ...)                                                            \
    do {                                                                                 \
        try {                                                                            \
            ::storage::FNLogger::entry(__LINE__, __FILE__, __VA_ARGS__);                 \
        } catch (...) {                                                                  \
            ::storage::FNLogger::LogError(__LINE__, __FILE__, "%s",                      \
                                          "Logger : Exception during param evaluation"); \
        }                                                                                \
    } while (0)
#define FN_LOG_ERROR(...) FN_LOG_AT(LogError, __VA_ARGS__)
#define FN_LOG_INFO(...) FN_LOG_AT(LogInfo, __VA_ARGS__)
