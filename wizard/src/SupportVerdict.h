// Whether the adapter can take the hardware chosen on page 150, and in which profile mode: the
// rule the connection check (page 200) applies once the adapter told its hardware type.
#pragma once

#include <optional>
#include <string>

namespace lumetra {

// What the connection check makes of the chosen hardware.
struct SupportVerdict {
    bool supported = false;
    int profileMode = 0;                   // sent to the adapter when supported
    std::optional<std::string> reasonKey;  // the text key of a refusal, if any
};
// `settingMode` the chosen hardware, `flags` the hardware-type flags (4 when the query failed),
// `editMode`, `capabilityLevel` and `importedCurrentMode` (the edit profile's current mode) for
// the rule that refuses a file profile of mode 7 on a level-2 adapter.
SupportVerdict supportVerdict(int settingMode, int flags, int editMode, int capabilityLevel,
                              std::optional<int> importedCurrentMode);

}  // namespace lumetra
