// Starting and waiting for the command of the run-as tools.
#include "InstallerTools/RunCommand.h"

#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/processes.h"

namespace insttools {

// Runs the first element as the program with the others as its arguments and hands back what
// runProcess returns. A std::system_error on the way is logged and becomes kExitCannotStart; other
// exceptions go on to the caller.
int runCommand(const std::vector<std::string>& command, const std::optional<orvel::UserAccount>& user,
               const std::vector<std::string>& environment) {
    orvel::SpawnRequest request;
    // The command must not be empty: at() throws std::out_of_range, and that happens outside the
    // try block below.
    request.program = command.at(0);
    request.arguments.assign(command.begin() + 1, command.end());
    request.environment = environment;
    request.user = user;
    try {
        return orvel::runProcess(request);
    } catch (const std::system_error& e) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> unexpected exception: name[%s] reason[%s].",
                            "NSInvalidArgumentException", e.what());
        return kExitCannotStart;
    }
}

namespace {

// Names whose caller's values belong to the caller's account.
constexpr std::string_view kAccountNames[] = {"HOME",
                                              "USER",
                                              "LOGNAME",
                                              "SHELL",
                                              "MAIL",
                                              "XDG_CONFIG_HOME",
                                              "XDG_DATA_HOME",
                                              "XDG_CACHE_HOME",
                                              "XDG_STATE_HOME",
                                              "XDG_RUNTIME_DIR",
                                              "DBUS_SESSION_BUS_ADDRESS",
                                              "XAUTHORITY"};

// A setting without '=' is all name, as substr then takes the whole text.
std::string_view nameOf(std::string_view setting) { return setting.substr(0, setting.find('=')); }

// Falls back to /bin/sh when the lookup fails, when no entry exists and when the entry's shell is
// empty. The entry's strings lie in the local buffer, so the shell has to be returned as a copy.
std::string shellOf(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell &&
        found->pw_shell[0] != '\0')
        return found->pw_shell;
    return "/bin/sh";
}

// lstat looks at the entry itself, so a symbolic link matches none of the kinds asked for here,
// even when it leads to a fitting file of the user.
bool ownedBy(const std::filesystem::path& path, uid_t uid, mode_t kind) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind && st.st_uid == uid;
}

}  // namespace

// Drops the caller's settings for the account names, keeps the others in their order and then adds
// the user's own values. A name with no value for the user, such as MAIL or a missing runtime
// folder, stays unset instead of carrying over what the caller had.
std::vector<std::string> environmentForUser(const std::vector<std::string>& given,
                                            const orvel::UserAccount& user,
                                            const std::filesystem::path& runtimeRoot) {
    std::vector<std::string> environment;
    std::optional<std::string> xauthority;
    for (const auto& setting : given) {
        const std::string_view name = nameOf(setting);
        // The size check passes over "XAUTHORITY=" and a bare "XAUTHORITY", which name no file.
        if (name == "XAUTHORITY" && setting.size() > name.size() + 1) {
            // The caller's display cookie, when it is the user's own file (the session's).
            const std::filesystem::path file = setting.substr(name.size() + 1);
            // Only remembered here, since the loop drops XAUTHORITY like the other account names;
            // it is added back at the end. With several fitting settings the last one counts.
            if (ownedBy(file, user.uid, S_IFREG)) xauthority = setting;
        }
        if (std::find(std::begin(kAccountNames), std::end(kAccountNames), name) == std::end(kAccountNames))
            environment.push_back(setting);
    }
    environment.push_back("HOME=" + user.home.string());
    environment.push_back("USER=" + user.name);
    environment.push_back("LOGNAME=" + user.name);
    environment.push_back("SHELL=" + shellOf(user.uid));
    // Without account folders these three names stay unset.
    if (const auto folders = orvel::paths::accountFolders(user.uid)) {
        environment.push_back("XDG_CONFIG_HOME=" + folders->preferences.string());
        environment.push_back("XDG_DATA_HOME=" + folders->applicationSupport.string());
        environment.push_back("XDG_CACHE_HOME=" + folders->cache.string());
    }
    // With a root of /run/user and uid 1000 this is /run/user/1000. It must be a real folder owned
    // by the user before it is named or searched for a bus.
    const std::filesystem::path runtime = runtimeRoot / std::to_string(user.uid);
    if (ownedBy(runtime, user.uid, S_IFDIR)) {
        environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        // The bus address is given only for a socket the user owns, inside the runtime folder
        // accepted above.
        if (ownedBy(runtime / "bus", user.uid, S_IFSOCK))
            environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (runtime / "bus").string());
    }
    if (xauthority) environment.push_back(*xauthority);
    return environment;
}

}  // namespace insttools
