#include "WiFiSettingSource.h"

#include <utility>

namespace lumetra {
namespace {

// Set on the main thread before the pages that read it run there.
WiFiSettingMaker g_maker;

}  // namespace

void useWiFiSettings(WiFiSettingMaker maker) { g_maker = std::move(maker); }

std::unique_ptr<PomeloWifiSetting> makeWiFiSetting() {
    return g_maker ? g_maker() : std::make_unique<PomeloWifiSetting>();
}

}  // namespace lumetra
