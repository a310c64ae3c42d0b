/*
 * Tests reading Pirrow.ini: key and value forms, path resolution, refused files, and the port
 * taken from the run files. Each test writes real files into a folder of its own and parses them
 * from there. The path root is state of the whole process, so the fixture resets it after each
 * test.
 */
#include "Nimbrel/NimbrelConfig.h"
#include "orvel/paths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace nimbrel {

namespace fs = std::filesystem;

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test programs that run at the same time out of each
        // other's files.
        folder = fs::temp_directory_path() / ("nimbrel-config-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        orvel::paths::setRoot({});
        fs::remove_all(folder);
    }

    bool Parse(const std::string& text, NimbrelConfig& config) {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // it is parsed.
        std::ofstream(folder / "Pirrow.ini", std::ios::binary) << text;
        return ParseDriverConfig((folder / "Pirrow.ini").string(), config);
    }

    fs::path folder;
};

// Holds the required keys except StackGuid, so a test adds that one itself, or leaves it out to
// see the file refused.
constexpr const char* kRequired = "TransportFramework /t\nIcaModule /m\nDeviceList /d\n";

TEST_F(ConfigTest, ReadsKeysPathsAndVersionForms) {
    NimbrelConfig config;
    ASSERT_TRUE(
        Parse("TransportFramework Ptpsock.bundle\r\nIcaModule /opt/Kavrel.app\n"
              "DeviceList\nlists/paired.txt\nStackGuid two words\nUnknownKey x\n"
              "ProtocolVersion 0x20004\nRequireExactVersion 1\n",
              config));
    // A relative path is resolved against the folder that holds the configuration, not the working
    // directory.
    EXPECT_EQ(config.TransportFramework, folder.string() + "/Ptpsock.bundle");
    EXPECT_EQ(config.IcaModule, "/opt/Kavrel.app");
    EXPECT_EQ(config.DeviceList, folder.string() + "/lists/paired.txt");  // key alone on its line
    EXPECT_EQ(config.StackGuid, "two words");
    EXPECT_EQ(config.ProtocolVersion, 0x20004u);
    EXPECT_EQ(config.RequireExactVersion, 1);
    // StackGuid becomes part of the run files' names, with its space kept.
    EXPECT_EQ(config.pidFile, "/run/orvel/Nimbrel-two words.pid");
    EXPECT_EQ(config.portFile, "/run/orvel/Nimbrel-two words.port");

    ASSERT_TRUE(Parse(std::string(kRequired) + "StackGuid a\nStackGuid b\nProtocolVersion 20004\n", config));
    EXPECT_EQ(config.StackGuid, "b");  // the later entry wins
    // The version is read as hexadecimal with or without 0x; as a decimal number 20004 would be
    // 0x4E24.
    EXPECT_EQ(config.ProtocolVersion, 0x20004u);
    // The same object was 1 after the first parse, so this shows that a key missing from the new
    // file goes back to its default.
    EXPECT_EQ(config.RequireExactVersion, 0);
}

TEST_F(ConfigTest, RefusesIncompleteOrUnsafeConfigurations) {
    // Each text has one defect. The 250-character path is short enough as a value, but becomes too
    // long once the test folder is put before it.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"no StackGuid", kRequired},
        {"StackGuid naming a folder", std::string(kRequired) + "StackGuid ../../etc/x\n"},
        {"no DeviceList", "TransportFramework /t\nIcaModule /m\nStackGuid g\n"},
        {"value too long", std::string(kRequired) + "StackGuid " + std::string(300, 'g') + "\n"},
        {"relative path too long",
         "TransportFramework " + std::string(250, 'p') + "\nIcaModule /m\nDeviceList /d\nStackGuid g\n"},
        {"value missing at the end", std::string(kRequired) + "StackGuid"},
    };
    for (const Case& c : cases) {
        NimbrelConfig config;
        // A value left from earlier use must not survive a refused file, so a caller that ignores
        // the result finds no old StackGuid.
        config.StackGuid = "stale";
        EXPECT_FALSE(Parse(c.text, config)) << c.name;
        EXPECT_TRUE(config.StackGuid.empty()) << c.name;
    }
    NimbrelConfig config;
    EXPECT_FALSE(ParseDriverConfig((folder / "missing.ini").string(), config));
}

TEST_F(ConfigTest, RelativePathMustLeaveRoomForItsTerminator) {
    const std::string base = "/cfg";
    // folder + "/" + value + terminator: 254 bytes of path fit, 255 do not.
    std::string fits(255 - base.size() - 2, 'v');
    // Here fits has 255 - 4 - 2 = 249 characters, and "/cfg/" adds 5, which makes the 254 that are
    // allowed.
    std::string value = fits;
    ASSERT_TRUE(ResolveConfigPath(value, base));
    EXPECT_EQ(value, base + "/" + fits);

    std::string tooLong = fits + "v";
    value = tooLong;
    EXPECT_FALSE(ResolveConfigPath(value, base));
    EXPECT_EQ(value, tooLong);  // left as it was

    // At 255 characters this is as long as the joined path refused above, yet it passes because
    // nothing is put before an absolute path.
    value = "/" + std::string(254, 'a');
    EXPECT_TRUE(ResolveConfigPath(value, base));  // absolute paths stay
}

