// Where the easy-setup pages get their Wi-Fi layer: NetworkManager, or the property-list fake a
// demo or test hands over.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "PomeloWiFi/PomeloWiFi.h"

namespace lumetra {

using WiFiSettingMaker = std::function<std::unique_ptr<PomeloWifiSetting>()>;

// Every setting made from now on comes from `maker`; none: from NetworkManager again.
void useWiFiSettings(WiFiSettingMaker maker);
std::unique_ptr<PomeloWifiSetting> makeWiFiSetting();

// Settings over the fake described in `file`, read again for each setting. A file that cannot be
// read gives a setting with no interfaces that refuses every join (logged), never NetworkManager.
WiFiSettingMaker wiFiFakeFrom(std::filesystem::path file);

}  // namespace lumetra
