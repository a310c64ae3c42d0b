// Lingprobe: prints (without a newline) which of its localizations the login user prefers, for the
// installer application that runs it, usually as root. Always exits with 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "InstallerTools/HelpOption.h"
#include "InstallerTools/Localization.h"
#include "orvel/bundle.h"
#include "orvel/fs_identity.h"
#include "orvel/processes.h"
#include "orvel/users.h"

namespace {

constexpr std::string_view kUsage =
    "usage: Lingprobe\n"
    "Prints which of its localizations the login user prefers, without a newline.\n";

}  // namespace

int main(int argc, char** argv) {
    if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
    std::string answer = "English.lproj";
    try {
        std::optional<orvel::UserAccount> user = orvel::loginUser();
        // The user's files are read as the user: root's view of them would not be the user's.
        std::optional<orvel::FsIdentityScope> identity;
        if (user && user->uid != ::geteuid()) {
            try {
                identity.emplace(*user);
            } catch (const std::system_error&) {
                std::fprintf(stderr, "Lingprobe: failed to set effective user ID to [uid:%i user:%s].\n",
                             int(user->uid), user->name.c_str());
                user.reset();
            }
        }
        if (!user) user = orvel::userAccountById(::geteuid());
        std::vector<std::string> languages;
        if (user) {
            if (auto language = insttools::userLanguage(*user, std::getenv("LANG")))
                languages.push_back(*language);
        }
        if (const auto bundle = orvel::bundleOfExecutable(orvel::ownExecutable())) {
            if (auto localization = insttools::preferredLocalization(*bundle, languages))
                answer = *localization;
        }
    } catch (const std::exception&) {
        // Every failure still gives an answer.
    }
    std::fputs(answer.c_str(), stdout);
    return 0;
}
