#include "LaunchOptions.h"

#include <algorithm>

#include <Borrin/XStringPath.h>

#include "PathRules.h"

namespace sweeptor {

std::optional<LaunchOptions> ParseLaunch(const std::vector<std::string>& argv, const char* modeValue,
                                         std::string* reason) {
    if (argv.size() > kMaxArguments || std::any_of(argv.begin(), argv.end(), [](const std::string& a) {
            return a.size() > kMaxPathBytes;
        })) {
        if (reason) *reason = "command line too long";
        return std::nullopt;
    }
    LaunchOptions options;
    options.noUI = modeValue && std::string(modeValue) == "YES";
    for (const std::string& argument : argv) {
        if (argument == kNoUIArgument) {
            options.noUI = true;
        } else {
            options.arguments.push_back(argument);
        }
    }
    if (options.arguments.size() >= 2 && borrin::XStringPath::exists(options.arguments.back())) {
        options.chosenModule = options.arguments.back();
    }
    return options;
}

std::vector<std::string> RelaunchVector(const std::string& executable, const LaunchOptions& options) {
    std::vector<std::string> vector{executable};
    if (!options.arguments.empty())
        vector.insert(vector.end(), options.arguments.begin() + 1, options.arguments.end());
    if (options.noUI) vector.push_back(kNoUIArgument);
    return vector;
}

}  // namespace sweeptor
