/*
 * Finds the preferences of the operation to show, letting a name from the command line win over
 * the one the preferences give as default.
 */
#include "ALNApplication.h"

#include "orvel/log.h"

namespace insttools {

ALNApplication::ALNApplication(orvel::Bundle application, std::string defaultLocalization, ALNMain main)
    : InstallerApplication(std::move(application), std::move(defaultLocalization)), main_(std::move(main)) {}

const orvel::Value::Dictionary* ALNApplication::operationPreferences() {
    const orvel::Value::Dictionary* prefs = preferences();
    std::optional<std::string> name = main_.operationName;
    if (!name && prefs) {
        if (const auto found = prefs->find("DefaultOperation");
            found != prefs->end() && found->second.asString())
            name = *found->second.asString();
    }
    // A command-line name that has no dictionary here does not fall back to DefaultOperation: it
    // ends in the warning and null. The result points into the preferences.
    if (name && prefs) {
        if (const auto found = prefs->find(*name); found != prefs->end() && found->second.asDictionary())
            return found->second.asDictionary();
    }
    orvel::logFormatted(orvel::LogLevel::Warning, "<!> no such operation preference [%.1024s].",
                        name ? name->c_str() : "(null)");
    return nullptr;
}

}  // namespace insttools
