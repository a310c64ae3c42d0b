// pidwatch: tells the installer's scripts through the exit status whether an application runs.
#include <cstdio>
#include <system_error>

#include "PidWatch.h"

int main(int argc, char** argv) {
    try {
        std::error_code ignored;
        return pidwatch::run(std::vector<std::string>(argv, argv + argc),
                             std::filesystem::current_path(ignored), stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pidwatch: %s\n", e.what());
        return pidwatch::kExitBadArguments;
    }
}
