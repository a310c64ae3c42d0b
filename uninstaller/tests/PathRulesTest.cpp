/*
 * Checks, through tables of paths, the text rules that decide which paths the uninstaller accepts
 * and which folders it protects. NormalisedPath brings a path to one plain form or refuses it with
 * a reason, IsSystemFolder recognises protected folders, and CoversProtectedPath compares a path
 * with a list of kept ones.
 */
#include <gtest/gtest.h>

#include "PathRules.h"

namespace sweeptor {
namespace {

TEST(PathRules, NormalisesOnlyAbsolutePathsFreeOfParentSteps) {
    struct Case {
        // A std::string with an explicit length can carry the zero byte of the last case; a C
        // string would end there and read as the valid /opt/a.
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
        // A reason is given exactly when the path is refused; success leaves it empty.
        EXPECT_EQ(reason.empty(), c.normal.has_value()) << c.path;
    }
}

TEST(PathRules, RefusesTheSystemsAndTheSuitesMainFolders) {
    // Protection is for the folders themselves, not their contents: /opt/orvel/lib/orvel is
    // refused, X.app inside it is not. Nor does it spread upwards from the receipts folder to
    // /var/lib/orvel.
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
    // With "/" as the prefix, the suite's lib/orvel must still match as /lib/orvel, not be missed
    // through a doubled slash.
    const ProtectedFolders rootPrefix{"/", "", {}};
    EXPECT_TRUE(IsSystemFolder("/lib/orvel", rootPrefix));
}

TEST(PathRules, AProtectedPathKeepsEveryPathItsTextStartsWith) {
    const std::vector<std::string> kept = {"/r/Shared/App Tools", "/r/lib/libX.so"};
    struct Case {
        const char* path;
        bool covered;
    };
    // The comparison is by text, not by whole folder names: /r/Shared/App counts because
    // "/r/Shared/App Tools" starts with it. A path below a kept one does not.
    const Case cases[] = {
        {"/r/Shared/App Tools", true},    {"/r/Shared", true},       {"/r/Shared/App", true}, {"/r", true},
        {"/r/Shared/App Tools/x", false}, {"/r/lib/libY.so", false}, {"/r/Other", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CoversProtectedPath(c.path, kept), c.covered) << c.path;
}

}  // namespace
}  // namespace sweeptor
