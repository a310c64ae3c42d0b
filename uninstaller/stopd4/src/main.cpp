// stopd4: stops a daemon's unit for the uninstaller (run as root).
#include <cstdio>
#include <exception>

#include "StopDaemon.h"

int main(int argc, char** argv) {
    try {
        return stopd4::Run(std::vector<std::string>(argv, argv + argc), stopd4::kSystemctl, stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stopd4: %s\n", e.what());
        return stopd4::kExitFailed;
    }
}
