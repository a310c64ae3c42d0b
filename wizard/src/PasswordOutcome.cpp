/*
 * Turns form input and adapter answers into decisions for the password pages, without keeping
 * state. The form check feeds passwordPageNext, and the outcome functions test the answer's flags
 * in the order the steps happen, so the first failed step picks the result.
 */
#include "PasswordOutcome.h"

#include "AdapterSequences.h"

namespace lumetra {

bool changeFormAccepted(const std::string& oldPassword, const std::string& newPassword,
                        const std::string& confirmation) {
    // An empty new password passes when the confirmation is empty too and the old one was not.
    return newPassword == confirmation && newPassword != oldPassword;
}

std::optional<int> passwordPageNext(int action, const std::string& oldPassword,
                                    const std::string& newPassword, const std::string& confirmation) {
    // A reset ignores all three texts; an unknown action gives no value, like a refused form.
    const bool runs =
        action == kResetPasswordAction ||
        (action == kChangePasswordAction && changeFormAccepted(oldPassword, newPassword, confirmation));
    return runs ? std::optional<int>(kRunPasswordAction) : std::nullopt;
}

PasswordOutcome passwordChangeOutcome(bool changed) {
    if (!changed) return {false, "PAGE1500_EXPLANATION_EDIT_PASSWORD_FAIL"};
    return {true, "PAGE1500_EXPLANATION_EDIT_PASSWORD"};
}

PasswordOutcome passwordResetOutcome(const PasswordReset& reset) {
    if (!reset.reset) return {false, "PAGE1500_EXPLANATION_RESET_PASSWORD_FAIL1"};
    // Reached only after the reset itself succeeded, so this second failure text means that
    // signing in afterwards failed.
    if (!reset.signIn.signedIn) return {false, "PAGE1500_EXPLANATION_RESET_PASSWORD_FAIL2"};
    return {true, "PAGE1500_EXPLANATION_RESET_PASSWORD"};
}

SignInStep signInStep(const SignIn& signIn) {
    if (!signIn.signedIn) return SignInStep::Refused;
    if (!signIn.configurationRead) return SignInStep::ConfigurationUnread;
    return SignInStep::Accepted;
}

}  // namespace lumetra
