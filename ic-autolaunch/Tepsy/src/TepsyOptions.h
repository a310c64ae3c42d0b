// Tepsy's command line: -confirm asks the user, -write registers the answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tepsy {

enum OptionType : std::int32_t { kNoOption = 0, kConfirm = 1, kWrite = 2 };

// The last of -confirm and -write (compared exactly) among arguments[1...]; every other argument
// is ignored.
OptionType optionTypeOf(const std::vector<std::string>& arguments);

// Logs the usage lines, for a start without any argument (also on standard error).
void logUsage();

}  // namespace tepsy
