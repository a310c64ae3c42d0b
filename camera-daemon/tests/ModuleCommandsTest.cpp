#include "HandlerFiles.h"
#include "ModuleCommands.h"

#include <gtest/gtest.h>

TEST(ModuleCommands, LauncherThatFailsAndNoModuleRunning)
{
    HandlerFolder folder("nimbrel-module");
    std::filesystem::path bundle = folder.path / "Kavrel.app";
    std::filesystem::create_directories(bundle / "Contents/Frameworks");
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    folder.Write("Kavrel.app/Contents/Frameworks/OvtKavrelAutoLauncher", "#!/bin/sh\nexit 1\n", 0755);

    EXPECT_EQ(ModuleExecutable(bundle), bundle / "Contents/MacOS/Kavrel");
    EXPECT_EQ(StartIcaCommand(bundle), 0);  // the launcher declined: nothing more is done
    EXPECT_EQ(StartIcaCommand(folder.path / "Missing.app"), -43);
    EXPECT_EQ(QuitIcaCommand(bundle), -1);
    EXPECT_EQ(StopIcaCommand(bundle, "ptpip://127.0.0.1:15740/{X}"), 0);
}
