// The staged suite laid out below a temporary test root: the camera simulator speaking PTP, the
// daemon, the module as the daemon starts it for a console user, and icabrowse. Shared by the
// end-to-end test and the download benchmark.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "TestPlaces.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "FileText.h"
#include "NimbrelConfigFile.h"
#include "SimProcess.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/processes.h"

namespace kavrel::test {

using orvel::test::fileText;

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a program (a path, or a name looked up along PATH) to its end in `cwd` with `home` as HOME;
// its standard output and error.
inline Outcome RunProgram(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& home) {
    Outcome run;
    const fs::path outputFile = home / "run.out";
    const auto program = orvel::programOnPath(argv.front());
    if (!program) {
        run.output = argv.front() + " is not along PATH";
        return run;
    }
    const orvel::UniqueFd output(::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    orvel::SpawnRequest request;
    request.program = *program;
    request.arguments.assign(argv.begin() + 1, argv.end());
    request.environment = orvel::ownEnvironmentWith({"HOME=" + home.string()});
    request.workingFolder = cwd;
    request.standardOutput = request.standardError = output.get();
    request.endsWithStarter = true;
    try {
        run.status = orvel::runProcess(request);
    } catch (const std::system_error& error) {
        run.output = error.what();
        return run;
    }
    run.output = fileText(outputFile);
    return run;
}

// Every regular file below `folder` by name, with its bytes.
inline std::map<std::string, std::string> FilesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = fileText(entry.path());
    return files;
}

class KavrelSuite {
public:
    // Lays the suite out; `tag` makes the camera and daemon identifiers unique among concurrent runs.
    explicit KavrelSuite(unsigned tag) : top(folder.path()) {
        char guid[40];
        std::snprintf(guid, sizeof guid, "{7C3D5B21-9F42-4A6C-8D3E-%012X}", tag);
        cameraGuid = guid;
        const std::string daemonGuid = "{5E1A7C93-2B64-4F08-9D1C-" + cameraGuid.substr(25);
        for (const char* place : {"lib/orvel", "etc/orvel/Pirrow", "root/run/orvel", "pictures", "home"})
            fs::create_directories(top / place);
        // Programs find their configuration and each other by their own places: copies, not links.
        fs::copy_file(kStage / "lib/orvel/Nimbrel", top / "lib/orvel/Nimbrel");
        for (const char* bundle : {"Ptpsock.framework", "Kavrel.app"})
            fs::copy(kStage / "lib/orvel" / bundle, top / "lib/orvel" / bundle, fs::copy_options::recursive);
        for (const fs::directory_entry& entry : fs::directory_iterator(kStage / "lib"))
            if (!entry.is_directory())
                fs::create_symlink(entry.path(), top / "lib" / entry.path().filename());
        orvel::test::writeNimbrelConfig(top / "lib/orvel", top / "paired.txt", daemonGuid, top / "root");
        std::string line = fileText(kStage / "etc/orvel/Pirrow/Kavrel.ini");
        line.replace(0, line.find(' '), daemonGuid);
        std::ofstream(top / "etc/orvel/Pirrow/Kavrel.ini") << line;
        ::chmod((top / "etc/orvel/Pirrow/Kavrel.ini").c_str(), 0644);
    }

    ~KavrelSuite() {
        StopDaemon();
        for (const orvel::ProcessInfo& module : orvel::findProcesses(ModuleExecutable()))
            ::kill(module.pid, SIGKILL);
    }

    fs::path ModuleExecutable() const { return top / "lib/orvel/Kavrel.app/Contents/MacOS/Kavrel"; }

