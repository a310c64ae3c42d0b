// LaunchQuillon's entry: messages on standard error as "<name>[<pid>] <text>", status 0 always.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "QNMain.h"
#include "orvel/paths.h"
#include "orvel/processes.h"

int main(int argc, char** argv) {
    std::string name = "LaunchQuillon";
    if (argc > 0 && argv[0] && *argv[0]) {
        const std::string invoked = argv[0];
        const auto slash = invoked.find_last_of('/');
        if (slash == std::string::npos || slash + 1 < invoked.size()) name = invoked.substr(slash + 1);
    }
    const long pid = static_cast<long>(getpid());
    const auto write = [&](const std::string& line) {
        std::fprintf(stderr, "%s[%li] %s\n", name.c_str(), pid, line.c_str());
    };
    std::vector<std::string> arguments(argv, argv + argc);
    // The usage on standard output for a person who asks; every other message keeps its form above
    // and the status 0, as the notifier's callers expect.
    if (arguments.size() == 2 && arguments[1] == "--help") {
        std::printf(
            "usage: %s [--root FOLDER] LAUNCH-TYPE [-OnlyLaunched YES|NO]\n"
            "Hands the launch type to the running notifier Orvel Quillon 2, or starts it.\n",
            name.c_str());
        qnlaunch::QNMain(std::move(arguments), orvel::ownExecutable(), [](const std::string& line) {
            std::printf("%s\n", line.c_str());
        }).printAbout();
        return 0;
    }
    // "--root <folder>" first among the options moves the launch file, the notifier's socket and the
    // notifier it starts below that folder, as the notifier's own option does (tests and demos).
    if (arguments.size() > 1 && arguments[1] == "--root") {
        if (arguments.size() < 3 || arguments[2].empty()) {
            write("<!> --root needs a folder");
            return 0;
        }
        orvel::paths::setRoot(arguments[2]);
        arguments.erase(arguments.begin() + 1, arguments.begin() + 3);
    }
    try {
        // Its own place from the system, never from argv[0]: its property list lies beside it.
        qnlaunch::QNMain tool(std::move(arguments), orvel::ownExecutable(), write);
        tool.run();
    } catch (const std::exception& error) {
        write(std::string("<!> exception[") + error.what() + "]");
    }
    return 0;
}
