#include "InstallerTools/InstallerPreferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "orvel/plist.h"
#include "orvel/users.h"

namespace {

using insttools::EmptyPath;
using orvel::Value;

const std::string kOwnHome = orvel::userAccountById(::geteuid())->home.string();

TEST(InstallerPreferences, PathFollowsTemporaryPlistPath) {
    const std::string fallback = insttools::defaultInstallerPreferencesPath();
    EXPECT_EQ(fallback, "/tmp/com.orvel.installer.plist");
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
        {Value("~root/inst.plist"), EmptyPath::StaysEmpty, orvel::userAccountById(0)->home.string() + "/inst.plist"},
        {Value("/var//x/./y/../inst.plist"), EmptyPath::UsesDefault, "/var/x/inst.plist"},
    };
    for (const auto& c : cases) {
        Value::Dictionary common;
        if (c.value) common.emplace("TemporaryPlistPath", *c.value);
        EXPECT_EQ(insttools::installerPreferencesPath(common, c.empty).string(), c.path)
            << (c.value ? c.value->description() : "(none)");
    }
}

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
    const uid_t me = ::geteuid();
    const auto read = insttools::readInstallerPreferences(file, me);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read->at("InstallRegion").asString(), "JP");

    std::filesystem::create_symlink(file, folder / "link.plist");
    std::string error;
    EXPECT_FALSE(insttools::readInstallerPreferences(folder / "link.plist", me, &error));
    EXPECT_FALSE(error.empty());

    ASSERT_EQ(::mkfifo((folder / "fifo.plist").c_str(), 0600), 0);
    EXPECT_FALSE(insttools::readInstallerPreferences(folder / "fifo.plist", me));
    EXPECT_FALSE(insttools::readInstallerPreferences(folder.file("bad.plist", "<plist>"), me));
    EXPECT_FALSE(insttools::readInstallerPreferences(folder / "missing.plist", me));

    if (me != 0) GTEST_SKIP() << "a file of a third account needs root to make";
    ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
    EXPECT_FALSE(insttools::readInstallerPreferences(file, 1000u));
    EXPECT_TRUE(insttools::readInstallerPreferences(file, 4242u));
    EXPECT_FALSE(insttools::readInstallerPreferences(file, std::nullopt));
}

}  // namespace
