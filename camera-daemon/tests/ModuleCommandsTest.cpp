#include "HandlerFiles.h"
#include "ModuleCommands.h"

#include "orvel/paths.h"

#include <gtest/gtest.h>

#include "FileText.h"
#include "WaitFor.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

using orvel::test::fileText;

namespace nimbrel {

namespace {}  // namespace

TEST(ModuleCommands, LauncherThatFailsAndNoModuleRunning) {
    HandlerFolder folder("nimbrel-module");
    std::filesystem::path bundle = folder.path / "Kavrel.app";
    std::filesystem::create_directories(bundle / "Contents/Frameworks");
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    folder.Write("Kavrel.app/Contents/Frameworks/OvtKavrelAutoLauncher", "#!/bin/sh\nexit 1\n", 0755);

    EXPECT_EQ(ModuleExecutable(bundle), bundle / "Contents/MacOS/Kavrel");
    EXPECT_EQ(StartIcaCommand(bundle), 0);  // the launcher declined: nothing more is done
    // A bundle that does not exist has a status of its own, unlike a launcher that fails, which
    // still gives 0.
    EXPECT_EQ(StartIcaCommand(folder.path / "Missing.app"), -43);
    EXPECT_EQ(QuitIcaCommand(bundle), -1);
    // Dropping a device from a module that is not running counts as done, whereas quitting one
    // gives -1.
    EXPECT_EQ(StopIcaCommand(bundle, "ptpip://127.0.0.1:15740/{X}"), 0);
}

TEST(ModuleCommands, StartDropAndQuitReachARunningModule) {
    HandlerFolder folder("nimbrel-module-run");
    const std::filesystem::path root = folder.path / "root";
    const std::filesystem::path bundle = folder.path / "Kavrel.app";
    const std::filesystem::path record = folder.path / "record.txt";
    const std::filesystem::path ready = folder.path / "ready.txt";
    std::filesystem::create_directories(bundle / "Contents/Frameworks");
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    std::filesystem::create_directories(root);
    std::filesystem::copy_file(NIMBREL_STAND_IN_MODULE, bundle / "Contents/MacOS/Kavrel");
    // The launcher starts the module in the background and returns once it serves.
    folder.Write("Kavrel.app/Contents/Frameworks/OvtKavrelAutoLauncher",
                 "#!/bin/sh\n'" + (bundle / "Contents/MacOS/Kavrel").string() + "' '" + root.string() +
                     "' '" + record.string() + "' '" + ready.string() +
                     "' &\nfor i in $(seq 400); do [ -s '" + ready.string() +
                     "' ] && exit 0; /bin/sleep 0.05; done\nexit 1\n",
                 0755);
    orvel::paths::setRoot(root);
    // The module outlives its launcher; this process reaps it once it ends.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    EXPECT_EQ(StartIcaCommand(bundle), 0);
    // The ready file holds the module's process ID; the launcher waits up to 20 seconds, 400 times
    // 0.05, for it to be filled.
    pid_t module = std::stoi(fileText(ready));
    // Has to wait in parallel with the quit command: an ended but unreaped process still exists
    // for kill(module, 0), so the check below would fail.
    std::thread reaper([module] { waitpid(module, nullptr, 0); });
    EXPECT_EQ(StopIcaCommand(bundle, "ptpip://127.0.0.1:15740/{G}"), 0);
    // The module writes its record in its own process, hence the polling. The launch message has
    // no body, which leaves the space after "laun".
    EXPECT_TRUE(waitFor([&] { return fileText(record) == "laun \nUNPL ptpip://127.0.0.1:15740/{G}\n"; }))
        << fileText(record);

    EXPECT_EQ(QuitIcaCommand(bundle), 0);
    reaper.join();
    EXPECT_EQ(kill(module, 0), -1);  // ended and gone
    EXPECT_EQ(QuitIcaCommand(bundle), -1);
    EXPECT_EQ(StopIcaCommand(bundle, "ptpip://x"), 0);
    // The subreaper flag and the root apply to the whole process, so they are put back for later
    // tests.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    orvel::paths::setRoot({});
}

}  // namespace nimbrel
