// Choosing a bundle's localization for a user's languages, and the user's languages themselves.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/bundle.h"
#include "orvel/users.h"

namespace insttools {

// A name of one folder among a bundle's resources (a localization, a help book) that a program
// running as root may open: not empty, at most a file name's length, without "/" or "..".
bool isPlainFolderName(std::string_view name);

// The localization name ("German", "de") of the bundle's .lproj folder that serves the first of
// `languages` it can, by the platform's resource lookup (which falls back to the development
// region); nothing when the bundle has no localized Localizable.strings.
std::optional<std::string> preferredLocalization(const orvel::Bundle& bundle,
                                                 std::span<const std::string> languages);

// The user's language ("de_DE"): LANG of ~/.config/locale.conf, else Language of the user's
// AccountsService file, else LANG of /etc/default/locale (system places below the paths root),
// else `langVariable`. Nothing when none names one.
std::optional<std::string> userLanguage(const orvel::UserAccount& user, const char* langVariable);

}  // namespace insttools
