// textmatch: compares strings for the installer's scripts and answers through the exit status.
#include <cstdio>

#include "TextMatch.h"

int main(int argc, char** argv) {
    try {
        return textmatch::run(std::vector<std::string>(argv, argv + argc), stdout, stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "textmatch: %s\n", e.what());
        return textmatch::kExitBadArguments;
    }
}
