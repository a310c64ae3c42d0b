// The notifier's login item: an XDG autostart entry that starts Launch Orvel Quillon 2 at log-in.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "orvel/value.h"

namespace qn {

inline constexpr std::string_view QNLoginItemIdentifier = "com.orvel.quillon2.launcher";

// ~/.config/autostart/<identifier>.desktop of the user (from the password database).
std::filesystem::path QNLoginItemFile(uid_t uid);
// Writes the entry for the launcher bundle at `launcher` (made atomically; the folder made when
// missing), with "--root <folder>" under a moved paths root. False with the reason on failure.
bool QNWriteLoginItem(const std::filesystem::path& launcher, std::string* error = nullptr);
// Whether the login item is due: never added (no "Added Login Item"), or added under a system
// whose minor version (second "."-part, missing counting as empty) differs from `systemVersion`'s.
bool QNLoginItemIsDue(const orvel::Value* addedLoginItem, std::string_view systemVersion);

}  // namespace qn