TEST_F(ConfigTest, TestRootHoldsRunFilesAndReadsThePort) {
    // RootFolder is given as "root", which resolves to this folder below the test folder.
    fs::create_directories(folder / "root/run/orvel");
    NimbrelConfig config;
    std::string text = std::string(kRequired) + "StackGuid g\nRootFolder root\n";
    ASSERT_TRUE(Parse(text, config));
    EXPECT_EQ(config.portFile, folder.string() + "/root/run/orvel/Nimbrel-g.port");
    // The handler files belong to the installed suite: the test root does not move them.
    EXPECT_EQ(config.handlerFolder, orvel::paths::handlerRegistrationFolder().string());
    // Neither run file exists yet; that gives port 0 and is no parse error.
    EXPECT_EQ(config.port, 0);

    // This process stands in for the daemon the pid file names.
    std::ofstream(folder / "root/run/orvel/Nimbrel-g.pid") << getpid() << "\n";
    // Values that are no usable port, such as 70000 above 65535, text or a negative number, read
    // as 0 while the parse itself still succeeds.
    struct Case {
        const char* content;
        int32_t port;
    } cases[] = {{"40123\n", 40123}, {"0\n", 0}, {"70000\n", 0}, {"junk", 0}, {"-5", 0}};
    for (const Case& c : cases) {
        std::ofstream(folder / "root/run/orvel/Nimbrel-g.port") << c.content;
        ASSERT_TRUE(Parse(text, config));
        EXPECT_EQ(config.port, c.port) << c.content;
    }
}

// A program that reads the daemon's configuration while it runs (the camera module's client, the
// wizard through it) keeps its own places: other threads may be reading them.
TEST_F(ConfigTest, ReadingAConfigurationLeavesTheProcessRootAlone) {
    // Pairs a root already set in the process with a root named in the file or not. The run folder
    // must follow the file alone: with "/elsewhere" set and none in the file it is still
    // /run/orvel.
    const struct {
        const char* processRoot;
        const char* configRoot;  // nullptr: the file names none
        const char* runFolder;   // below the test folder; nullptr: the system's own
    } cases[] = {
        {"", "root", "root/run/orvel"},
        {"/elsewhere", "root", "root/run/orvel"},
        {"/elsewhere", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("process root '") + c.processRoot + "', configuration root " +
                     (c.configRoot ? c.configRoot : "none"));
        orvel::paths::setRoot(c.processRoot);
        std::string text = std::string(kRequired) + "StackGuid g\n";
        if (c.configRoot) text += std::string("RootFolder ") + c.configRoot + "\n";
        std::ofstream(folder / "Pirrow.ini", std::ios::binary) << text;
        // Unlike Parse, this fills the process-wide configuration that NimbrelConfiguration
        // returns.
        ASSERT_TRUE(LoadDriverConfig(folder.c_str()));
        // The root set before loading must still be there afterwards.
        EXPECT_EQ(orvel::paths::root(), fs::path(c.processRoot));
        const fs::path runFolder = c.runFolder ? folder / c.runFolder : fs::path("/run/orvel");
        EXPECT_EQ(NimbrelConfiguration().pidFile, (runFolder / "Nimbrel-g.pid").string());
    }
}

// A port file left by a daemon that is gone names a port anything may hold by now.
TEST_F(ConfigTest, APortCountsOnlyWhileThePidFileNamesALiveProcess) {
    fs::create_directories(folder / "root/run/orvel");
    // The port file stays the same for all cases, so only the pid file decides the result.
    std::ofstream(folder / "root/run/orvel/Nimbrel-g.port") << "40123\n";
    const std::string text = std::string(kRequired) + "StackGuid g\nRootFolder root\n";
    // A child that has ended and been reaped: its pid names no process.
    pid_t gone = fork();
    // _exit ends the child without running the exit handlers or flushing the buffers it copied
    // from the test program.
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // Reaping matters: until it is waited for, an ended child stays a zombie and its pid still
    // exists.
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    // Zero and negative numbers are listed because system calls such as kill take them for groups
    // of processes, not a single one. The last value does not fit in 64 bits.
    struct Case {
        const char* name;
        std::string pidFile;  // empty: no pid file
        int32_t port;
    } cases[] = {{"live", std::to_string(getpid()) + "\n", 40123},
                 {"no pid file", "", 0},
                 {"ended", std::to_string(gone) + "\n", 0},
                 {"not a pid", "junk\n", 0},
                 {"zero", "0\n", 0},
                 {"negative", "-1\n", 0},
                 {"too large", "99999999999999999999\n", 0}};
    for (const Case& c : cases) {
        // Removes the previous case's file, so that the case without a pid file really has none.
        fs::remove(folder / "root/run/orvel/Nimbrel-g.pid");
        if (!c.pidFile.empty()) std::ofstream(folder / "root/run/orvel/Nimbrel-g.pid") << c.pidFile;
        NimbrelConfig config;
        // An outdated pid file only costs the port; the configuration still counts as valid.
        ASSERT_TRUE(Parse(text, config));
        EXPECT_EQ(config.port, c.port) << c.name;
    }
}

}  // namespace nimbrel
