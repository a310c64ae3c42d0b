// FNChunkWriter on its own: chunks land in order at their offsets, and a chunk
// that cannot be written fails the file instead of being lost silently.
#include "ChunkWriter.h"
#include "SyncWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FileText.h"
#include "TempFolder.h"

namespace storage {

namespace {

namespace fs = std::filesystem;

std::unique_ptr<PTPBuffer> Chunk(const std::string& bytes) {
    auto chunk = std::make_unique<PTPBuffer>();
    chunk->Alloc(bytes.size(), bytes.data());
    return chunk;
}

class ChunkWriterTest : public ::testing::Test {
protected:
    orvel::test::TempFolder m_temporary{"chunkwriter"};
    fs::path m_folder = m_temporary.path();
};

TEST_F(ChunkWriterTest, WritesEveryChunkAtItsOffsetAndGivesBackABuffer) {
    fs::path file = m_folder / "object.tmp";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    FNChunkWriter writer;
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        std::string bytes(1000 + i, char('a' + i));
        auto chunk = Chunk(bytes);
        ASSERT_TRUE(writer.Write(fd, chunk, expected.size()));
        ASSERT_NE(nullptr, chunk);  // a buffer for the next chunk
        expected += bytes;
    }
    EXPECT_TRUE(writer.Finish());
    ::close(fd);
    EXPECT_TRUE(expected == orvel::test::fileText(file));
}

// The last chunk of an object is written on the caller's thread, but only once
// the chunk before it is written: a large chunk still on its way must not land
// over it.
TEST_F(ChunkWriterTest, TheLastChunkLandsAfterTheChunksBeforeIt) {
    fs::path file = m_folder / "object.tmp";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    FNChunkWriter writer;
    constexpr size_t kLarge = 16 << 20;
    auto chunk = Chunk(std::string(kLarge, 'a'));
    ASSERT_TRUE(writer.Write(fd, chunk, 0, false));
    const auto last = Chunk(std::string(1000, 'b'));
    ASSERT_TRUE(writer.WriteLast(fd, *last, kLarge - 500, false));
    EXPECT_TRUE(writer.Finish());
    ::close(fd);
    const std::string text = orvel::test::fileText(file);
    ASSERT_EQ(kLarge + 500, text.size());
    EXPECT_EQ(std::string(1000, 'b'), text.substr(kLarge - 500));
}

TEST_F(ChunkWriterTest, AChunkThatCannotBeWrittenFailsTheFileAndOnlyThatFile) {
    fs::path file = m_folder / "object.tmp";
    std::ofstream(file) << "";
    int readOnly = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    FNChunkWriter writer;
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "the next chunk is the last" : "more chunks follow");
        auto chunk = Chunk("first");
        ASSERT_TRUE(writer.Write(readOnly, chunk, 0));  // fails on the writer's thread
        chunk = Chunk("second");
        // The failure shows at the next chunk, which is not taken.
        EXPECT_FALSE(last ? writer.WriteLast(readOnly, *chunk, 5) : writer.Write(readOnly, chunk, 5));
        ASSERT_NE(nullptr, chunk);
        EXPECT_FALSE(writer.Finish());
    }
    // A last chunk that cannot be written fails the file at Finish.
    const auto only = Chunk("only");
    EXPECT_TRUE(writer.WriteLast(readOnly, *only, 0));
    EXPECT_FALSE(writer.Finish());
    ::close(readOnly);

    // The next file starts clean.
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    auto chunk = Chunk("third");
    EXPECT_TRUE(writer.Write(fd, chunk, 0));
    EXPECT_TRUE(writer.Finish());
    ::close(fd);
    EXPECT_EQ(5u, fs::file_size(file));
}

