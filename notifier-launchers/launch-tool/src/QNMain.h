// LaunchQuillon: turns its arguments into a launch type for the notifier and hands it over, to
// the running notifier through the launch file and a notification, or by starting the notifier.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/run_loop.h"
#include "orvel/value.h"

namespace qnlaunch {

// The launch types in the order the usage lists them.
inline constexpr std::string_view kLaunchTypes[] = {"User", "AppCheckUpdate", "AppLaunched", "LoginItems",
                                                    "Installer"};

class QNMain {
public:
    using MessageWriter = std::function<void(const std::string& line)>;

    // `arguments` as the program got them (the first is its invocation name); `path` is the tool's
    // own absolute path, beside which its property list lies; every message goes to `write`.
    QNMain(std::vector<std::string> arguments, std::filesystem::path path, MessageWriter write,
           orvel::RunLoop& loop = orvel::RunLoop::main());

    // The whole run: options, then notifying the notifier or printing the usage. Never throws.
    void run();

    const std::vector<std::string>& arguments() const { return arguments_; }
    const std::filesystem::path& path() const { return path_; }
    const orvel::Value::Dictionary& preferenceDictionary();
    // Empty when the property list names no bundle with an executable.
    const std::filesystem::path& targetApplicationPath();

    std::vector<std::string> launchTypeAliasesFor(std::string_view type);
    std::string launchTypeAliasesStringFor(std::string_view type);
    bool isStringInLaunchTypeAliasesFor(std::string_view text, std::string_view type);
    bool isOnlyLaunchedLaunchTypes(std::string_view type);
    // LaunchType and OnlyLaunched, built once; nothing after a bad or missing option.
    const std::optional<orvel::Value::Dictionary>& optionsDictionary();
    void printAbout();
    std::filesystem::path fullpathOf(const std::filesystem::path& path) const;
    // A notifier of this user running from the target bundle.
    std::optional<pid_t> findTargetApplicationProcess();
    void notifyToTargetApplication(const orvel::Value::Dictionary& options);

private:
    void message(const std::string& text) const { write_(text); }
    std::optional<orvel::Value::Dictionary> buildOptions();
    void openTargetApplication();

    std::vector<std::string> arguments_;
    std::filesystem::path path_;
    MessageWriter write_;
    orvel::RunLoop& loop_;
    std::optional<orvel::Value::Dictionary> preferenceDictionary_;
    std::optional<std::filesystem::path> targetApplicationPath_;
    std::optional<std::optional<orvel::Value::Dictionary>> optionsDictionary_;
};

// Argument texts that mean NO: empty, "false", "no", "0", in any case.
bool isTrueArgumentString(std::string_view text);
// A bundle folder whose executable is there and may be run.
bool isExecutableBundle(const std::filesystem::path& path);
// Both paths standardised have the same components, case counting.
bool isEqualToPath(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qnlaunch
