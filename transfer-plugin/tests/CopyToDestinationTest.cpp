// A received file is stored on every file system a destination may lie on,
// under a name that file system accepts.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CopyToDestination.h"
#include "FileText.h"
#include "MountedImage.h"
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
    std::string lastBaseName;
    for (const auto& c : cases) {
        const fs::path source = received.file(c.name, "memo " + c.name);
        const UniqueFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
        CopyRequest request;
        request.source = in.get();
        request.cameraFolder = camera.get();
        request.fileName = c.name;
        request.freeBytes = 1ull << 40;
        const CopyOutcome outcome = CopyToDestination(request, lastBaseName);
        const std::string expected = GetParam() == Disk::Tmpfs ? c.name : c.onTheCard;
        ASSERT_EQ(outcome.result, CopyResult::Copied) << c.name;
        EXPECT_EQ(outcome.storedName, expected);
        EXPECT_EQ(orvel::test::fileText(folder / expected), "memo " + c.name);
    }
    for (const auto& item : fs::directory_iterator(folder))
        EXPECT_FALSE(IsPendingFileName(item.path().filename().string())) << item.path();
}

INSTANTIATE_TEST_SUITE_P(Disks, CopyToDestinationOn, orvel::test::kEachDisk, orvel::test::diskName);

}  // namespace
}  // namespace ovt
