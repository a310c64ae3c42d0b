// How Sweeptor was started: the mode, the module chosen on the command line, and the command line
// of its privileged second instance.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sweeptor {

// The argument that carries no-interface mode across pkexec, which clears the environment.
inline constexpr const char* kNoUIArgument = "--Mode_NoUI=YES";
inline constexpr std::size_t kMaxArguments = 64;

struct LaunchOptions {
    bool noUI = false;
    std::vector<std::string> arguments;  // argv without the mode argument
    std::optional<std::string> chosenModule;
};

// `modeValue` is the environment's Mode_NoUI (exactly "YES" selects it). The last of two or more
// arguments is the chosen module when something exists there. None, with the reason, for an
// over-long command line.
std::optional<LaunchOptions> ParseLaunch(const std::vector<std::string>& argv, const char* modeValue,
                                         std::string* reason = nullptr);

// pkexec's argument vector: our executable, the same arguments and the mode argument.
std::vector<std::string> RelaunchVector(const std::string& executable, const LaunchOptions& options);

}  // namespace sweeptor
