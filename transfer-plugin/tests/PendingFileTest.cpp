// Files in the camera folder appear under their real name only complete, and
// never in place of something already there.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <orvel/file_lock.h>

#include "EndedProcess.h"
#include "FileText.h"
#include "PendingFile.h"
#include "TempFolder.h"

using orvel::test::fileText;

namespace ovt {
namespace {

namespace fs = std::filesystem;

struct Folder {
    orvel::test::TempFolder temporary{"ovt-pending"};
    fs::path path = temporary.path();
    UniqueFd fd{open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};

    std::size_t Count() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), {}));
    }
};

TEST(PendingFile, TakesItsNameOnlyWhenCompleteAndNeverReplaces) {
    Folder folder;
    std::ofstream(folder.path / "TAKEN.JPG") << "older";
    fs::create_symlink("/nonexistent", folder.path / "LINK.JPG");
    PendingFile file = PendingFile::Create(folder.fd.get());
    ASSERT_TRUE(file);
    EXPECT_TRUE(IsPendingFileName(file.TemporaryName())) << file.TemporaryName();
    EXPECT_EQ(file.TemporaryName()[0], '.') << "hidden while it is written";
    ASSERT_EQ(write(file.Fd(), "picture", 7), 7);
    EXPECT_FALSE(fs::exists(folder.path / "NEW.JPG"));

    EXPECT_EQ(file.MoveIntoPlace("TAKEN.JPG"), EEXIST);
    EXPECT_EQ(file.MoveIntoPlace("LINK.JPG"), EEXIST);
    EXPECT_EQ(fileText(folder.path / "TAKEN.JPG"), "older");
    EXPECT_TRUE(fs::is_symlink(folder.path / "LINK.JPG"));
    ASSERT_EQ(file.MoveIntoPlace("NEW.JPG"), 0);
    EXPECT_EQ(fileText(folder.path / "NEW.JPG"), "picture");
    EXPECT_EQ(folder.Count(), 3u) << "no temporary is left once the file has its name";
}

TEST(PendingFile, AnUnfinishedFileLeavesNothingBehind) {
    Folder folder;
    {
        PendingFile file = PendingFile::Create(folder.fd.get());
        ASSERT_TRUE(file);
        ASSERT_EQ(write(file.Fd(), "half", 4), 4);
    }
    EXPECT_EQ(folder.Count(), 0u);
}

TEST(PendingFile, LeftoversOfAKilledSessionAreRemoved) {
    Folder destination;
    fs::create_directory(destination.path / "100ABCDE");
    fs::create_directory(destination.path / "100ABCDE/deeper");
    const std::string killed = ".OvtTarrow3-" + std::to_string(orvel::test::endedProcess());
    const fs::path leftovers[] = {destination.path / (killed + "-0.part"),
                                  destination.path / ("100ABCDE/" + killed + "-1.part")};
    const fs::path kept[] = {
        destination.path / "100ABCDE/DSC_0001.JPG", destination.path / "100ABCDE/notes.part",
        destination.path / ("100ABCDE/deeper/" + killed + "-2.part"), destination.path / "OvvTmp0001",
        // Another session's, still being written: its writer runs.
        destination.path / ("100ABCDE/.OvtTarrow3-" + std::to_string(getpid()) + "-9.part")};
    for (const auto& file : leftovers) std::ofstream(file) << "x";
    for (const auto& file : kept) std::ofstream(file) << "x";
    // Being written by an instance whose number the name does not tell (held by its lock).
    const fs::path locked = destination.path / ("100ABCDE/" + killed + "-4.part");
    std::ofstream(locked) << "x";
    const UniqueFd writer(open(locked.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(orvel::lockFile(writer.get(), false), orvel::FileLock::Taken);
    fs::create_directory(destination.path / (killed + "-3.part"));  // not a file: left alone
    // A link is never followed: the file behind it is not ours to remove.
    Folder elsewhere;
    std::ofstream(elsewhere.path / (killed + "-5.part")) << "x";
    fs::create_directory_symlink(elsewhere.path, destination.path / "100LINKED");
    RemoveLeftoverPendingFiles(destination.path);
    for (const auto& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
    for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_TRUE(fs::exists(elsewhere.path / (killed + "-5.part")));

    Folder received;
    std::ofstream(received.path / "OvvTmp0042") << "stamped copy";
    std::ofstream(received.path / "OvvTmp42") << "not one";
    std::ofstream(received.path / "OvvTmp0043") << "being written";
    std::ofstream(received.path / "PtpipStorage1.tmp") << "received";
    const UniqueFd stamping(open((received.path / "OvvTmp0043").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(orvel::lockFile(stamping.get(), false), orvel::FileLock::Taken);
    RemoveLeftoverStampCopies(received.path);
    EXPECT_FALSE(fs::exists(received.path / "OvvTmp0042"));
    EXPECT_TRUE(fs::exists(received.path / "OvvTmp42"));
    EXPECT_TRUE(fs::exists(received.path / "OvvTmp0043"));
    EXPECT_TRUE(fs::exists(received.path / "PtpipStorage1.tmp"));
}

TEST(PendingFile, AFileBeingWrittenIsNotALeftover) {
    Folder folder;
    PendingFile file = PendingFile::Create(folder.fd.get());
    ASSERT_TRUE(file);
    // Renamed as a killed process would have named it: only the lock tells.
    const std::string name = ".OvtTarrow3-" + std::to_string(orvel::test::endedProcess()) + "-0.part";
    ASSERT_EQ(renameat(folder.fd.get(), file.TemporaryName().c_str(), folder.fd.get(), name.c_str()), 0);
    RemoveLeftoverPendingFiles(folder.path);
    EXPECT_TRUE(fs::exists(folder.path / name));
}

}  // namespace
}  // namespace ovt
