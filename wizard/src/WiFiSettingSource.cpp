#include "WiFiSettingSource.h"

#include <string>
#include <utility>

#include "PomeloWiFi/FakeBackend.h"
#include "orvel/log.h"

namespace lumetra {
namespace {

// Set on the main thread before the pages that read it run there.
WiFiSettingMaker g_maker;

}  // namespace

void useWiFiSettings(WiFiSettingMaker maker) { g_maker = std::move(maker); }

std::unique_ptr<PomeloWifiSetting> makeWiFiSetting() {
    return g_maker ? g_maker() : std::make_unique<PomeloWifiSetting>();
}

WiFiSettingMaker wiFiFakeFrom(std::filesystem::path file) {
    return [file = std::move(file)] {
        std::string error;
        auto backend = pomelo::FakeBackend::load(file, &error);
        if (!backend)
            orvel::logLine(orvel::LogLevel::Error, "Lumetra: the Wi-Fi fake " + file.string() + ": " + error);
        return std::make_unique<PomeloWifiSetting>(std::move(backend));
    };
}

}  // namespace lumetra