    // `cameras` paired simulators serving `pictures` (the first logs to camera.log and takes
    // `simArgs`), then the daemon; false when any does not come up.
    bool StartCameraAndDaemon(const std::vector<std::string>& simArgs = {}, int cameras = 1) {
        std::ofstream conf(top / "etc/orvel/ptpsock-cameras.conf");
        std::ofstream paired(top / "paired.txt");
        for (int i = 0; i < cameras; ++i) {
            std::string guid = cameraGuid;
            guid[guid.size() - 13] = char('0' + i);  // the first digit of the GUID's last group
            std::vector<std::string> args = {"--guid",        guid,        "--name",
                                             "Studio camera", "--objects", (top / "pictures").string()};
            if (i == 0) {
                args.insert(args.end(), {"--log", (top / "camera.log").string()});
                args.insert(args.end(), simArgs.begin(), simArgs.end());
            }
            sims.push_back(std::make_unique<SimProcess>(args));
            if (sims.back()->port() == 0) return false;
            conf << "127.0.0.1 " << sims.back()->port() << " " << guid
                 << " 04B0 0427 00010000 PTP Studio camera\n";
            paired << "1 " << guid << " \"Studio " << i << "\" 04B0 0427\r\n";
        }
        conf.close();
        paired.close();
        sim = sims.front().get();
        return StartDaemon();
    }

    // The daemon alone (the cameras run on); false when it does not come up.
    bool StartDaemon() {
        // A daemon that ended leaves its pid file: only a new one says this one serves.
        for (const fs::directory_entry& entry : fs::directory_iterator(top / "root/run/orvel"))
            if (entry.path().extension() == ".pid") fs::remove(entry.path());
        orvel::SpawnRequest request;
        request.program = top / "lib/orvel/Nimbrel";
        request.environment = orvel::ownEnvironment();
        // A test that aborts leaves no daemon (nor its module) behind.
        request.endsWithStarter = true;
        try {
            daemon = orvel::spawnProcess(request);
        } catch (const std::system_error&) {
            return false;
        }
        // The daemon ends any module left from before it serves: the module is started after that.
        return waitFor([&] {
            for (const fs::directory_entry& entry : fs::directory_iterator(top / "root/run/orvel"))
                if (entry.path().extension() == ".pid") return true;
            return false;
        });
    }

    void StopDaemon() {
        if (daemon > 0) {
            ::kill(daemon, SIGTERM);
            ::waitpid(daemon, nullptr, 0);
            daemon = -1;
        }
    }

    Outcome Browse(std::vector<std::string> args, const fs::path& cwd) {
        args.insert(args.begin(), {(kStage / "bin/icabrowse").string(), "--root", (top / "root").string()});
        return RunProgram(args, cwd, top / "home");
    }

    void StartIca() {
        RunProgram(
            {(top / "lib/orvel/Nimbrel").string(), "startICA", (top / "lib/orvel/Kavrel.app").string()},
            top / "home", top / "home");
    }

    // The cameras the module serves, as icabrowse --auto-detect lists them (model, location).
    std::vector<std::string> DetectedCameras() {
        Outcome detected = Browse({"--auto-detect"}, top / "home");
        std::vector<std::string> cameras;
        std::istringstream lines(detected.output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Studio camera\t", 0) == 0) cameras.push_back(line);
        return cameras;
    }

    // What the daemon does for a console user, run until the module serves `cameras` cameras.
    bool StartModule(size_t cameras = 1) {
        return waitFor(
            [&] {
                StartIca();
                return DetectedCameras().size() >= cameras;
            },
            std::chrono::seconds(30));
    }

    // What the daemon does to end the module.
    void QuitModule() {
        RunProgram({(top / "lib/orvel/Nimbrel").string(), "quitICA", (top / "lib/orvel/Kavrel.app").string()},
                   top / "home", top / "home");
    }

    // gphoto2 on the simulator, with both PTP/IP connections on its port.
    std::vector<std::string> Gphoto2(const std::string& action) const {
        const std::string port = std::to_string(sim->port());
        return {"gphoto2",  "--port",        "ptpip:127.0.0.1:" + port + ":" + port,
                "--camera", "PTP/IP Camera", action};
    }

    inline static const fs::path kStage = orvel::test::stageFolder();
    orvel::test::TempFolder folder{"kavrel-suite"};
    fs::path top;
    std::string cameraGuid;
    std::vector<std::unique_ptr<SimProcess>> sims;
    SimProcess* sim = nullptr;  // the first camera
    pid_t daemon = -1;
};

}  // namespace kavrel::test
