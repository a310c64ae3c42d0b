/*
 * Returns a maker that loads the fake backend anew at each call; a failed load is logged and the
 * null backend goes on into the setting.
 */
#include "WiFiFake.h"

#include <string>
#include <utility>

#include "PomeloWiFi/FakeBackend.h"
#include "orvel/log.h"

namespace lumetra {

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
