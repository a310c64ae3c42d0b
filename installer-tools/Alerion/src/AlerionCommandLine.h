// Alerion's command line: the operation to show and the localization of its texts.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvel/bundle.h"
#include "orvel/value.h"

namespace insttools {

// What the command line chose, for the whole run.
struct ALNMain {
    std::optional<std::string> operationName;
    std::optional<std::string> lprojName;
};

// Constants.plist among the bundle's resources, read once at start; empty when it cannot be read.
orvel::Value::Dictionary ALNGetConstants(const orvel::Bundle& bundle);

// The arguments after the program's name. "-operation", "-language" (a code of the constants'
// lprojTable) and "-lproj" take the values that follow, the last one winning; "-psn_..." is
// skipped; a value before any option is logged and ignored. A localization that is no plain name
// counts as not given.
ALNMain parseCommandLine(std::span<const std::string> arguments, const orvel::Value::Dictionary& constants);

}  // namespace insttools
