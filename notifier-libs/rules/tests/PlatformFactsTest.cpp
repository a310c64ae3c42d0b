/*
 * Checks the facts the platform object reports: build line, system name, version, processor and
 * installed products. The fixture's root folder holds the version files, Logged counts log lines
 * and Install adds product records. Because the object keeps what it has read, tests build a new
 * one wherever a fresh reading matters.
 */
#include <sys/utsname.h>

#include "RuleFixture.h"

namespace rules_test {
namespace {

using Q7R3RuleLibrary::Q7R3RuleEnginePlatform;

using PlatformFacts = RuleFixture;

// Three platform objects arise here, the third inside the engine. The flag behind the line lasts
// for the whole process, so the count needs this test to build the process's first platform
// object.
TEST_F(PlatformFacts, TheFirstPlatformOfAProcessLogsTheBuildLineOnce) {
    Q7R3RuleEnginePlatform first, second;
    Q7R3RuleLibrary::Q7R3RuleEngine engine;
    EXPECT_EQ(Logged("Q7R3RuleEngine build 1.0.0.3005 (x86_64)"), 1u);
    EXPECT_EQ(Logged("@(#)"), 0u);
}

TEST_F(PlatformFacts, TheSystemNameStaysTheFeedsWordUntilSet) {
    Q7R3RuleEnginePlatform platform;
    EXPECT_EQ(platform.GetOS(), "Macintosh");
    std::string other = "Windows";
    // The first GetOS has already stored the default, so this also shows that a setter replaces a
    // stored value.
    platform.SetOS(other);
    EXPECT_EQ(platform.GetOS(), "Windows");
    EXPECT_TRUE(platform.ChkOS(other));
}

TEST_F(PlatformFacts, VersionsComeFromTheFactsFileElseOsRelease) {
    struct Case {
        const char* factsVersion;  // null: no facts file
        const char* osRelease;
        const char* expected;
    };
    // The second row has both files and shows that the facts file wins. "10.10.2" is cut at its
    // second dot, giving "10.10", so the cut does not depend on a fixed length; "10.8" has a
    // single dot and stays whole.
    const Case cases[] = {
        {nullptr, "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12"},
        {"10.9.5", "VERSION_ID=\"12\"\n", "10.9"},
        {"10.10.2", nullptr, "10.10"},
        {"10.8", nullptr, "10.8"},
        {nullptr, "VERSION_ID=\"22.04\"\n", "22.04"},
    };
    for (const Case& c : cases) {
        // Both files go first, otherwise a row without one would read the file left by the row
        // before.
        std::filesystem::remove(orvel::paths::systemVersionFile());
        std::filesystem::remove(root_.path() / "etc/os-release");
        if (c.factsVersion) {
            root_.file(
                orvel::paths::systemVersionFile().lexically_relative(root_.path()),
                std::string(
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProductVersion</key><string>") +
                    c.factsVersion + "</string></dict></plist>");
        }
        if (c.osRelease) root_.file("etc/os-release", c.osRelease);
        // A new object for each row, as the version read first would be returned for all later
        // ones.
        Q7R3RuleEnginePlatform platform;
        EXPECT_EQ(platform.GetOSVersion(), c.expected) << c.expected;
    }
    root_.file(orvel::paths::systemVersionFile().lexically_relative(root_.path()),
               "<?xml version=\"1.0\"?><plist "
               "version=\"1.0\"><dict><key>ProductVersion</key><string>10.9.5</string></dict></plist>");
    Q7R3RuleEnginePlatform platform;
    std::string shortForm = "10.9", longForm = "10.9.5";
    // The comparison is with the shortened version, so the full "10.9.5" does not match even on a
    // 10.9.5 system.
    EXPECT_TRUE(platform.ChkOSVersion(shortForm));
    EXPECT_FALSE(platform.ChkOSVersion(longForm));
}

TEST_F(PlatformFacts, AnUnreadableVersionIsEmptyLoggedAndAskedAgain) {
    Q7R3RuleEnginePlatform platform;
    // No version file exists yet. The empty answer is not stored, so the same object finds the
    // version once the file below appears.
    EXPECT_EQ(platform.GetOSVersion(), "");
    EXPECT_EQ(Logged("Q7R3RuleEngine: failed to read SystemVersion.plist"), 1u);
    root_.file("etc/os-release", "VERSION_ID=12\n");
    EXPECT_EQ(platform.GetOSVersion(), "12");
}

TEST_F(PlatformFacts, ProcessorNamesByMachine) {
    struct Case {
        const char* machine;
        const char* cpu;
    };
    // "ppc64le" matches by its beginning, and "ix86" fails because its second character is no
    // digit. The names without a rule of their own, the empty one included, end as "Intel64".
    const Case cases[] = {{"x86_64", "Intel64"},  {"i686", "Intel32"}, {"i386", "Intel32"},
                          {"ppc64le", "PPC64"},   {"ppc64", "PPC64"},  {"ppc", "PPC32"},
                          {"aarch64", "Intel64"}, {"", "Intel64"},     {"ix86", "Intel64"}};
    for (const Case& c : cases) EXPECT_EQ(Q7R3RuleLibrary::CpuNameForMachine(c.machine), c.cpu) << c.machine;
    EXPECT_EQ(Logged("Q7R3RuleEngine: unknown machine type(aarch64)"), 1u);
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    Q7R3RuleEnginePlatform platform;
    // Compared with the mapping of this machine's own name, so the test does not depend on the
    // processor it runs on.
    EXPECT_EQ(platform.GetCPU(), Q7R3RuleLibrary::CpuNameForMachine(names.machine));
}

TEST_F(PlatformFacts, InstalledProductsComeFromTheRecordsEachTime) {
    Q7R3RuleEnginePlatform platform;
    // The old entry proves that the vector is emptied even when there are no records to read.
    Q7R3RuleLibrary::RLProductInfoVector products{{"stale", "", "", "", ""}};
    platform.GetInstalledProducts(products);
    EXPECT_TRUE(products.empty());
    Install("Camera", "Lumetra", "EU", "en", "123 ");
    Install("Camera", "Full", "EUR", "en", "200 ");
    platform.GetInstalledProducts(products);
    ASSERT_EQ(products.size(), 2u);
    // Lumetra was installed first yet stands second: the order is that of the record interface,
    // not of the Install calls.
    EXPECT_EQ(products[1].groupName + "/" + products[1].productName, "Camera/Lumetra");
    EXPECT_EQ(products[1].region, "EU");
    EXPECT_EQ(products[1].versionCode, "123 ");
    // A full code has no terminator: its text runs on to the end of the record's codes.
    EXPECT_EQ(products[0].region, "EUR en  200 ");
}

}  // namespace
}  // namespace rules_test
