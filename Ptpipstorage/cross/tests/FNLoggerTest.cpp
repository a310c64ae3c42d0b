#include "FNLogger.h"
#include "PTPBuffer.h"

#include "FileText.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <orvel/file_lock.h>
#include <orvel/unique_fd.h>

#include <fcntl.h>

#include <fstream>
#include <string>

namespace storage {

using orvel::test::fileText;

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void Log(FNLogger& logger, int32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    logger.Log(level, __LINE__, __FILE__, format, args);
    va_end(args);
}

// Lines of 10 bytes: "line NNN\r\n".
std::string Lines(int count) {
    std::string text;
    char line[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "line %03d\r\n", i % 1000);
        text += line;
    }
    return text;
}

TEST(FNLogger, TrimsToTheLastWholeLinesAtOpen) {
    struct Case {
        const char* name;
        std::string text;
        int32_t trim;
        std::string expected;
    };
    const std::string lines = Lines(60);  // 600 bytes
    const Case cases[] = {
        {"longer file keeps the last whole lines", lines, 495, lines.substr(110)},
        {"file of exactly the trim size stays", lines, 600, lines},
        {"shorter file stays", lines, 1000, lines},
        {"no line break in the kept part", std::string(600, 'x'), 500, ""},
        {"kept part starting at a carriage return", lines, 502, lines.substr(100)},
        {"never trimmed with a negative size", lines, -1, lines},
    };
    for (const Case& c : cases) {
        orvel::test::TempFolder dir("ptpipstorage");
        auto path = dir.path() / "PtpipStorage.log";
        WriteFile(path, c.text);
        FNLogger logger;
        ASSERT_TRUE(logger.Setup(5, path.c_str(), c.trim));
        logger.Close();
        EXPECT_EQ(c.expected, fileText(path)) << c.name;
    }
}

// Another server sharing the file holds the shared lock while it writes a line; a trim then would
// cut the file under it and lose the line, so the trim waits for the next open.
TEST(FNLogger, TrimsOnlyWhileNoServerIsWritingALine) {
    const std::string lines = Lines(60);
    for (const bool writing : {false, true}) {
        orvel::test::TempFolder dir("ptpipstorage");
        auto path = dir.path() / "PtpipStorage.log";
        WriteFile(path, lines);
        orvel::UniqueFd appender(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        ASSERT_TRUE(appender.valid());
        if (writing) {
            ASSERT_EQ(orvel::FileLock::Taken, orvel::lockFileShared(appender.get(), false));
        }
        FNLogger logger;
        ASSERT_TRUE(logger.Setup(5, path.c_str(), 495));
        logger.Close();
        EXPECT_EQ(writing ? lines : lines.substr(110), fileText(path)) << writing;
    }
}

TEST(FNLogger, WritesOnlyToAnExistingFileAndFiltersByLevel) {
    orvel::test::TempFolder dir("ptpipstorage");
    auto missing = dir.path() / "missing.log";
    FNLogger off;
    EXPECT_TRUE(off.Setup(5, missing.c_str(), -1));
    Log(off, FNLogger::Error, "nothing");
    EXPECT_FALSE(std::filesystem::exists(missing));

    auto path = dir.path() / "PtpipStorage.log";
    WriteFile(path, "");
    FNLogger logger;
    ASSERT_TRUE(logger.Setup(3, path.c_str(), 500000));
    EXPECT_FALSE(logger.Setup(5, "other.log", 1));
    Log(logger, FNLogger::Config, "config %d", 4);
    Log(logger, FNLogger::Error, "two\nlines %d", 1);
    Log(logger, FNLogger::Info, "%s", std::string(0xCA00, 'x').c_str());  // too long: dropped
    logger.Close();

    std::string text = fileText(path);
    ASSERT_EQ(19u + 1 + 5 + 1 + 11 + 2, text.size()) << text;
    EXPECT_EQ("\tError\ttwo|lines 1\r\n", text.substr(19));
}

// A log path longer than the logger keeps (the folder comes from the command line's root) is
// refused whole: cut short it could name another file, which the trim would then cut down.
TEST(FNLogger, APathTooLongToKeepIsNotCutShort) {
    orvel::test::TempFolder dir("ptpipstorage");
    const std::string folder = (dir.path() / std::string(200, 'a')).string();
    std::filesystem::create_directories(folder);
    const std::string other = folder + "/" + std::string(259 - folder.size() - 1, 'b');
    ASSERT_EQ(259u, other.size());
    const std::string lines = Lines(60);
    WriteFile(other, lines);
    const std::string path = other + ".log";
    WriteFile(path, "");
    FNLogger logger;
    EXPECT_TRUE(logger.Setup(5, path.c_str(), 100));
    Log(logger, FNLogger::Error, "a line");
    logger.Close();
    EXPECT_EQ(lines, fileText(other));
    EXPECT_EQ("", fileText(path));
    EXPECT_STREQ("", logger.Path());
}

TEST(FNLogger, ControlCharactersAreEscapedNotWritten) {
    orvel::test::TempFolder dir("ptpipstorage");
    auto path = dir.path() / "PtpipStorage.log";
    WriteFile(path, "");
    FNLogger logger;
    ASSERT_TRUE(logger.Setup(5, path.c_str(), -1));
    // A camera's text with a line break, a tab, an escape sequence, a C1
    // control (U+009B), a plain non-ASCII letter (U+00E9), a byte that is no
    // UTF-8 and a backslash that would pass for an escape.
    Log(logger, FNLogger::Info, "objPath = %s", "a\r\nb\tc\x01\x1B[31m\xC2\x9B\xC3\xA9\x7F\xE9\\x01");
    logger.Close();
    std::string text = fileText(path);
    EXPECT_EQ("\tInfo\tobjPath = a||b\\x09c\\x01\\x1b[31m\\u009b\xC3\xA9\\x7f\\xe9\\\\x01\r\n",
              text.substr(19));
}

TEST(FNAssert, StopsTheProgramInEveryBuild) {
    PTPBuffer buffer;
    EXPECT_DEATH(buffer.Alloc(0, nullptr), "Assertion failed: nSize > 0");
    EXPECT_DEATH(buffer.Append(0, nullptr), "Assertion failed: nSize > 0");
}

}  // namespace

}  // namespace storage
