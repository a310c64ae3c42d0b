// The FTP port as the user types it: only decimal digits, at most 5, a value up to 65535, and no
// zero written with more than one digit. The empty text passes (a port not given is 0).
#pragma once

#include <string_view>

#include "orvel/ui/control.h"

namespace lumetra {

bool isValidPortCompletely(std::string_view text);

// Refuses every keystroke that would break the port rule; the text is the value.
class LMPortFormatterFTPSettings : public orvel::ui::Formatter {
public:
    bool isPartialStringValid(const std::string& partial, std::optional<std::string>& replacement,
                              std::string& error) const override;
};

}  // namespace lumetra
