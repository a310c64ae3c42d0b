/*
 * Compares the first argument whole, so "-h" or "--help=x" is left to the caller, and flushes the
 * usage before returning.
 */
#include "InstallerTools/HelpOption.h"

#include <cstdio>

namespace insttools {

bool answeredHelp(int argc, const char* const* argv, std::string_view usage) {
    if (argc < 2 || argv[1] == nullptr || std::string_view(argv[1]) != "--help") return false;
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fflush(stdout);
    return true;
}

}  // namespace insttools
