// Alerion's application: the installer application base with the command line's localization and
// the operation to show.
#pragma once

#include "AlerionCommandLine.h"
#include "InstallerTools/InstallerApplication.h"

namespace insttools {

class ALNApplication : public InstallerApplication {
public:
    ALNApplication(orvel::Bundle application, std::string defaultLocalization, ALNMain main);

    // The entry of Preferences.plist named by -operation, else by DefaultOperation; null (and
    // logged) when there is none.
    const orvel::Value::Dictionary* operationPreferences();

protected:
    std::optional<std::string> commandLineLocalization() const override { return main_.lprojName; }

private:
    ALNMain main_;
};

}  // namespace insttools
