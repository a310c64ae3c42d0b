// How Sweeptor was started: the mode, the module chosen on the command line, the display handed to
// the privileged instance, and the command line of that instance.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sweeptor {

// The argument that carries no-interface mode across pkexec, which clears the environment.
inline constexpr const char* kNoUIArgument = "--Mode_NoUI=YES";
// The user's display and its X authority file, carried across pkexec the same way.
inline constexpr const char* kDisplayArgument = "--Sweeptor-DISPLAY=";
inline constexpr const char* kXAuthorityArgument = "--Sweeptor-XAUTHORITY=";
// Taken by the view toolkit (no display: the window cannot show).
inline constexpr const char* kHeadlessArgument = "--headless";
inline constexpr std::size_t kMaxArguments = 64;
inline constexpr std::size_t kMaxDisplayBytes = 64;

inline constexpr const char* kUsage =
    "Usage: Sweeptor [--headless] [MODULE.ovuninst]\n"
    "Removes the suite's products. With a module, asks to remove that one; without, shows the list of\n"
    "installed products. Mode_NoUI=YES in the environment runs without a window and removes only the\n"
    "module given.\n";

struct LaunchOptions {
    bool noUI = false;
    bool help = false;
    std::vector<std::string> arguments;        // argv without the mode and display arguments
    std::optional<std::string> chosenModule;   // absolute: the root instance starts elsewhere
    std::optional<std::string> missingModule;  // a last argument naming nothing
    std::optional<std::string> display;        // handed over, checked in form only
    std::optional<std::string> xauthority;     // handed over, checked in form only
};

// `modeValue` is the environment's Mode_NoUI (exactly "YES" selects it). The last of two or more
// arguments is the chosen module when something exists there, made absolute (a leading "~"
// expanded, links resolved) in the arguments too; else it is the missing module. None, with the
// reason, for an over-long command line, an unknown option or a handed-over display of the wrong
// form.
std::optional<LaunchOptions> ParseLaunch(const std::vector<std::string>& argv, const char* modeValue,
                                         std::string* error = nullptr);

// A display name: "[host]:N[.S]" (host letters, digits, '.', '-', '_').
bool IsDisplayName(const std::string& value);

// The display arguments for the privileged instance: DISPLAY, and XAUTHORITY (else ~/.Xauthority
// when there is one); nothing of a wrong form.
std::vector<std::string> DisplayArguments(const char* display, const char* xauthority, const char* home);

// pkexec's argument vector: our executable, the same arguments, the mode argument in no-interface
// mode, else `display` (DisplayArguments).
std::vector<std::string> RelaunchVector(const std::string& executable, const LaunchOptions& options,
                                        const std::vector<std::string>& display = {});

// Puts the handed-over display into the environment (before the toolkit opens it). The authority
// file counts only when it is a regular file (no link) of `owner`, writable by no one else; it is
// kept open and named through /proc/self/fd. False, with the reason, when it was left out.
bool AcceptDisplay(const LaunchOptions& options, uid_t owner, std::string* error = nullptr);

}  // namespace sweeptor
