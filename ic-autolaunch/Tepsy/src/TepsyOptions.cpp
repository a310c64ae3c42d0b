// Reading Tepsy's command line.
#include "TepsyOptions.h"

#include "InstallerTools/Terminal.h"
#include "orvel/log.h"

namespace tepsy {

OptionType optionTypeOf(const std::vector<std::string>& arguments) {
    OptionType option = kNoOption;
    // Starts at 1 to skip the program's name. There is no break after a match, so "-confirm
    // -write" yields kWrite and the reverse order kConfirm.
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "-confirm") option = kConfirm;
        if (arguments[i] == "-write") option = kWrite;
    }
    return option;
}

void logUsage() {
    insttools::tellAndLog(orvel::LogLevel::Info, "usage:");
    insttools::tellAndLog(orvel::LogLevel::Info, "'Tepsy' [-confirm|-write]");
}

}  // namespace tepsy
