// The staged suite below a test root: the camera simulator speaking PTP, the daemon, the module
// started as the daemon starts it for a console user, and icabrowse downloading through it.
// gphoto2, talking to the same simulator directly, is the judge.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "JpegWithThumbnail.h"
#include "Nimbrel/NimbrelClient.h"
#include "Nimbrel/NimbrelConfig.h"
#include "SimProcess.h"
#include "TempFolder.h"
#include "orvel/processes.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

const fs::path kStage = ORVEL_STAGE_DIR;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a program to its end in `cwd` with `home` as HOME; its standard output and error.
Outcome RunProgram(std::vector<std::string> argv, const fs::path& cwd, const fs::path& home)
{
    const fs::path outputFile = home / "run.out";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::setenv("HOME", home.c_str(), 1);
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    Outcome run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.output = ReadFile(outputFile);
    return run;
}

std::map<std::string, std::string> FilesIn(const fs::path& folder, const std::string& skip = "run.out")
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != skip)
            files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
}

class KavrelEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        char guid[40];
        std::snprintf(guid, sizeof guid, "{7C3D5B21-9F42-4A6C-8D3E-%012X}", unsigned(::getpid()));
        cameraGuid = guid;
        top = folder.path();
        for (const char* folder : {"lib/orvel", "etc/orvel", "root/etc/orvel/Pirrow", "pictures/sub", "home",
                                   "module-files", "gphoto-files", "thumbnails"})
            fs::create_directories(top / folder);
        // Programs find their configuration and each other by their own places: copies, not links.
        fs::copy_file(kStage / "lib/orvel/Nimbrel", top / "lib/orvel/Nimbrel");
        for (const char* bundle : {"Ptpsock.framework", "Kavrel.app"})
            fs::copy(kStage / "lib/orvel" / bundle, top / "lib/orvel" / bundle, fs::copy_options::recursive);
        for (const fs::directory_entry& entry : fs::directory_iterator(kStage / "lib"))
            if (!entry.is_directory())
                fs::create_symlink(entry.path(), top / "lib" / entry.path().filename());
        std::string daemonGuid = "{5E1A7C93-2B64-4F08-9D1C-" + std::string(guid).substr(25);
        std::ofstream(top / "lib/orvel/Pirrow.ini")
            << "TransportFramework Ptpsock.framework\nIcaModule Kavrel.app\nDeviceList " << (top / "paired.txt").string()
            << "\nStackGuid " << daemonGuid << "\nProtocolVersion 00010000\nRootFolder " << (top / "root").string()
            << "\n";
        std::string line = ReadFile(kStage / "etc/orvel/Pirrow/Kavrel.ini");
        line.replace(0, line.find(' '), daemonGuid);
        std::ofstream(top / "root/etc/orvel/Pirrow/Kavrel.ini") << line;
        ::chmod((top / "root/etc/orvel/Pirrow/Kavrel.ini").c_str(), 0644);
        std::ofstream(top / "paired.txt") << "1 " << cameraGuid << " \"Studio\" 04B0 0427\r\n";

        writeJpegWithThumbnail(top / "pictures/IMG_0001.JPG", fakeThumbnail());
        writeJpegWithThumbnail(top / "pictures/A picture with a long name.JPG", fakeThumbnail());
        std::ofstream(top / "pictures/sub/A picture with a long name2.JPG", std::ios::binary)
            << std::string(1500000, 'x') + "tail";
        std::ofstream(top / "pictures/sub/notes.txt") << "plain text";
    }

    void TearDown() override
    {
        if (daemon > 0) {
            ::kill(daemon, SIGTERM);
            ::waitpid(daemon, nullptr, 0);
        }
        for (const orvel::ProcessInfo& module : orvel::findProcesses(ModuleExecutable()))
            ::kill(module.pid, SIGKILL);
        sim.reset();
    }

    fs::path ModuleExecutable() const { return top / "lib/orvel/Kavrel.app/Contents/MacOS/Kavrel"; }

    void StartCameraAndDaemon()
    {
        sim = std::make_unique<SimProcess>(std::vector<std::string>{
            "--guid", cameraGuid, "--name", "Studio camera", "--objects", (top / "pictures").string(), "--log",
            (top / "camera.log").string()});
        ASSERT_NE(sim->port(), 0);
        fs::create_directories(top / "root/run/orvel");
        std::ofstream(top / "etc/orvel/ptpsock-cameras.conf")
            << "127.0.0.1 " << sim->port() << " " << cameraGuid << " 04B0 0427 00010000 PTP Studio camera\n";
        daemon = ::fork();
        if (daemon == 0) {
            std::string program = (top / "lib/orvel/Nimbrel").string();
            char* argv[] = {program.data(), nullptr};
            ::execve(argv[0], argv, environ);
            ::_exit(127);
        }
        // The daemon ends any module left from before it serves: the module is started after that.
        ASSERT_TRUE(waitFor([&] {
            for (const fs::directory_entry& entry : fs::directory_iterator(top / "root/run/orvel"))
                if (entry.path().extension() == ".pid")
                    return true;
            return false;
        }));
    }

    Outcome Browse(std::vector<std::string> args, const fs::path& cwd)
    {
        args.insert(args.begin(), {(kStage / "bin/icabrowse").string(), "--root", (top / "root").string()});
        return RunProgram(args, cwd, top / "home");
    }

    // What the daemon does for a console user, run until the module serves the camera.
    bool StartModule()
    {
        return waitFor(
            [&] {
                RunProgram({(top / "lib/orvel/Nimbrel").string(), "startICA", (top / "lib/orvel/Kavrel.app").string()},
                    top / "home", top / "home");
                Outcome detected = Browse({"--auto-detect"}, top / "home");
                return detected.status == 0 && detected.output.find("Studio camera") != std::string::npos;
            },
            std::chrono::seconds(30));
    }

    std::vector<std::string> Gphoto2Camera() const
    {
        const std::string port = std::to_string(sim->port());
        return {"gphoto2", "--port", "ptpip:127.0.0.1:" + port + ":" + port, "--camera", "PTP/IP Camera"};
    }

    std::string cameraGuid;
    orvel::test::TempFolder folder{"kavrel-e2e"};
    fs::path top;
    std::unique_ptr<SimProcess> sim;
    pid_t daemon = -1;
};

