// The login item: an autostart entry the desktop's own tools accept and start, paths with blanks
// and quotes included.
#include "QNLoginItem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/paths.h"
#include "orvel/processes.h"
#include "orvel/small_file.h"

namespace qn {
namespace {
namespace fs = std::filesystem;

TEST(LoginItem, DueWhenNeverAddedOrTheMinorVersionDiffers) {
    const orvel::Value twelve(std::string("12")), sevenOf10(std::string("10.7")), number(3);
    EXPECT_TRUE(QNLoginItemIsDue(nullptr, "12"));
    EXPECT_FALSE(QNLoginItemIsDue(&twelve, "12"));
    EXPECT_FALSE(QNLoginItemIsDue(&twelve, "13"));  // neither has a minor part
    EXPECT_TRUE(QNLoginItemIsDue(&sevenOf10, "12"));
    EXPECT_TRUE(QNLoginItemIsDue(&sevenOf10, "10.8.1"));
    EXPECT_FALSE(QNLoginItemIsDue(&sevenOf10, "11.7"));
    EXPECT_FALSE(QNLoginItemIsDue(&number, "12"));
}

TEST(LoginItem, TheEntryIsValidAndItsExecLineStartsTheLauncherWhereverItLies) {
    orvel::test::TempFolder folder("quillon login");
    orvel::paths::setRoot(folder.path() / "root");
    // A launcher bundle in a folder whose name needs quoting and escapes. (GLib looks for the program
    // before it expands "%%", so a '%' in the path is checked by the table above only.)
    const fs::path launcher = folder.path() / "Orvel \"Quillon\" $2 \\x" / "Launch Orvel Quillon 2.app";
    const fs::path program = launcher / "Contents" / "MacOS" / "Launch Orvel Quillon 2";
    fs::create_directories(program.parent_path());
    const fs::path ran = folder.path() / "ran";
    // Written beside and moved into place, so that the file appears whole: waiting for it to exist
    // could otherwise read it between the shell's creating it and echo's writing.
    std::ofstream(program) << "#!/bin/sh\necho \"$0\" \"$@\" > '" << ran.string() << ".part' && mv '"
                           << ran.string() << ".part' '" << ran.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);

    std::string error;
    ASSERT_TRUE(QNWriteLoginItem(launcher, &error)) << error;
    const fs::path entry = QNLoginItemFile(geteuid());
    EXPECT_EQ(entry.filename(), "com.orvel.quillon2.launcher.desktop");
    EXPECT_EQ(entry.parent_path().filename(), "autostart");
    EXPECT_EQ(entry.string().rfind((folder.path() / "root").string(), 0), 0u);

    orvel::SpawnRequest validate{
        "/usr/bin/desktop-file-validate", {entry.string()}, orvel::ownEnvironment(), {}, {}};
    EXPECT_EQ(orvel::runProcess(validate), 0) << orvel::readSmallFile(entry, 4096).value_or("");
    orvel::SpawnRequest start{"/usr/bin/gio", {"launch", entry.string()}, orvel::ownEnvironment(), {}, {}};
    EXPECT_EQ(orvel::runProcess(start), 0);
    ASSERT_TRUE(waitFor([&] { return fs::exists(ran); }));
    // The root goes on to the launcher, and from it to LaunchQuillon and the notifier.
    EXPECT_EQ(orvel::readSmallFile(ran, 4096).value_or(""),
              program.string() + " --root " + (folder.path() / "root").string() + "\n");
    orvel::paths::setRoot({});
}

}  // namespace
}  // namespace qn
