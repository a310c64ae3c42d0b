// The rules of the password pages: which new password the form of page 600 takes, what the result
// page says after a change or a reset, and what the pages that sign in (300, 2010, 2210) make of
// the adapter's answer.
#pragma once

#include <optional>
#include <string>

namespace lumetra {

struct PasswordReset;
struct SignIn;

// Page 600's actions, by the tag of their cell, and the identifier its Next sends: no page, the
// page runs the chosen action.
inline constexpr int kResetPasswordAction = 1;
inline constexpr int kChangePasswordAction = 2;
inline constexpr int kRunPasswordAction = -600;

// The new password typed twice alike, and not the old one again.
bool changeFormAccepted(const std::string& oldPassword, const std::string& newPassword,
                        const std::string& confirmation);
// Next runs a reset at once, a change once the form takes it; none keeps Next off.
std::optional<int> passwordPageNext(int action, const std::string& oldPassword,
                                    const std::string& newPassword, const std::string& confirmation);

struct PasswordOutcome {
    bool succeeded = false;
    const char* explanationKey = "";
};
PasswordOutcome passwordChangeOutcome(bool changed);
// A reset counts once the adapter took the empty password, even when its configuration could not
// be read afterwards.
PasswordOutcome passwordResetOutcome(const PasswordReset& reset);

// A refused password is shown as refused; an accepted one whose configuration could not be read
// again is not kept; else the password is kept and the road goes on.
enum class SignInStep { Refused, ConfigurationUnread, Accepted };
SignInStep signInStep(const SignIn& signIn);

}  // namespace lumetra