// A small object: no sync per chunk, one for the whole file before Finish
// returns, whether the thread was asked to sync it early or not.
TEST_F(ChunkWriterTest, AFileWrittenWithoutASyncPerChunkIsSyncedAsAWholeByFinish) {
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "synced in the background" : "synced by Finish");
        fs::path file = m_folder / (early ? "early.tmp" : "late.tmp");
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        FNChunkWriter writer;
        // An object of one chunk (its last) or of three.
        const int before = early ? 2 : 0;
        for (int i = 0; i < before; ++i) {
            auto chunk = Chunk(std::string(4096, char('a' + i)));
            ASSERT_TRUE(writer.Write(fd, chunk, uint64_t(i) * 4096, false));
        }
        const auto last = Chunk(std::string(4096, 'c'));
        ASSERT_TRUE(writer.WriteLast(fd, *last, uint64_t(before) * 4096, false));
        EXPECT_FALSE(synctest::SurvivesAPowerCut(file)) << "no chunk is synced on its own";
        if (early) writer.SyncInBackground();
        EXPECT_TRUE(writer.Finish());
        EXPECT_TRUE(synctest::SurvivesAPowerCut(file));
        ::close(fd);
        EXPECT_EQ(uint64_t(before + 1) * 4096, fs::file_size(file));
    }
}

// A file whose record is an attribute of its own: the record is set once
// every chunk is written, and the file's one sync is an fsync (fdatasync
// leaves attributes out), also for a resumed file whose chunks were synced
// each; a file that takes no record is synced as any other.
TEST_F(ChunkWriterTest, ARecordOnTheFileIsSetOnceEveryChunkIsWrittenAndSyncedWithIt) {
    struct Case {
        bool recorded;
        bool chunksSynced;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.recorded ? "recorded" : "not recorded") +
                     (c.chunksSynced ? ", chunks synced" : ""));
        // A file of its own each: the watch knows files by their inodes.
        fs::path file = m_folder / (std::to_string(c.recorded) + std::to_string(c.chunksSynced) + ".tmp");
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        FNChunkWriter writer;
        for (int i = 0; i < 3; ++i) {
            auto chunk = Chunk(std::string(4096, char('a' + i)));
            ASSERT_TRUE(writer.Write(fd, chunk, uint64_t(i) * 4096, c.chunksSynced));
        }
        uint64_t sizeAtRecord = 0;
        EXPECT_TRUE(writer.Finish(fd, [&] {
            sizeAtRecord = fs::file_size(file);
            return c.recorded && ::fsetxattr(fd, "user.test.record", "r", 1, 0) == 0;
        }));
        ::close(fd);
        EXPECT_EQ(3u * 4096, sizeAtRecord);
        EXPECT_TRUE(synctest::SurvivesAPowerCut(file));
        EXPECT_EQ(c.recorded, synctest::AttributesSurviveAPowerCut(file));
    }
}

// A large object is synced only now and then: after a restart of the machine
// receiving resumes from the last synced point (the file cut back to it), in
// the same boot from the file's size, as a killed process loses nothing.
TEST_F(ChunkWriterTest, ReceivingResumesFromTheSyncedPointOnlyAfterARestart) {
    fs::path file = m_folder / "object.tmp";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    if (!WriteSyncedMark(fd, 0)) GTEST_SKIP() << "no user attributes on this file system";
    FNChunkWriter writer;
    auto chunk = Chunk(std::string(1000, 's'));
    ASSERT_TRUE(writer.Write(fd, chunk, 0, true));  // synced, and marked so
    chunk = Chunk(std::string(500, 'u'));
    ASSERT_TRUE(writer.Write(fd, chunk, 1000, false));
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(1500u, ResumePoint(fd, 1500)) << "the same boot";
    EXPECT_EQ(1500u, fs::file_size(file));

    struct Case {
        std::string mark;
        uint64_t resumesAt;
    };
    const Case cases[] = {
        {"1000 00000000-0000-0000-0000-000000000000", 1000},  // another boot: the synced point
        {"2000 00000000-0000-0000-0000-000000000000", 1500},  // never beyond the file
        {"x 00000000-0000-0000-0000-000000000000", 0},        // a mark that means nothing vouches for nothing
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, ::fsetxattr(fd, "user.orvel.synced", c.mark.data(), c.mark.size(), 0));
        const uint64_t size = fs::file_size(file);
        EXPECT_EQ(std::min<uint64_t>(c.resumesAt, size), ResumePoint(fd, size)) << c.mark;
        EXPECT_EQ(std::min<uint64_t>(c.resumesAt, size), fs::file_size(file)) << c.mark;
    }
    RemoveSyncedMark(fd);
    EXPECT_EQ(-1, ::fgetxattr(fd, "user.orvel.synced", nullptr, 0));
    ::close(fd);
}

}  // namespace

}  // namespace storage
