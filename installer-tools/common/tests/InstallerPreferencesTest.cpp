/*
 * Checks where the installer preferences file is looked for, which files are accepted there and
 * what a rewrite keeps. Most tests build files in a temporary folder and pass the login uid
 * themselves, so the ownership rule can be tried without a real login. Cases with files of other
 * accounts need root; they stand at the end of a test behind a skip, or make up a whole test that
 * is skipped. Refusals are checked twice over: the call fails, and the file on disk is unchanged.
 */
#include "InstallerTools/InstallerPreferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FileText.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"
#include "orvel/plist.h"
#include "orvel/users.h"

namespace {

using insttools::EmptyPath;
using orvel::Value;

// Taken from the account of the effective uid, as the code does for "~", and not from HOME, which
// may differ.
const std::string kOwnHome = orvel::userAccountById(::geteuid())->home.string();

TEST(InstallerPreferences, PathFollowsTemporaryPlistPath) {
    const std::string fallback = insttools::defaultInstallerPreferencesPath();
    EXPECT_EQ(fallback, "/tmp/com.orvel.installer.plist");
    // The two modes part only on an empty string: UsesDefault gives the fallback, StaysEmpty an
    // empty path. A missing value, or one that is no string, gives the fallback either way.
    // "~root" is looked up by name and compared with the home of uid 0. Doubled slashes, "." and
    // ".." are resolved as text, so "/var//x/./y/../inst.plist" becomes "/var/x/inst.plist".
    const struct {
        std::optional<Value> value;
        EmptyPath empty;
        std::string path;
    } cases[] = {
        {std::nullopt, EmptyPath::UsesDefault, fallback},
        {std::nullopt, EmptyPath::StaysEmpty, fallback},
        {Value(""), EmptyPath::UsesDefault, fallback},
        {Value(""), EmptyPath::StaysEmpty, ""},
        {Value(true), EmptyPath::UsesDefault, fallback},
        {Value("~"), EmptyPath::UsesDefault, kOwnHome},
        {Value("~/inst.plist"), EmptyPath::UsesDefault, kOwnHome + "/inst.plist"},
        {Value("~root/inst.plist"), EmptyPath::StaysEmpty,
         orvel::userAccountById(0)->home.string() + "/inst.plist"},
        {Value("/var//x/./y/../inst.plist"), EmptyPath::UsesDefault, "/var/x/inst.plist"},
    };
    for (const auto& c : cases) {
        Value::Dictionary common;
        if (c.value) common.emplace("TemporaryPlistPath", *c.value);
        EXPECT_EQ(insttools::installerPreferencesPath(common, c.empty).string(), c.path)
            << (c.value ? c.value->description() : "(none)");
    }
}

// A missing file, a cut-off one and one holding an array all give the same empty dictionary, so a
// caller cannot tell them apart from a file without keys.
TEST(InstallerPreferences, UnreadableDictionaryFilesReadAsEmpty) {
    const orvel::test::TempFolder folder("insttools");
    EXPECT_TRUE(insttools::readDictionaryFile(folder / "missing.plist").empty());
    EXPECT_TRUE(insttools::readDictionaryFile(folder.file("bad.plist", "<plist><dict><key>a")).empty());
    ASSERT_TRUE(orvel::writePlistFile(folder / "array.plist", Value(Value::Array{Value("a")})));
    EXPECT_TRUE(insttools::readDictionaryFile(folder / "array.plist").empty());
}

// The installer preferences file lies in the shared /tmp by default: only a regular file of root
// or of the login user counts, and a link is never followed.
TEST(InstallerPreferences, ReadsOnlyARegularFileOfRootOrTheLoginUser) {
    const orvel::test::TempFolder folder("insttools");
    const auto file = folder / "installer.plist";
    ASSERT_TRUE(orvel::writePlistFile(file, Value(Value::Dictionary{{"InstallRegion", Value("JP")}})));
    // The test's own uid stands in for the login user, so files made here are accepted whether or
    // not the test runs as root.
    const uid_t me = ::geteuid();
    const auto read = insttools::readInstallerPreferences(file, me);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read->at("InstallRegion").asString(), "JP");