TEST_F(KavrelEndToEnd, ListsAndDownloadsThroughTheModuleAsGphoto2DoesDirectly)
{
    StartCameraAndDaemon();
    ASSERT_TRUE(StartModule()) << ReadFile(top / "home/run.out");

    Outcome listed = Browse({"--list-files"}, top / "home");
    ASSERT_EQ(listed.status, 0) << listed.output;
    for (const char* name : {"IMG_0001.JPG", "A picture with a long name.JPG", "A picture with a long name2.JPG",
                             "notes.txt"})
        EXPECT_NE(listed.output.find(std::string("\t") + name + "\t"), std::string::npos) << name << "\n" << listed.output;
    EXPECT_NE(listed.output.find("\t1500004\n"), std::string::npos) << listed.output;

    Outcome files = Browse({"--get-all-files"}, top / "module-files");
    ASSERT_EQ(files.status, 0) << files.output;
    std::map<std::string, std::string> pictures = FilesIn(top / "pictures");
    EXPECT_EQ(FilesIn(top / "module-files"), pictures);
    Outcome again = Browse({"--get-file", "1"}, top / "module-files");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("-1."), std::string::npos) << "an existing file is never replaced: " << again.output;

    Outcome thumbnails = Browse({"--get-all-thumbnails", "--get-device-picture"}, top / "thumbnails");
    ASSERT_EQ(thumbnails.status, 0) << thumbnails.output;
    for (const char* name : {"IMG_0001", "A picture with a long name"}) {
        fs::copy_file(top / "pictures" / (std::string(name) + ".JPG"), top / "home" / (std::string(name) + ".JPG"),
                      fs::copy_options::overwrite_existing);
        // exiv2 answers a non-zero status for some files whose thumbnail it did write: the file judges.
        Outcome extracted = RunProgram({"exiv2", "-f", "-et", std::string(name) + ".JPG"}, top / "home", top / "home");
        ASSERT_TRUE(fs::exists(top / "home" / (std::string(name) + "-thumb.jpg"))) << extracted.output;
        EXPECT_EQ(ReadFile(top / "thumbnails" / ("thumb_" + std::string(name) + ".JPG")),
                  ReadFile(top / "home" / (std::string(name) + "-thumb.jpg")))
            << name;
    }
    std::string png = ReadFile(top / "thumbnails/device.png");
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], 6) << "RGBA";
    Outcome pnm = RunProgram({"pngtopnm", (top / "thumbnails/device.png").string()}, top / "home", top / "home");
    EXPECT_EQ(pnm.status, 0);
    EXPECT_EQ(pnm.output.substr(0, 9), "P6\n48 48\n");

    // Disabling the camera makes the daemon drop it from the module, which then quits.
    ASSERT_TRUE(LoadDriverConfig((top / "lib/orvel").c_str()));
    std::wstring guid(cameraGuid.begin(), cameraGuid.end());
    EXPECT_EQ(NimbrelDisableDevice(guid.c_str()), 0);
    EXPECT_TRUE(waitFor([&] { return orvel::findProcesses(ModuleExecutable()).empty(); }))
        << "the module did not quit";

    // The judge: gphoto2 on the same camera names the same files and sizes and gets the same bytes.
    std::vector<std::string> gphoto2 = Gphoto2Camera();
    gphoto2.push_back("--list-files");
    ASSERT_TRUE(waitFor([&] { return RunProgram(gphoto2, top / "home", top / "home").status == 0; }));
    Outcome judged = RunProgram(gphoto2, top / "home", top / "home");
    for (const auto& [name, bytes] : pictures) {
        EXPECT_NE(judged.output.find(name), std::string::npos) << name << "\n" << judged.output;
        EXPECT_NE(listed.output.find(name + "\t" + std::to_string(bytes.size())), std::string::npos) << name;
    }
    gphoto2.back() = "--get-all-files";
    Outcome downloaded = RunProgram(gphoto2, top / "gphoto-files", top / "home");
    ASSERT_EQ(downloaded.status, 0) << downloaded.output;
    EXPECT_EQ(FilesIn(top / "gphoto-files"), pictures);
}

}  // namespace
