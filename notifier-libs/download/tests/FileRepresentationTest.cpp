/*
 * Turns paths of real files into references, specifications and aliases, and turns references and
 * aliases back into paths. The files are made in a temporary folder and some are removed again,
 * because the answers depend on what exists at the moment of the call. A missing item, an empty
 * path or a null pointer has to give a false or empty result.
 */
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
    // The link has another name than its target, so the path that comes back shows which of the
    // two was recorded.
    fs::create_symlink(file, folder / "link");

    orvel::FileReference reference;
    ASSERT_TRUE(PathStringToFSRef((folder / "link").string(), &reference));
    EXPECT_EQ(PathStringFromFSRef(&reference), file.string()) << "links resolved";
    EXPECT_FALSE(PathStringToFSRef(file.string(), nullptr));
    EXPECT_FALSE(PathStringToFSRef((folder / "missing").string(), &reference));
    EXPECT_FALSE(PathStringToFSRef("", &reference));
    EXPECT_FALSE(PathStringFromFSRef(nullptr));

    // Filled again, because the failed calls above were handed the same record.
    ASSERT_TRUE(PathStringToFSRef(file.string(), &reference));
    fs::remove(file);
    EXPECT_FALSE(PathStringFromFSRef(&reference)) << "the item has gone";
}

TEST(FileRepresentation, SpecificationsCarryTheProcesssVolumeNumbers) {
    orvel::test::TempFolder folder{"kondra-refs"};
    const fs::path file = folder.file("photo.jpg", "x");
    struct stat fileStatus {
    }, folderStatus{};
    // Device and inode numbers come straight from the system, as a source for the expected values
    // that does not depend on the functions under test.
    ASSERT_EQ(stat(file.c_str(), &fileStatus), 0);
    ASSERT_EQ(stat(folder.path().c_str(), &folderStatus), 0);

    orvel::FileSpecification specification;
    ASSERT_TRUE(PathStringToFSSpec(file.string(), &specification));
    // The numbering is the base's, so the runtime library in this process gives the same number.
    EXPECT_EQ(specification.volume, orvel::volumeNumberOf(fileStatus.st_dev));
    // The parent is the folder's inode number reduced to 32 bits. The test reduces it in the same
    // way, so a larger inode number still compares equal.
    EXPECT_EQ(specification.parent, static_cast<std::int32_t>(folderStatus.st_ino));
    EXPECT_EQ(specification.name, "photo.jpg");

    EXPECT_FALSE(PathStringToFSSpec(file.string(), nullptr));
    // The file is created first, so it is the 64-character name that is refused and not a missing
    // item.
    EXPECT_FALSE(PathStringToFSSpec(folder.file(std::string(64, 'n')).string(), &specification));
    EXPECT_FALSE(PathStringToFSSpec((folder / "missing").string(), &specification));
}

TEST(FileRepresentation, AliasesResolveWhileTheirItemIsThere) {
    orvel::test::TempFolder folder{"kondra-alias"};
    const fs::path file = folder.file("a.txt", "a");
    fs::create_symlink(file, folder / "link");
    using Make = std::optional<orvel::AliasRecord> (*)(const std::string&);
    // Both makers have the same signature, so one loop over function pointers holds them to the
    // same rules. The trace tells which one failed.
    for (const auto& [name, make] : {std::pair<const char*, Make>{"full", PathStringToAlias},
                                     std::pair<const char*, Make>{"minimal", PathStringToAliasMinimal}}) {
        SCOPED_TRACE(name);
        const auto alias = make((folder / "link").string());
        ASSERT_TRUE(alias);
        EXPECT_EQ(PathStringFromAliasHandle(&*alias), file.string()) << "the item the link named";
        EXPECT_FALSE(make((folder / "missing").string()));
        EXPECT_FALSE(make(""));
    }
    EXPECT_FALSE(PathStringFromAliasHandle(nullptr));

    // The alias is made while the file exists and the record itself stays intact. What fails after
    // the removal is finding the item again.
    const auto alias = PathStringToAlias(file.string());
    ASSERT_TRUE(alias);
    fs::remove(file);
    EXPECT_FALSE(PathStringFromAliasHandle(&*alias)) << "the item has gone";
}

// Only the single members of the catalog record are offered, not the whole record.
TEST(FileRepresentation, TheWholeCatalogRecordIsNotOffered) {
    orvel::test::TempFolder folder{"kondra-refs"};
    // The file exists, so the empty result cannot come from a missing item.
    EXPECT_FALSE(CatalogInformations(folder.file("a.txt", "a").string()));
}

}  // namespace
}  // namespace kondra
