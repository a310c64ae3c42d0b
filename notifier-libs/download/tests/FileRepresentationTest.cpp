#include "Kondra/FileRepresentation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempFolder.h"

namespace kondra {
namespace {

namespace fs = std::filesystem;

TEST(FileRepresentation, ReferencesNameExistingItemsOnly) {
    orvel::test::TempFolder folder{"kondra-refs"};
    const fs::path file = folder.file("photo.jpg", "x");
    fs::create_symlink(file, folder / "link");

    orvel::FileReference reference;
    ASSERT_TRUE(PathStringToFSRef((folder / "link").string(), &reference));
    EXPECT_EQ(PathStringFromFSRef(&reference), file.string()) << "links resolved";
    EXPECT_FALSE(PathStringToFSRef(file.string(), nullptr));
    EXPECT_FALSE(PathStringToFSRef((folder / "missing").string(), &reference));
    EXPECT_FALSE(PathStringToFSRef("", &reference));
    EXPECT_FALSE(PathStringFromFSRef(nullptr));

    ASSERT_TRUE(PathStringToFSRef(file.string(), &reference));
    fs::remove(file);
    EXPECT_FALSE(PathStringFromFSRef(&reference)) << "the item has gone";
}

TEST(FileRepresentation, SpecificationsCarryTheProcesssVolumeNumbers) {
    orvel::test::TempFolder folder{"kondra-refs"};
    const fs::path file = folder.file("photo.jpg", "x");
    struct stat fileStatus {
    }, folderStatus{};
    ASSERT_EQ(stat(file.c_str(), &fileStatus), 0);
    ASSERT_EQ(stat(folder.path().c_str(), &folderStatus), 0);

    orvel::FileSpecification specification;
    ASSERT_TRUE(PathStringToFSSpec(file.string(), &specification));
    // The numbering is the base's, so the runtime library in this process gives the same number.
    EXPECT_EQ(specification.volume, orvel::volumeNumberOf(fileStatus.st_dev));
    EXPECT_EQ(specification.parent, static_cast<std::int32_t>(folderStatus.st_ino));
    EXPECT_EQ(specification.name, "photo.jpg");

    EXPECT_FALSE(PathStringToFSSpec(file.string(), nullptr));
    EXPECT_FALSE(PathStringToFSSpec(folder.file(std::string(64, 'n')).string(), &specification));
    EXPECT_FALSE(PathStringToFSSpec((folder / "missing").string(), &specification));
}

TEST(FileRepresentation, AliasesAndCatalogRecordsAreNotOffered) {
    orvel::test::TempFolder folder{"kondra-refs"};
    const std::string file = folder.file("a.txt", "a").string();
    EXPECT_EQ(PathStringToAlias(file), nullptr);
    EXPECT_EQ(PathStringToAliasMinimal(file), nullptr);
    EXPECT_FALSE(PathStringFromAliasHandle(nullptr));
    EXPECT_FALSE(CatalogInformations(file));
}

}  // namespace
}  // namespace kondra
