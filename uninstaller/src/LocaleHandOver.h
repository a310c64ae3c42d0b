// The user's language handed to the privileged instance: an empty file named after the localization
// in a folder of the invoking user's own runtime folder, which no one else can plant or change.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sweeptor {

inline constexpr const char* kHandOverFolderName = "com.orvel_Sweeptor";

// Replaces the hand-over in `runtimeFolder` (the caller's own) with one naming `localization`.
bool WriteLocaleHandOver(const std::string& runtimeFolder, const std::string& localization);

// The handed-over localization when the runtime folder and the hand-over folder are `owner`'s, no
// link and closed to others, and the name is one of `localizations`.
std::optional<std::string> ReadLocaleHandOver(const std::string& runtimeFolder, uid_t owner,
                                              const std::vector<std::string>& localizations);

// The user who started the privileged instance: PKEXEC_UID (a plain number), else the console user.
std::optional<uid_t> InvokingUser(const char* pkexecUid);

}  // namespace sweeptor
