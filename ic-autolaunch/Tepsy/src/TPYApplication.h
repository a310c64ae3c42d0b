// Tepsy's application: the installer application base with the system version, the writer of the
// installer preferences file and the option of the run.
#pragma once

#include <optional>
#include <string>

#include "InstallerTools/InstallerApplication.h"
#include "TepsyOptions.h"
#include "orvel/value.h"

namespace tepsy {

class TPYApplication : public insttools::InstallerApplication {
public:
    TPYApplication(orvel::Bundle application, std::string defaultLocalization, OptionType option);

    // The system's version ("12"); nothing when the system says none.
    std::optional<std::string> systemVersionString() const;
    // True unless the version compares below "10.6" (digit runs by value, any capitals); a missing
    // version is not below.
    bool systemVersionIsOver1060() const;
    // Sets the key in the installer preferences file, which must exist and count; the next read
    // sees the new contents. A missing value or key, or a failed write, is logged.
    void setInstallerPreferencesValue(const std::optional<orvel::Value>& value,
                                      const std::optional<std::string>& key);
    OptionType mainOptionType() const { return option_; }

protected:
    // Tepsy's relative paths count from its own .app.
    std::filesystem::path relativeBase() const override { return bundle().path(); }

private:
    OptionType option_;
};

}  // namespace tepsy