    // The link leads to the very file just accepted, so only its being a link can cause the
    // refusal.
    std::filesystem::create_symlink(file, folder / "link.plist");
    std::string error;
    EXPECT_FALSE(insttools::readInstallerPreferences(folder / "link.plist", me, &error));
    EXPECT_FALSE(error.empty());

    // Nobody writes to this FIFO, so a blocking open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "fifo.plist").c_str(), 0600), 0);
    EXPECT_FALSE(insttools::readInstallerPreferences(folder / "fifo.plist", me));
    // This file passes the checks on kind and owner and is refused only when its text is parsed.
    EXPECT_FALSE(insttools::readInstallerPreferences(folder.file("bad.plist", "<plist>"), me));
    EXPECT_FALSE(insttools::readInstallerPreferences(folder / "missing.plist", me));

    // The skip leaves the test here; the checks above have already run for an ordinary account.
    if (me != 0) GTEST_SKIP() << "a file of a third account needs root to make";
    ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
    // The file now belongs to 4242: a login user 1000 does not match, 4242 does, and without a
    // login user only root's files are left.
    EXPECT_FALSE(insttools::readInstallerPreferences(file, 1000u));
    EXPECT_TRUE(insttools::readInstallerPreferences(file, 4242u));
    EXPECT_FALSE(insttools::readInstallerPreferences(file, std::nullopt));
}

// The writer rewrote the file in place through its /tmp path and left it 0777: now it keeps the
// file's owner and its mode (less group's and others' write), its format and its other keys, and
// writes only a file that counts.
TEST(InstallerPreferences, SetsAValueKeepingOwnerModeAndFormat) {
    const orvel::test::TempFolder folder("insttools");
    const uid_t me = ::geteuid();
    // The kept mode is the old one masked with 07755: 0666 becomes 0644 and 0777 becomes 0755,
    // while 0644 and 0600 have no write right to lose.
    const struct {
        mode_t mode;
        orvel::PlistFormat format;
        mode_t kept;
    } cases[] = {
        {0644, orvel::PlistFormat::Xml, 0644},
        {0600, orvel::PlistFormat::Binary, 0600},
        {0666, orvel::PlistFormat::Xml, 0644},
        {0777, orvel::PlistFormat::Xml, 0755},
    };
    for (const auto& c : cases) {
        const auto file = folder / "installer.plist";
        ASSERT_TRUE(
            orvel::writePlistFile(file, Value(Value::Dictionary{{"InstallRegion", Value("JP")}}), c.format));
        // Set outright, because the mode of a newly written file need not be the one this row asks
        // for.
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (me == 0) {
            // Uid and gid differ so that a mix-up of the two would show. The writer runs as root
            // here, and a replacement file would be root's unless it is given the old owner.
            ASSERT_EQ(::chown(file.c_str(), 4242, 4243), 0);
        }
        std::string error;
        // The login uid has to be the file's owner, or the setter would refuse before writing.
        EXPECT_TRUE(insttools::setInstallerPreferencesValue(file, me == 0 ? 4242u : me, "TPYEnableAutoLaunch",
                                                            Value(true), &error))
            << error;
        struct stat status {};
        ASSERT_EQ(::lstat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.kept) << std::oct << c.mode;
        if (me == 0) {
            EXPECT_EQ(std::pair(status.st_uid, status.st_gid), std::pair(4242u, 4243u));
        }
        const auto read = orvel::readPlistFile(file);
        ASSERT_TRUE(read);
        // Comparing the whole dictionary shows that the old key is still there and nothing but the
        // new one was added.
        EXPECT_EQ(*read.value, Value(Value::Dictionary{{"InstallRegion", Value("JP")},
                                                       {"TPYEnableAutoLaunch", Value(true)}}));
        // Looks at the raw bytes, since a reader that takes both formats would hide a change from
        // one to the other.
        EXPECT_EQ(orvel::test::fileText(file).starts_with("bplist"), c.format == orvel::PlistFormat::Binary);
    }
    // Nothing is made, followed or replaced where no file counts.
    const auto target = folder.file("target.plist", "<plist><dict/></plist>");
    std::filesystem::create_symlink(target, folder / "link.plist");
    ASSERT_EQ(::mkfifo((folder / "fifo.plist").c_str(), 0600), 0);
    // The setter changes files that exist and count; it does not create a missing one, and writing
    // by rename must not replace the link or the FIFO either.
    for (const char* name : {"missing.plist", "link.plist", "fifo.plist"}) {
        std::string error;
        EXPECT_FALSE(insttools::setInstallerPreferencesValue(folder / name, me, "k", Value(true), &error))
            << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.plist"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.plist"));
    EXPECT_EQ(orvel::test::fileText(target), "<plist><dict/></plist>");
    // An array parses well but has no place for a key, so the setter gives up before it writes.
    EXPECT_FALSE(insttools::setInstallerPreferencesValue(
        folder.file("array.plist", "<plist><array/></plist>"), me, "k", Value(true)));
    EXPECT_EQ(orvel::test::fileText(folder / "array.plist"), "<plist><array/></plist>");
    if (me != 0) GTEST_SKIP() << "a file of a third account needs root to make";
    const auto strangers = folder.file("strangers.plist", "<plist><dict/></plist>");
    ASSERT_EQ(::chown(strangers.c_str(), 4242, 4242), 0);
    // The file is neither root's nor that of login user 1000. Root could write it all the same, so
    // the refusal comes from the ownership rule and not from file rights.
    EXPECT_FALSE(insttools::setInstallerPreferencesValue(strangers, 1000u, "k", Value(true)));
    EXPECT_EQ(orvel::test::fileText(strangers), "<plist><dict/></plist>");
}

