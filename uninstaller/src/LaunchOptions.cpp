/*
 * Turns the command line into LaunchOptions, and those options back into the command line of the
 * privileged instance. ParseLaunch takes out the mode, help and display arguments and keeps the
 * rest, making the last one absolute when it names something that exists. DisplayArguments and
 * RelaunchVector build the arguments that ParseLaunch understands on the other side. There
 * AcceptDisplay puts the display into the environment, after checking the authority file itself
 * and not just the form of its path.
 */
#include "LaunchOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include <Borrin/XStringPath.h>

#include "PathRules.h"

namespace sweeptor {
namespace {

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Checks the form only: absolute, not over-long and free of control characters. Whether the file
// exists is not asked.
bool IsAuthorityPath(const std::string& value) {
    return !value.empty() && value[0] == '/' && value.size() <= kMaxPathBytes &&
           std::none_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Splits at the last colon, then at the first dot after it: "host:10.0" gives "host", "10" and
// "0". The host may be empty, as in ":0", but each number needs one to five digits, so ":0." and
// ":0.1.2" fail.
bool IsDisplayName(const std::string& value) {
    const std::size_t colon = value.rfind(':');
    if (value.size() > kMaxDisplayBytes || colon == std::string::npos) return false;
    const std::string_view host(value.data(), colon);
    if (!std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; })) {
        return false;
    }
    const std::string_view rest(value.data() + colon + 1, value.size() - colon - 1);
    const std::size_t dot = rest.find('.');
    return AllDigits(rest.substr(0, dot)) &&
           (dot == std::string_view::npos || AllDigits(rest.substr(dot + 1)));
}

std::optional<LaunchOptions> ParseLaunch(const std::vector<std::string>& argv, const char* modeValue,
                                         std::string* error) {
    const auto refuse = [error](std::string why) {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (argv.size() > kMaxArguments || std::any_of(argv.begin(), argv.end(), [](const std::string& a) {
            // The extra 64 bytes leave room for an option's prefix before a path of full length;
            // plain arguments are held to kMaxPathBytes below.
            return a.size() > kMaxPathBytes + 64;
        })) {
        return refuse("command line too long");
    }
    LaunchOptions options;
    options.noUI = modeValue && std::string(modeValue) == "YES";
    for (std::size_t index = 0; index < argv.size(); ++index) {
        const std::string& argument = argv[index];
        if (index == 0) {
            // The program's own name is kept unread, so the later arguments start at index 1 and a
            // module needs at least two entries.
            options.arguments.push_back(argument);
        } else if (argument == kNoUIArgument) {
            options.noUI = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (StartsWith(argument, kDisplayArgument)) {
            options.display = argument.substr(std::string_view(kDisplayArgument).size());
            if (!IsDisplayName(*options.display)) return refuse("bad display name");
        } else if (StartsWith(argument, kXAuthorityArgument)) {
            options.xauthority = argument.substr(std::string_view(kXAuthorityArgument).size());
            if (!IsAuthorityPath(*options.xauthority)) return refuse("bad X authority path");
        } else if (argument == kHeadlessArgument || argument.empty() || argument[0] != '-') {
            // An empty argument is kept as well; testing for it first is what makes reading
            // argument[0] sound.
            if (argument.size() > kMaxPathBytes) return refuse("command line too long");
            options.arguments.push_back(argument);
        } else {
            return refuse("unknown option " + argument);
        }
    }
    // Only the last argument can be the module, so with "--headless" at the end neither
    // chosenModule nor missingModule is set.
    if (options.arguments.size() >= 2 && options.arguments.back() != kHeadlessArgument) {
        std::string& last = options.arguments.back();
        std::error_code failure;
        // The privileged instance runs in root's home with root's "~": it gets the path itself.
        const auto absolute = std::filesystem::canonical(borrin::XStringPath::expandingTilde(last), failure);
        // canonical fails when nothing exists at the path. The argument then stays as it was typed
        // and is reported as missing, as is a resolved path that is too long.
        if (!failure && absolute.string().size() <= kMaxPathBytes) {
            last = absolute.string();
            options.chosenModule = last;
        } else {
            options.missingModule = last;
        }
    }
    return options;
}

std::vector<std::string> DisplayArguments(const char* display, const char* xauthority, const char* home) {
    std::vector<std::string> arguments;
    // Without a usable display the authority file has no purpose, so neither argument is given.
    if (!display || !IsDisplayName(display)) return arguments;
    arguments.push_back(kDisplayArgument + std::string(display));
    // An XAUTHORITY that is set but empty counts as unset and leads to the fallback in the home
    // folder.
    std::string authority = xauthority && *xauthority ? xauthority : "";
    if (authority.empty() && home && *home == '/') {
        const std::string fallback = std::string(home) + "/.Xauthority";
        if (borrin::XStringPath::exists(fallback)) authority = fallback;
    }
    if (IsAuthorityPath(authority)) arguments.push_back(kXAuthorityArgument + authority);
    return arguments;
}

std::vector<std::string> RelaunchVector(const std::string& executable, const LaunchOptions& options,
                                        const std::vector<std::string>& display) {
    std::vector<std::string> vector{executable};
    // The first entry is the old program name, which `executable` replaces; the check for empty
    // keeps begin() + 1 within the vector.
    if (!options.arguments.empty())
        vector.insert(vector.end(), options.arguments.begin() + 1, options.arguments.end());
    if (options.noUI) {
        vector.push_back(kNoUIArgument);
    } else {
        vector.insert(vector.end(), display.begin(), display.end());
    }
    return vector;
}

bool AcceptDisplay(const LaunchOptions& options, uid_t owner, std::string* error) {
    if (!options.display) return true;
    // Set before the authority file is looked at, so DISPLAY stays in place even when this
    // function returns false.
    setenv("DISPLAY", options.display->c_str(), 1);
    if (!options.xauthority) return true;
    struct stat status {};
    // O_NONBLOCK keeps a FIFO at this path from blocking the open. The checks use fstat on the
    // open descriptor, so they concern the very file that X will read.
    const int file = open(options.xauthority->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    const bool trusted = file >= 0 && fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                         status.st_uid == owner && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (!trusted) {
        if (file >= 0) close(file);
        if (error) *error = "X authority file " + *options.xauthority + " is not the user's own";
        return false;
    }
    // The file checked stays open for the process: X reads that very file, whatever the user puts at
    // the path since.
    setenv("XAUTHORITY", ("/proc/self/fd/" + std::to_string(file)).c_str(), 1);
    return true;
}

}  // namespace sweeptor
