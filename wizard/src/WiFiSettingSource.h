// Where the easy-setup pages get their Wi-Fi layer: NetworkManager, or the property-list fake a
// demo or test hands over (demo/src/WiFiFake.h).
#pragma once

#include <functional>
#include <memory>

#include "PomeloWiFi/PomeloWiFi.h"

namespace lumetra {

using WiFiSettingMaker = std::function<std::unique_ptr<PomeloWifiSetting>()>;

// Every setting made from now on comes from `maker`; none: from NetworkManager again.
void useWiFiSettings(WiFiSettingMaker maker);
std::unique_ptr<PomeloWifiSetting> makeWiFiSetting();

}  // namespace lumetra
