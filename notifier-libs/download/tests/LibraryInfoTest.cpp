/*
 * Reads the property list in the staged lib folder, checks four fixed entries, and then uses the
 * version entry to find the library file.
 */
#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <filesystem>
#include <string>

#include "orvel/plist.h"

namespace {

namespace fs = std::filesystem;

// The information list beside the staged library describes it, and its version is the one the
// library file carries.
TEST(KondraLibraryInfo, DescribesTheLibraryBesideIt) {
    const fs::path lib = fs::path(orvel::test::stageFolder()) / "lib";
    const auto read = orvel::readPlistFile(lib / "Kondra.Info.plist");
    ASSERT_TRUE(read.value) << read.error;
    struct Case {
        const char* key;
        const char* value;
    } const cases[] = {{"CFBundleExecutable", "Kondra"},
                       {"CFBundleIdentifier", "com.orvel.Kondra"},
                       {"CFBundlePackageType", "BNDL"},
                       {"CFBundleVersion", "1.5.0.3000"}};
    for (const auto& c : cases) {
        const auto* value = read.value->find(c.key);
        // A missing key or a value that is not a string ends the test here, which is what lets the
        // last check dereference the version without testing it again.
        ASSERT_TRUE(value && value->asString()) << c.key;
        EXPECT_EQ(*value->asString(), c.value) << c.key;
    }
    // With version 1.5.0.3000 the file looked for is libKondra.so.1.5.0.3000, and it must be in
    // the same folder as the list.
    EXPECT_TRUE(
        fs::is_regular_file(lib / ("libKondra.so." + *read.value->find("CFBundleVersion")->asString())));
}

}  // namespace
