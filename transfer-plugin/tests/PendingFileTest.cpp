// Files in the camera folder appear under their real name only complete, and
// never in place of something already there.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include <orvel/file_lock.h>

#include "EndedProcess.h"
#include "FileText.h"
#include "LogLines.h"
#include "MountedImage.h"
#include "PendingFile.h"
#include "TempFolder.h"
#include "WaitFor.h"

using orvel::test::fileText;

namespace ovt {
namespace {

// Another program's step, run once right after the next plain rename that gives a pending file
// its name (the claim road's rename over the claim).
std::function<void(int folder, const char* name)> g_afterPlacingRename;

}  // namespace
}  // namespace ovt

// Every plain rename of the test program, the base library's among them.
extern "C" __attribute__((visibility("default"))) int renameat(int fromFolder, const char* from, int toFolder,
                                                               const char* to) {
    static const auto next =
        reinterpret_cast<int (*)(int, const char*, int, const char*)>(dlsym(RTLD_NEXT, "renameat"));
    const int result = next(fromFolder, from, toFolder, to);
    if (result == 0 && ovt::g_afterPlacingRename && ovt::IsPendingFileName(from) &&
        !ovt::IsPendingFileName(to))
        std::exchange(ovt::g_afterPlacingRename, nullptr)(toFolder, to);
    return result;
}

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

// A kill between the claim of a name and the rename over it (on a file system
// without a rename that never replaces) leaves an empty file under the name:
// the next sweep removes it with the temporary, and nothing else.
TEST(PendingFile, AClaimAKillLeftIsRemovedWithItsTemporary) {
    Folder folder;
    const std::string killed = ".OvtTarrow3-" + std::to_string(orvel::test::endedProcess()) + "-0.part";
    std::ofstream(folder.path / ClaimingName(killed, "DSC_0001.JPG")) << "complete picture";
    std::ofstream(folder.path / "DSC_0001.JPG").close();
    // A picture that won its name before the claim, and an empty file nothing claimed.
    std::ofstream(folder.path / ClaimingName(killed + "x", "DSC_0002.JPG")) << "complete picture";
    std::ofstream(folder.path / "DSC_0002.JPG") << "someone's picture";
    std::ofstream(folder.path / "EMPTY.JPG").close();
    EXPECT_TRUE(IsPendingFileName(ClaimingName(killed, "DSC_0001.JPG")));
    EXPECT_EQ(ClaimingName(ClaimingName(killed, "A.JPG"), "B.JPG"), ClaimingName(killed, "B.JPG"))
        << "a temporary claims one name at a time";

    RemoveLeftoverPendingFiles(folder.path);
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder.path))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DSC_0002.JPG", "EMPTY.JPG"}));
    EXPECT_EQ(fileText(folder.path / "DSC_0002.JPG"), "someone's picture");
}

using orvel::test::Disk;

class PendingFileOn : public ::testing::TestWithParam<Disk> {
protected:
    // The folder on the file system of the case, or none (a failure said).
    std::optional<fs::path> Place() { return disk_.Make(GetParam()); }

private:
    orvel::test::FolderOnDisk disk_;
};

TEST_P(PendingFileOn, TakesItsNameOnlyWhenCompleteAndNeverReplaces) {
    const auto path = Place();
    ASSERT_TRUE(path);
    const UniqueFd folder(open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::ofstream(*path / "TAKEN.JPG") << "older";
    PendingFile file = PendingFile::Create(folder.get());
    ASSERT_TRUE(file);
    ASSERT_EQ(write(file.Fd(), "picture", 7), 7);
    EXPECT_EQ(file.MoveIntoPlace("TAKEN.JPG"), EEXIST);
    EXPECT_EQ(fileText(*path / "TAKEN.JPG"), "older");
    ASSERT_EQ(file.MoveIntoPlace("NEW.JPG"), 0);
    EXPECT_EQ(fileText(*path / "NEW.JPG"), "picture");
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(*path)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NEW.JPG", "TAKEN.JPG"})) << "no temporary, no claim left";
}

// A writer killed at whatever step it had reached: under a final name there
// is only a whole file, once the next session's sweep has run.
TEST_P(PendingFileOn, AKillInTheMiddleLeavesNoFileCutShortUnderItsName) {
    const auto path = Place();
    ASSERT_TRUE(path);
    // Within the room of the image and of FAT's root folder (a fixed number of
    // entries); the writer then waits for its end.
    constexpr int kMostFiles = 100;
    constexpr std::size_t kSize = 64 * 1024;
    auto content = [](int n) { return std::string(kSize, static_cast<char>('a' + n % 26)); };
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const UniqueFd folder(open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int n = 0; n < kMostFiles; ++n) {
            PendingFile file = PendingFile::Create(folder.get());
            const std::string bytes = content(n);
            if (!file || write(file.Fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
                file.MoveIntoPlace("P" + std::to_string(n) + ".JPG") != 0)
                _exit(1);
        }
        for (;;) pause();
    }
    auto placed = [&] {
        std::size_t count = 0;
        for (const auto& item : fs::directory_iterator(*path))
            count += IsPendingFileName(item.path().filename().string()) ? 0 : 1;
        return count;
    };
    const bool wrote = waitFor([&] { return placed() >= 40; });
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(wrote) << "the writer placed too few files (status " << status << ")";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed by itself";

    RemoveLeftoverPendingFiles(*path);
    for (const auto& item : fs::directory_iterator(*path)) {
        const std::string name = item.path().filename().string();
        ASSERT_FALSE(IsPendingFileName(name)) << name << " stays after the sweep";
        ASSERT_EQ(name.rfind('P', 0), 0u) << name;
        EXPECT_EQ(fileText(item.path()), content(std::stoi(name.substr(1)))) << name;
    }
}

// On a file system without a rename that never replaces, another program that
// renames a file under the name at the moment the picture takes it replaces
// one of the two; the journal says so, and a picture replaced in turn is not
// taken for stored.
class PendingFileByClaim : public PendingFileOn {};

TEST_P(PendingFileByClaim, ARenameUnderTheNameAtThatMomentIsTold) {
    const auto path = Place();
    ASSERT_TRUE(path);
    const UniqueFd folder(open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::ofstream(*path / "their.JPG") << "theirs";
    PendingFile file = PendingFile::Create(folder.get());
    ASSERT_TRUE(file);
    ASSERT_EQ(write(file.Fd(), "picture", 7), 7);
    orvel::test::LogLines log;
    g_afterPlacingRename = [](int at, const char* name) { renameat(at, "their.JPG", at, name); };
    EXPECT_EQ(file.MoveIntoPlace("NEW.JPG"), EEXIST)
        << "the picture did not keep the name: it is stored again";
    g_afterPlacingRename = nullptr;
    EXPECT_EQ(fileText(*path / "NEW.JPG"), "theirs");
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& line) {
        return line.find("another program renamed a file under the name NEW.JPG as a picture took it") !=
               std::string::npos;
    })) << "the journal says nothing of it";
}

INSTANTIATE_TEST_SUITE_P(Disks, PendingFileByClaim, ::testing::Values(Disk::ExFat, Disk::Fat),
                         orvel::test::diskName);

INSTANTIATE_TEST_SUITE_P(Disks, PendingFileOn, orvel::test::kEachDisk, orvel::test::diskName);

}  // namespace
}  // namespace ovt