// Root (the installer runs Tepsy and setupquery as root) reads and writes no file through a folder
// link another user made on the way to it.
TEST(InstallerPreferences, GoesThroughNoFolderLinkOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "an account of its own needs root";
    const orvel::test::ThrowawayAccount owner("ovip");
    const auto& user = owner.account();
    const orvel::test::TempFolder folder("insttools");
    // The target is a regular file of root, which the check on the file alone would accept; only
    // the way through the user's link can make the calls fail.
    const auto rootOnly = folder.folder("rootonly");
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0700), 0);
    const std::string kept = "<plist><dict><key>InstallRegion</key><string>JP</string></dict></plist>";
    const auto target = folder.file("rootonly/installer.plist", kept);
    const auto own = folder.folder("own");
    ASSERT_EQ(::chown(own.c_str(), user.uid, user.gid), 0);
    const auto link = own / "link";
    std::filesystem::create_directory_symlink(rootOnly, link);
    // lchown changes the link itself; chown would follow it and give the root-only folder to the
    // user.
    ASSERT_EQ(::lchown(link.c_str(), user.uid, user.gid), 0);
    const auto file = link / "installer.plist";
    // Being the login user makes a person's files count, but not the folder links they own, so
    // both rounds must fail alike.
    for (const std::optional<uid_t> login : {std::optional<uid_t>(), std::optional<uid_t>(user.uid)}) {
        std::string error;
        EXPECT_FALSE(insttools::readInstallerPreferences(file, login, &error));
        // The wording is checked because a missing file or a wrong owner would make the read fail
        // as well, for another reason.
        EXPECT_NE(error.find("a link another user could have placed is not followed"), std::string::npos)
            << error;
        EXPECT_FALSE(
            insttools::setInstallerPreferencesValue(file, login, "TPYEnableAutoLaunch", Value(true)));
    }
    EXPECT_EQ(orvel::test::fileText(target), kept);
    // One entry means that the refused write left no temporary file beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rootOnly), {}), 1);
    // A link of root's own in root's folder is followed, and the write lands where it leads.
    std::filesystem::create_directory_symlink(rootOnly, folder / "rootlink");
    // No login uid is needed, as both the link and the file it leads to belong to root.
    EXPECT_TRUE(insttools::readInstallerPreferences(folder / "rootlink/installer.plist", std::nullopt));
    EXPECT_TRUE(insttools::setInstallerPreferencesValue(folder / "rootlink/installer.plist", std::nullopt,
                                                        "TPYEnableAutoLaunch", Value(true)));
    // Read through the real path, to show that the write reached the target folder and did not
    // replace the link.
    EXPECT_NE(orvel::test::fileText(target).find("TPYEnableAutoLaunch"), std::string::npos);
}

}  // namespace
