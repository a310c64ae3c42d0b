// A received file is stored on every file system a destination may lie on,
// under a name that file system accepts.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CopyToDestination.h"
#include "FileText.h"
#include "MountedImage.h"
#include "StoreRound.h"
#include "TempFolder.h"

namespace ovt {
namespace {

namespace fs = std::filesystem;
using orvel::test::Disk;

class CopyToDestinationOn : public orvel::test::OnEachDisk {};

// FAT and exFAT refuse : * ? " < > | in a name, which a camera's may hold.
TEST_P(CopyToDestinationOn, ANameTheFileSystemRefusesIsStoredWithUnderscores) {
    const fs::path& folder = Folder();
    const UniqueFd camera(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    orvel::test::TempFolder received{"ovt-received"};
    const struct {
        std::string name;
        std::string onTheCard;  // where the file system refuses the name as it is
    } cases[] = {
        {"DSC:0001*.WAV", "DSC_0001_.WAV"},
        {"\"<>|?.WAV", "_____.WAV"},
        {"DSC_0002.WAV", "DSC_0002.WAV"},
    };
    StoreNaming naming;
    for (const auto& c : cases) {
        const fs::path source = received.file(c.name, "memo " + c.name);
        const UniqueFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
        CopyRequest request;
        request.source = in.get();
        request.cameraFolder = camera.get();
        request.fileName = c.name;
        request.freeBytes = 1ull << 40;
        const CopyOutcome outcome = CopyToDestination(request, naming);
        const std::string expected = GetParam() == Disk::Tmpfs ? c.name : c.onTheCard;
        ASSERT_EQ(outcome.result, CopyResult::Copied) << c.name;
        EXPECT_EQ(outcome.storedName, expected);
        EXPECT_EQ(orvel::test::fileText(folder / expected), "memo " + c.name);
    }
    for (const auto& item : fs::directory_iterator(folder))
        EXPECT_FALSE(IsPendingFileName(item.path().filename().string())) << item.path();
}

// Two TIFF pictures of one name from two cards in a round: the second chooses
// its name while the first syncs its mark of where it is about to be named,
// so it must not choose that name too (its own mark would name the other
// picture, and the rename would fail and be tried again). A JPEG joins the
// remembered name and is named afresh when that is taken, as before.
TEST(CopyToDestination, StoresOfARoundNeverChooseTheNameAnEarlierOneIsAboutToTake) {
    orvel::test::TempFolder cameraFolder{"ovt-camera"};
    orvel::test::TempFolder received{"ovt-received"};
    const UniqueFd camera(open(cameraFolder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(camera);
    StoreNaming naming;
    std::mutex lock;
    std::vector<std::string> marked;  // the names each mark was set for
    std::vector<std::string> stored(2);
    StoreRound round(2);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < 2; ++index) {
        threads.emplace_back([&, index] {
            const fs::path source =
                received.file("card" + std::to_string(index), "picture " + std::to_string(index));
            const UniqueFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
            CopyRequest request;
            request.source = in.get();
            request.cameraFolder = camera.get();
            request.fileName = "DSC_0001.TIF";
            request.freeBytes = 1ull << 40;
            request.beforeNaming = [&](const std::string& name, int) {
                {
                    std::lock_guard guard(lock);
                    marked.push_back(name);
                }
                SyncLettingOthersOn([] { return 0; });
            };
            round.Run(index, [&] { stored[index] = CopyToDestination(request, naming).storedName; });
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(stored, (std::vector<std::string>{"DSC_0001.TIF", "DSC_0001_1.TIF"}));
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(marked, (std::vector<std::string>{"DSC_0001.TIF", "DSC_0001_1.TIF"}))
        << "each mark names its own";
    EXPECT_EQ(orvel::test::fileText(cameraFolder.path() / "DSC_0001_1.TIF"), "picture 1");
    EXPECT_TRUE(naming.unplaced.empty()) << "no name held once the stores returned";
}

INSTANTIATE_TEST_SUITE_P(Disks, CopyToDestinationOn, orvel::test::kEachDisk, orvel::test::diskName);

}  // namespace
}  // namespace ovt
