// What Sweeptor's bundle says about a run: whether it needs root, how long applications get to
// quit, where modules are searched, where receipts go, and its localizations and texts.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <orvel/bundle.h>
#include <orvel/strings_table.h>

#include "PathRules.h"
#include "TerminateController.h"
#include "ToolRun.h"

namespace sweeptor {

// Longest wait for an application we take from the bundle.
inline constexpr double kMaxTerminateWaitTime = 3600;
// The longest module tool time limit we take from the bundle.
inline constexpr double kMaxModuleToolTimeLimit = 24 * 3600;

struct SweeptorSettings {
    bool needAuthorization = false;
    std::chrono::milliseconds waitTime = kDefaultTerminateWaitTime;         // OvAppTerminateWaitTime
    std::chrono::milliseconds toolTimeLimit = kDefaultModuleToolTimeLimit;  // OvModuleToolTimeLimit
    std::vector<std::string> searchPaths;
    std::vector<std::string> extensions;
    std::string receiptsFolder;
    std::vector<std::string> localizations;  // the names of the bundle's .lproj folders
    ProtectedFolders protectedFolders;
};

// The root under which the system's places lie for this run (a test's "Constants" table moves it
// with "RootFolder"); none for the real root. Set it before the settings are loaded.
std::optional<std::string> RootFolderOf(const orvel::Bundle& bundle);

SweeptorSettings LoadSettings(const orvel::Bundle& bundle);

// The bundle localization for the user's languages ("de_DE" gives "German" when the bundle has it).
std::optional<std::string> LocalizationFor(const std::vector<std::string>& languages,
                                           const std::vector<std::string>& localizations);

// This process's own localization: as above, else English (the bundle's development language) when
// the bundle has it: with no language set (LANG unset) the texts are still English ones.
std::optional<std::string> OwnLocalizationFor(const std::vector<std::string>& languages,
                                              const std::vector<std::string>& localizations);

// The texts of one localization ("English" when none is given); a missing key reads as itself.
class Texts {
public:
    Texts(const orvel::Bundle& bundle, const std::optional<std::string>& localization);
    std::string operator()(const std::string& key) const;
    // The text for the key, none when the table has none.
    std::optional<std::string> find(const std::string& key) const;

private:
    orvel::StringsTable table_;
};

}  // namespace sweeptor
