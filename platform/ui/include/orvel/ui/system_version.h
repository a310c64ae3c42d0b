// The system version every program is told (in the old four-digit hex form, 0x1070 and later),
// which decides the few behaviours that once differed between system releases.
#pragma once

namespace orvel::ui {

unsigned systemVersion();
// For tests of the older behaviours; programs keep the default.
void setSystemVersion(unsigned version);

}  // namespace orvel::ui
