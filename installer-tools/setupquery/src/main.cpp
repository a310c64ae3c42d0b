// setupquery: prints one value of the installer preferences file for the installer's scripts;
// always exits with 0.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "InstallerTools/HelpOption.h"
#include "InstallerTools/InstallerPreferences.h"
#include "SetupQuery.h"
#include "orvel/log.h"
#include "orvel/users.h"

namespace {

// The attribute keeps the whole array in the binary, its "@(#)" marker included, so that the
// `what` command can find it.
__attribute__((used)) const char whatstring[] = "@(#)setupquery (i386) 1.0.1.3000";

constexpr std::string_view kUsage =
    "usage: setupquery -key <name> | -region | -language | -lproj\n"
    "Prints one value of the installer preferences file, without a newline; always exits with 0.\n";

void printExamples() {
    // Skips the four characters of the "@(#)" marker, so the output starts with "setupquery
    // (i386)".
    std::fputs(whatstring + 4, stdout);
    std::fputs(
        "\n[Basic Examples]\n"
        "\tsetupquery -key \"InstallerLproj\"\n"
        "\tsetupquery -region\n"
        "\tsetupquery -language\n"
        "\tsetupquery -lproj\n",
        stdout);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
        // Also guarantees the one argument that answer() needs below.
        if (argc < 2) {
            printExamples();
            return 0;
        }
        std::error_code ignored;
        const auto tool = setupquery::toolPath(argv[0], std::filesystem::current_path(ignored));
        // The common preferences are looked for beside the tool as argv[0] names it, and they
        // decide which installer preferences file is read.
        const auto common =
            insttools::readDictionaryFile(tool.parent_path() / insttools::kUtilityPreferenceName);
        const auto path = insttools::installerPreferencesPath(common, insttools::EmptyPath::StaysEmpty);
        const auto login = orvel::loginUser();
        // The login user's uid is passed because a file of that user counts besides root's;
        // without a login user no such uid is given.
        const auto preferences = insttools::readInstallerPreferences(
            path, login ? std::optional<uid_t>(login->uid) : std::nullopt);
        std::string error;
        // Unreadable preferences become an empty dictionary, so "-region" still answers "INT".
        const auto text = setupquery::answer(std::vector<std::string>(argv + 1, argv + argc),
                                             preferences.value_or(orvel::Value::Dictionary()), &error);
        // A value that is no string leaves stdout empty and puts the reason in the log; the status
        // stays 0.
        if (!text) {
            orvel::logFormatted(orvel::LogLevel::Error,
                                "<!> unexpected exception: name[NSInvalidArgumentException] reason[%s].",
                                error.c_str());
            return 0;
        }
        // Writes exactly the value's bytes with no newline, so the script captures the value
        // unchanged.
        std::fwrite(text->data(), 1, text->size(), stdout);
    } catch (const std::exception& e) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> unexpected exception: name[%s] reason[%s].",
                            "std::exception", e.what());
    }
    return 0;
}
