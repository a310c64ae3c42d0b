#include "DaemonLog.h"

#include <gtest/gtest.h>

#include <orvel/log.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nimbrel {

// The daemon's debug lines go out (to the journal in the daemon) at debug level.
TEST(DaemonLog, DebugLinesAreWrittenAtDebugLevel) {
    std::vector<std::pair<orvel::LogLevel, std::string>> lines;
    const orvel::LogSink earlier = orvel::setLogSink(
        [&](orvel::LogLevel level, std::string_view text) { lines.emplace_back(level, text); });
    DebugLog("camera %s started (%d)", "Cam&1", 3);
    orvel::setLogSink(earlier);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, orvel::LogLevel::Debug);
    EXPECT_EQ(lines[0].second, "camera Cam&1 started (3)");
}

TEST(DaemonLog, TheSecondEntryWritesTheSameForm) {
    std::vector<std::pair<orvel::LogLevel, std::string>> lines;
    const orvel::LogSink earlier = orvel::setLogSink(
        [&](orvel::LogLevel level, std::string_view text) { lines.emplace_back(level, text); });
    TraceLog("list %s (%u entries)", "loaded", 2u);
    orvel::setLogSink(earlier);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, orvel::LogLevel::Debug);
    EXPECT_EQ(lines[0].second, "list loaded (2 entries)");
}

// Errors, warnings and the daemon's course reach the journal at their own levels, so that they
// show without debug lines.
TEST(DaemonLog, EachEntryWritesAtItsLevel) {
    using Entry = void (*)(const char*, ...);
    const std::pair<Entry, orvel::LogLevel> cases[] = {{InfoLog, orvel::LogLevel::Info},
                                                       {WarningLog, orvel::LogLevel::Warning},
                                                       {ErrorLog, orvel::LogLevel::Error}};
    for (const auto& [entry, level] : cases) {
        std::vector<std::pair<orvel::LogLevel, std::string>> lines;
        const orvel::LogSink earlier = orvel::setLogSink(
            [&](orvel::LogLevel written, std::string_view text) { lines.emplace_back(written, text); });
        entry("Nimbrel: %s %d\n", "line", 7);
        orvel::setLogSink(earlier);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].first, level);
        EXPECT_EQ(lines[0].second, "Nimbrel: line 7");
    }
}

// The journal keeps a line's text as given: a line break at its end would show as a blank line.
TEST(DaemonLog, LinesLoseTheirTrailingLineBreaks) {
    std::vector<std::string> lines;
    const orvel::LogSink earlier =
        orvel::setLogSink([&](orvel::LogLevel, std::string_view text) { lines.emplace_back(text); });
    DebugLog("Nimbrel: finished.\n");
    TraceLog("two\r\n\n");
    DebugLog("\n");
    orvel::setLogSink(earlier);
    EXPECT_EQ(lines, (std::vector<std::string>{"Nimbrel: finished.", "two", ""}));
}

// Camera names come as wide text and are often not ASCII ("Kamera Jürgen"); the daemon runs in the
// C locale, where such a name made the whole line fail and an empty one go out. A name that is no
// text at all (a lone surrogate) still leaves the line's own words.
TEST(DaemonLog, WideNamesAreWrittenAsUtf8) {
    std::vector<std::string> lines;
    const orvel::LogSink earlier =
        orvel::setLogSink([&](orvel::LogLevel, std::string_view text) { lines.emplace_back(text); });
    InfoLog("Nimbrel: plugged: %ls, vid = %08x", L"Kamera J\u00FCrgen \u30CB\u30B3\u30F3", 0x4B0u);
    const wchar_t broken[] = {L'C', static_cast<wchar_t>(0xD800), 0};
    WarningLog("Nimbrel: list full, dropping unpaired %ls\n", broken);
    orvel::setLogSink(earlier);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Nimbrel: plugged: Kamera J\u00FCrgen \u30CB\u30B3\u30F3, vid = 000004b0",
                         "Nimbrel: list full, dropping unpaired %ls"}));
}

// Each camera's thread logs on its own; the UTF-8 form of their lines is the same on all of them
// at once.
TEST(DaemonLog, CamerasLogWideNamesFromTheirOwnThreadsAtOnce) {
    std::mutex mutex;
    std::vector<std::string> lines;
    const orvel::LogSink earlier = orvel::setLogSink([&](orvel::LogLevel, std::string_view text) {
        const std::lock_guard<std::mutex> guard(mutex);
        lines.emplace_back(text);
    });
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> cameras;
    for (int t = 0; t < kThreads; ++t)
        cameras.emplace_back([] {
            for (int i = 0; i < kLines; ++i) InfoLog("Nimbrel: plugged: %ls", L"Kamera J\u00FCrgen");
        });
    for (std::thread& camera : cameras) camera.join();
    orvel::setLogSink(earlier);
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    for (const std::string& line : lines) EXPECT_EQ(line, "Nimbrel: plugged: Kamera J\u00FCrgen");
}

}  // namespace nimbrel
