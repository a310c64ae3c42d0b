// Tepsy's additions to the installer application base.
#include "TPYApplication.h"

#include "InstallerTools/InstallerPreferences.h"
#include "StringCompare.h"
#include "orvel/log.h"
#include "orvel/system_version.h"
#include "orvel/users.h"

namespace tepsy {

TPYApplication::TPYApplication(orvel::Bundle application, std::string defaultLocalization, OptionType option)
    : InstallerApplication(std::move(application), std::move(defaultLocalization)), option_(option) {}

std::optional<std::string> TPYApplication::systemVersionString() const {
    const auto version = orvel::readSystemVersion();
    if (!version) return std::nullopt;
    return version->productVersion;
}

// Equal counts as over, so "10.6" gives true and "10.5.8" false. The numeric comparison matters
// for "10.10": 10 is greater than 6, whereas comparing character by character would put it below
// "10.6".
bool TPYApplication::systemVersionIsOver1060() const {
    const auto version = systemVersionString();
    return !version ||
           textmatch::compareStrings(*version, "10.6", textmatch::kNumeric | textmatch::kCaseInsensitive) !=
               textmatch::Order::Ascending;
}

void TPYApplication::setInstallerPreferencesValue(const std::optional<orvel::Value>& value,
                                                  const std::optional<std::string>& key) {
    // Stays empty when the value or key is missing, as no write is tried then; the failure is
    // logged in one line instead of two.
    std::string error;
    if (value && key) {
        // With no login user the write still goes ahead, without a uid.
        const auto login = orvel::loginUser();
        if (insttools::setInstallerPreferencesValue(installerPreferencesPath(),
                                                    login ? std::optional(login->uid) : std::nullopt, *key,
                                                    *value, &error)) {
            // The preferences read earlier are dropped only after a successful write, so that the
            // next read does not return the old contents.
            forgetInstallerPreferences();
            return;
        }
    }
    orvel::logFormatted(orvel::LogLevel::Error,
                        "<!> failed to write installer preferences. [key:%s value:%s]",
                        key ? key->c_str() : "(null)", value ? value->description().c_str() : "(null)");
    if (!error.empty()) orvel::logLine(orvel::LogLevel::Error, error);
}

}  // namespace tepsy
