// The rules of the password page (600): which new password the form takes, and what the result
// page says after a change or a reset.
#pragma once

#include <string>

namespace lumetra {

struct PasswordReset;

// The new password typed twice alike, and not the old one again.
bool changeFormAccepted(const std::string& oldPassword, const std::string& newPassword,
                        const std::string& confirmation);

struct PasswordOutcome {
    bool succeeded = false;
    const char* explanationKey = "";
};
PasswordOutcome passwordChangeOutcome(bool changed);
// A reset counts once the adapter took the empty password, even when its configuration could not
// be read afterwards.
PasswordOutcome passwordResetOutcome(const PasswordReset& reset);

}  // namespace lumetra
