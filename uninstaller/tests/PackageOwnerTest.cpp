/*
 * Checks how paths are matched to the Debian packages that own them, from parsing dpkg-query's
 * text to whole lookups. OwnersListed maps each listed path to its owners, MergedUsrSpellings
 * gives the names a path may be listed under, and DebianPackageOwners returns one optional owner
 * per path, in the order asked. One lookup uses the machine's own package database, so it needs a
 * Debian system; the table of lookups runs a shell script instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FileText.h"
#include "ModuleFixture.h"
#include "PackageOwner.h"
#include "TempFolder.h"

namespace sweeptor {
namespace {

TEST(PackageOwner, TakesOnlyTheLinesNamingOwners) {
    // The first diversion names a path that a package also owns. Read as an owner line, it would
    // put "diversion by foo from" in the map.
    const std::string output =
        "diversion by foo from: /usr/lib/x.so\n"
        "local diversion to: /usr/lib/y.so\n"
        "libfoo1:amd64: /usr/lib/x.so.1\n"
        "libfoo1:amd64, libbar: /usr/lib/x.so\n";
    const auto owners = OwnersListed(output);
    // The architecture's colon has no space after it, so it stays in the owner text; several
    // owners stay one string, comma included.
    const std::map<std::string, std::string> expected = {{"/usr/lib/x.so", "libfoo1:amd64, libbar"},
                                                         {"/usr/lib/x.so.1", "libfoo1:amd64"}};
    EXPECT_EQ(owners, expected);
    EXPECT_TRUE(OwnersListed("").empty());
}

TEST(PackageOwner, AsksUnderBothSpellingsOfAMergedUsr) {
    const struct {
        const char* path;
        // The spelling asked about comes first, and the order is compared. /usr/library/x merely
        // begins with the text /usr/lib, so it has no second spelling.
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
    const auto owners = DebianPackageOwners{}({"/usr/bin/ls", "/usr/bin/no-such-program-here"});
    ASSERT_EQ(owners.size(), 2u);
    ASSERT_TRUE(owners[0]);
    EXPECT_NE(owners[0]->find("coreutils"), std::string::npos) << *owners[0];
    EXPECT_EQ(owners[1], std::nullopt);
}

// A stand-in dpkg-query that counts its runs and answers as told: every module is looked up in one
// run, whatever dpkg-query's status says about the paths no package owns.
TEST(PackageOwner, LooksUpAllPathsInOneRun) {
    using Owners = std::vector<std::optional<std::string>>;
    // The answer is read by lines, so a path holding a newline counts as unowned. Its part before
    // the newline is a separate path in the table, with an owner.
    const std::string odd = "/opt/we: odd\nnames.ovuninst";
    // More than the kernel takes on one command line (2 MiB at most); two of these fit in a run.
    std::vector<std::string> many(30, "/opt/" + std::string(100'000, 'x') + "/");
    // The number makes each path distinct. At about 100,000 bytes each, 30 paths come to some 3
    // MB; two to a run gives the 15 runs expected.
    for (std::size_t index = 0; index < many.size(); ++index)
        many[index] += std::to_string(index) + ".ovuninst";
    // Every run prints the same answer, which names only the last path: the other 29 stay empty
    // and the owner must land at the last index.
    Owners lastOwned(many.size());
    lastOwned.back() = "orvel-suite";
    const struct {
        const char* what;
        bool installed;
        std::string answer;
        // With 0 or 1 the printed owners count; with 2 they are discarded, even for a path the
        // answer names.
        int status;
        std::vector<std::string> paths;
        Owners owners;
        int runs;
    } cases[] = {
        {"all owned",
         true,
         "orvel-suite: /opt/a.ovuninst\norvel-suite, orvel-extra: /opt/b.ovuninst\n",
         0,
         {"/opt/a.ovuninst", "/opt/b.ovuninst"},
         {"orvel-suite", "orvel-suite, orvel-extra"},
         1},
        {"none owned", true, "", 1, {"/opt/a.ovuninst", "/opt/b.ovuninst"}, {std::nullopt, std::nullopt}, 1},
        {"some owned",
         true,
         "orvel-suite:amd64: /opt/b.ovuninst\n",
         1,
         {"/opt/a.ovuninst", "/opt/b.ovuninst", "/opt/c.ovuninst"},
         {std::nullopt, "orvel-suite:amd64", std::nullopt},
         1},
        {"owned under the other spelling of a merged /usr",
         true,
         "orvel-suite: /lib/orvel/a.ovuninst\n",
         1,
         {"/usr/lib/orvel/a.ovuninst", "/opt/b.ovuninst"},
         {"orvel-suite", std::nullopt},
         1},
        {"odd characters and diversions",
         true,
         "local diversion from: /opt/b.ovuninst\ndiversion by x to: /opt/c.ovuninst\n"
         "orvel-suite: /opt/we: odd\nnames.ovuninst\norvel-suite: /opt/we: odd\n",
         1,
         {"/opt/we: odd", odd, "/opt/b.ovuninst", "/opt/c.ovuninst"},
         {"orvel-suite", std::nullopt, std::nullopt, std::nullopt},
         1},
        {"more paths than one command line holds", true, "orvel-suite: " + many.back() + "\n", 1, many,
         lastOwned, 15},
        {"dpkg-query missing", false, "", 0, {"/opt/a.ovuninst"}, {std::nullopt}, 0},
        {"dpkg-query failing",
         true,
         "orvel-suite: /opt/a.ovuninst\n",
         2,
         {"/opt/a.ovuninst", "/opt/b.ovuninst"},
         {std::nullopt, std::nullopt},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const orvel::test::TempFolder folder("sweeptor-dpkg");
        const auto answer = folder.file("answer", c.answer);
        const auto runs = folder / "runs";
        if (c.installed) {
            // The script adds its line to the runs file before it answers, so runs that exit with
            // 1 or 2 are counted too.
            test::WriteTool(folder.path(), "dpkg-query",
                            "echo run >>'" + runs.string() + "'\ncat '" + answer.string() + "'\nexit " +
                                std::to_string(c.status));
        }
        EXPECT_EQ(DebianPackageOwners{(folder / "dpkg-query").string()}(c.paths), c.owners);
        // The script alone creates the runs file, so it is read only where a run is expected.
        const std::string ran = c.runs ? orvel::test::fileText(runs) : "";
        EXPECT_EQ(std::count(ran.begin(), ran.end(), '\n'), c.runs);
    }
}

}  // namespace
}  // namespace sweeptor
