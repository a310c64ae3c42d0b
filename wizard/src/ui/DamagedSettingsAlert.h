// What Lumetra says when its own settings file could not be read: the defaults kept it aside (or
// left it, saving nothing over it) and the run goes on with the default settings.
#pragma once

#include <vector>

#include "orvel/damaged_file.h"

namespace lumetra {

// A modal alert for each damaged file, naming where it is kept now (or that it was left).
void tellOfDamagedSettings(const std::vector<orvel::DamagedFile>& damaged);

}  // namespace lumetra
