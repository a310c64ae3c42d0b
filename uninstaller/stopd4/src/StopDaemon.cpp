/*
 * Turns a daemon's label into at most two systemctl runs: a stop, then a disable when a unit file
 * path came along. The argument count, the label and the path are checked before anything is
 * spawned, so a refused command line leaves the system as it was. Both runs go through one helper,
 * which folds a failure to start into a non-zero result.
 */
#include "StopDaemon.h"

#include <algorithm>
#include <system_error>

#include <orvel/processes.h>

namespace stopd4 {
namespace {

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '-' || c == '_' || c == '.' || c == '\\';
}

// Gives the child a fixed environment and "/" as its folder, so the caller's variables do not
// reach it. A program that cannot be started yields -1, which Run's test against 0 treats like a
// failing exit status.
int Systemctl(const std::string& systemctl, const std::vector<std::string>& arguments, std::FILE* errors) {
    orvel::SpawnRequest request;
    request.program = systemctl;
    request.arguments = arguments;
    request.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8"};
    request.workingFolder = "/";
    try {
        return orvel::runProcess(request);
    } catch (const std::system_error& error) {
        std::fprintf(errors, "stopd4: %s\n", error.what());
        return -1;
    }
}

}  // namespace

bool IsValidUnitName(const std::string& label) {
    if (label.empty() || label.size() > kMaxUnitNameBytes || label.front() == '-' || label.front() == '.')
        return false;
    // Position 0 would leave the part before "@" empty, as in "@x"; the second search refuses
    // "a@b@c".
    const std::size_t at = label.find('@');
    if (at == 0 || (at != std::string::npos && label.find('@', at + 1) != std::string::npos)) return false;
    for (const char c : label) {
        if (c != '@' && !IsNameCharacter(c)) return false;
    }
    return label.find("..") == std::string::npos;
}

int Run(const std::vector<std::string>& argv, const std::string& systemctl, std::FILE* errors) {
    if (argv.size() != 4) {
        std::fprintf(errors, "usage: stopd4 STARTER LABEL PLIST\n");
        return kExitBadArguments;
    }
    const std::string& label = argv[2];
    const std::string& unitFile = argv[3];
    // No label: this daemon has no unit here, so there is nothing to stop.
    if (label.empty() && unitFile.empty()) return kExitDone;
    if (!IsValidUnitName(label)) {
        std::fprintf(errors, "stopd4: not a unit name: %.*s\n", int(std::min<std::size_t>(label.size(), 300)),
                     label.c_str());
        return kExitBadArguments;
    }
    if (unitFile.size() > 4096 || (!unitFile.empty() && unitFile.front() != '/')) {
        std::fprintf(errors, "stopd4: the unit file must be an absolute path\n");
        return kExitBadArguments;
    }
    int result = kExitDone;
    // A failed stop does not end the run: the disable is still tried and the failure is kept in
    // the result. The "--" ends systemctl's options.
    if (Systemctl(systemctl, {"stop", "--", label}, errors) != 0) result = kExitFailed;
    if (!unitFile.empty() && Systemctl(systemctl, {"disable", "--", label}, errors) != 0)
        result = kExitFailed;
    return result;
}

}  // namespace stopd4
