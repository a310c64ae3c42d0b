#include <gtest/gtest.h>

#include "PackageOwner.h"
#include "PathRules.h"

namespace sweeptor {
namespace {

TEST(PathRules, NormalisesOnlyAbsolutePathsFreeOfParentSteps) {
    struct Case {
        std::string path;
        std::optional<std::string> normal;
    };
    const Case cases[] = {
        {"/opt/x/App.app", "/opt/x/App.app"},
        {"//opt/./x//App.app/", "/opt/x/App.app"},
        {"/", "/"},
        {"///.", "/"},
        {"relative/path", std::nullopt},
        {"", std::nullopt},
        {"~/Library", std::nullopt},
        {"/opt/x/../../etc/passwd", std::nullopt},
        {"/opt/..", std::nullopt},
        {"/opt/...", "/opt/..."},
        {"/opt/" + std::string(256, 'n'), std::nullopt},
        {"/opt/" + std::string(255, 'n'), "/opt/" + std::string(255, 'n')},
        {"/" + std::string(4096, 'p'), std::nullopt},
        {std::string("/opt/a\0b", 8), std::nullopt},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(NormalisedPath(c.path, &reason), c.normal) << c.path;
        EXPECT_EQ(reason.empty(), c.normal.has_value()) << c.path;
    }
}

TEST(PathRules, RefusesTheSystemsAndTheSuitesMainFolders) {
    const ProtectedFolders folders{
        "/opt/orvel", "/var/lib/orvel/com.orvel.Sweeptor.Receipts", {"/home/ann", "/root"}};
    struct Case {
        const char* path;
        bool system;
    };
    const Case cases[] = {
        {"/", true},
        {"/usr", true},
        {"/usr/lib", true},
        {"/usr/local", true},
        {"/usr/lib/x", false},
        {"/var/lib", true},
        {"/var/lib/orvel", false},
        {"/etc", true},
        {"/lib", true},
        {"/home", true},
        {"/home/ann", true},
        {"/home/ann/x", false},
        {"/opt", true},
        {"/opt/orvel", true},
        {"/opt/orvel/lib", true},
        {"/opt/orvel/lib/orvel", true},
        {"/opt/orvel/bin", true},
        {"/opt/orvel/bin/stopd4", false},
        {"/opt/orvel/lib/orvel/X.app", false},
        {"/var/lib/orvel/com.orvel.Sweeptor.Receipts", true},
        {"/tmp", true},
        {"/tmp/x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSystemFolder(c.path, folders), c.system) << c.path;
    const ProtectedFolders rootPrefix{"/", "", {}};
    EXPECT_TRUE(IsSystemFolder("/lib/orvel", rootPrefix));
}

TEST(PathRules, AProtectedPathKeepsEveryPathItsTextStartsWith) {
    const std::vector<std::string> kept = {"/r/Shared/App Tools", "/r/lib/libX.so"};
    struct Case {
        const char* path;
        bool covered;
    };
    const Case cases[] = {
        {"/r/Shared/App Tools", true},    {"/r/Shared", true},       {"/r/Shared/App", true}, {"/r", true},
        {"/r/Shared/App Tools/x", false}, {"/r/lib/libY.so", false}, {"/r/Other", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CoversProtectedPath(c.path, kept), c.covered) << c.path;
}

TEST(PackageOwner, TakesOnlyTheLineNamingExactlyThePath) {
    const std::string output =
        "diversion by foo from: /usr/lib/x.so\n"
        "libfoo1:amd64: /usr/lib/x.so.1\n"
        "libfoo1:amd64, libbar: /usr/lib/x.so\n";
    EXPECT_EQ(PackagesNaming(output, "/usr/lib/x.so"), "libfoo1:amd64, libbar");
    EXPECT_EQ(PackagesNaming(output, "/usr/lib/x.so.1"), "libfoo1:amd64");
    EXPECT_EQ(PackagesNaming(output, "/usr/lib/x"), std::nullopt);
    EXPECT_EQ(PackagesNaming("", "/usr/lib/x"), std::nullopt);
}

TEST(PackageOwner, AsksUnderBothSpellingsOfAMergedUsr) {
    const struct {
        const char* path;
        std::vector<std::string> spellings;
    } cases[] = {
        {"/usr/bin/ls", {"/usr/bin/ls", "/bin/ls"}},
        {"/bin/ls", {"/bin/ls", "/usr/bin/ls"}},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6",
         {"/usr/lib/x86_64-linux-gnu/libc.so.6", "/lib/x86_64-linux-gnu/libc.so.6"}},
        {"/lib64/ld.so", {"/lib64/ld.so", "/usr/lib64/ld.so"}},
        {"/usr/share/doc", {"/usr/share/doc"}},
        {"/usr/library/x", {"/usr/library/x"}},
        {"/opt/bin/x", {"/opt/bin/x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MergedUsrSpellings(c.path), c.spellings) << c.path;
    // Debian 12 ships ls as /bin/ls: its /usr spelling is owned all the same.
    const auto owner = DebianPackageOwning("/usr/bin/ls");
    ASSERT_TRUE(owner);
    EXPECT_NE(owner->find("coreutils"), std::string::npos) << *owner;
}

}  // namespace
}  // namespace sweeptor
