// textmatch: compares strings for the installer's scripts and answers through the exit status.
#include <cstdio>

#include "InstallerTools/HelpOption.h"
#include "TextMatch.h"

namespace {

// The statuses listed here are the kExit constants of TextMatch.h, and the two must change
// together.
constexpr std::string_view kUsage =
    "usage: textmatch [-string] <text> -compare|-hasPrefix|-hasSuffix <other>\n"
    "                 [-options CaseInsensitive Literal Backwards Anchored Numeric] [-v]\n"
    "       textmatch -h   (the usage in Japanese)\n"
    "Exit status: 0 same or found, 1 ascending or absent, 2 descending, 22 usage or error.\n";

}  // namespace

// An exception becomes status 22 with a message on standard error, so a script cannot take a
// failure for one of the answers 0, 1 or 2.
int main(int argc, char** argv) {
    try {
        if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
        return textmatch::run(std::vector<std::string>(argv, argv + argc), stdout, stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "textmatch: %s\n", e.what());
        return textmatch::kExitBadArguments;
    }
}
