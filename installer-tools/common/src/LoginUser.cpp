// The login user from the audit login uid, else from the console.
#include "InstallerTools/LoginUser.h"

#include <charconv>
#include <cstdint>

#include "orvel/small_file.h"

namespace insttools {

std::optional<uid_t> parseLoginUid(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    std::uint32_t uid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
    // The kernel writes (uid_t)-1 when no login set the value.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || uid == UINT32_MAX)
        return std::nullopt;
    return uid_t(uid);
}

std::optional<orvel::UserAccount> loginUser() {
    if (const auto text = orvel::readSmallFile("/proc/self/loginuid", 64)) {
        if (const auto uid = parseLoginUid(*text)) {
            if (auto account = orvel::userAccountById(*uid)) return account;
        }
    }
    return orvel::consoleUser();
}

}  // namespace insttools
