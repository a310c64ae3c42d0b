// Wi-Fi settings over the property-list fake of the Wi-Fi layer, for the demo and the tests.
#pragma once

#include <filesystem>

#include "WiFiSettingSource.h"

namespace lumetra {

// Settings over the fake described in `file`, read again for each setting. A file that cannot be
// read gives a setting with no interfaces that refuses every join (logged), never NetworkManager.
WiFiSettingMaker wiFiFakeFrom(std::filesystem::path file);

}  // namespace lumetra
