// polkit of the test's own, so that the real, setuid pkexec can be judged: a system bus and
// polkitd that the test starts, an action for one program and a rule that grants (or denies) it
// to one account. pkexec finds the bus at its fixed path and polkit its actions and rules in
// their fixed folders, so everything is mounted over those paths in a mount namespace private to
// the test program, which reruns itself there (rerunInPrivateMountNamespace). Root only.
#pragma once

#include <grp.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "RunProgram.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"
#include "orvel/users.h"

namespace orvel::test {

inline constexpr const char* kPrivateMountsVariable = "ORVEL_PRIVATE_MOUNTS";

// Why the real pkexec cannot be judged here; empty when it can.
inline std::string whyPrivatePolkitCannotRun() {
    if (::geteuid() != 0) return "starting polkitd and mounting over its folders needs root";
    for (const char* tool : {"/usr/bin/unshare", "/usr/bin/pkexec", "/usr/lib/polkit-1/polkitd",
                             "/usr/bin/dbus-daemon", "/usr/bin/dbus-send"})
        if (::access(tool, X_OK) != 0) return std::string(tool) + " is not installed";
    // A container may withhold mount namespaces even from root.
    if (runProgram({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/true"}) != 0)
        return "no mount namespace of our own can be made here";
    return {};
}

// True in the rerun that rerunInPrivateMountNamespace starts.
inline bool inPrivateMountNamespace() { return ::getenv(kPrivateMountsVariable) != nullptr; }

// Runs the tests `filter` names of this test program again, in a mount namespace of their own;
// their exit status, with their output in *output.
inline int rerunInPrivateMountNamespace(const std::string& filter, std::string* output) {
    ::setenv(kPrivateMountsVariable, "1", 1);
    const int status = runProgram({"/usr/bin/unshare", "--mount", "--propagation", "private",
                                   ownExecutable().string(), "--gtest_filter=" + filter},
                                  output);
    ::unsetenv(kPrivateMountsVariable);
    return status;
}

// Runs `work` in a child process as `account` (its own groups only); the child's exit status.
inline int exitStatusAs(const UserAccount& account, const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(account.gid, account.gid, account.gid) != 0 ||
            ::setresuid(account.uid, account.uid, account.uid) != 0)
            ::_exit(125);
        ::_exit(work());
    }
    return waitForExit(child);
}

class PrivatePolkit {
public:
    // ask: an administrator's password is asked for, which needs an authentication agent (the test
    // starts none).
    enum class Verdict { grant, deny, ask };

    // `action` covers `program` (pkexec picks it by the program's path); the rule answers it for
    // the account `user` with `verdict`, and leaves everyone else to the action's auth_admin.
    PrivatePolkit(const std::string& action, const std::filesystem::path& program, const std::string& user,
                  Verdict verdict) {
        if (!inPrivateMountNamespace()) throw std::logic_error("mounts only in a private mount namespace");
        // polkitd reads its rules as its own user.
        std::filesystem::permissions(
            folder_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                std::filesystem::perms::others_exec);
        folder_.file("rules/00-orvel-test.rules",
                     "polkit.addRule(function(action, subject) {\n  if (action.id == \"" + action +
                         "\" && subject.user == \"" + user + "\") return polkit.Result." +
                         (verdict == Verdict::grant  ? "YES"
                          : verdict == Verdict::deny ? "NO"
                                                     : "AUTH_ADMIN") +
                         ";\n});\n");
        folder_.file("actions/" + action + ".policy",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<policyconfig>\n  <action id=\"" + action +
                         "\">\n    <description>test</description>\n    <message>test</message>\n"
                         "    <defaults><allow_any>auth_admin</allow_any><allow_inactive>auth_admin"
                         "</allow_inactive><allow_active>auth_admin</allow_active></defaults>\n"
                         "    <annotate key=\"org.freedesktop.policykit.exec.path\">" +
                         program.string() + "</annotate>\n  </action>\n</policyconfig>\n");
        folder_.file("bus.conf",
                     "<busconfig>\n  <type>system</type>\n  <listen>unix:path=" + std::string(kBusSocket) +
                         "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                         "    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
                         "    <allow send_destination=\"*\"/>\n    <allow receive_sender=\"*\"/>\n"
                         "  </policy>\n</busconfig>\n");
        // A tmpfs hides the machine's own bus socket, so only ours answers at the fixed path.
        std::filesystem::create_directories("/run/dbus");
        mount("tmpfs", "/run/dbus", "tmpfs", "mode=0755");
        bind(folder_ / "rules", "/etc/polkit-1/rules.d");
        bind(folder_ / "actions", "/usr/share/polkit-1/actions");
        bus_ = startProgram(
            {"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + (folder_ / "bus.conf").string()});
        if (bus_ < 0 || !waitFor([] { return busAccepts(); }))
            throw std::runtime_error("the bus did not start");
        polkitd_ = startProgram({"/usr/lib/polkit-1/polkitd", "--no-debug"});
        if (polkitd_ < 0 || !waitFor([] { return polkitdOnTheBus(); }))
            throw std::runtime_error("polkitd did not take its name on the bus");
    }
    ~PrivatePolkit() {
        for (const pid_t pid : {polkitd_, bus_}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGTERM);
            waitForExit(pid);
        }
        for (const char* target : {"/usr/share/polkit-1/actions", "/etc/polkit-1/rules.d", "/run/dbus"})
            ::umount2(target, MNT_DETACH);
    }
    PrivatePolkit(const PrivatePolkit&) = delete;
    PrivatePolkit& operator=(const PrivatePolkit&) = delete;

private:
    static constexpr const char* kBusSocket = "/run/dbus/system_bus_socket";

    static void mount(const char* source, const char* target, const char* type, const char* options) {
        if (::mount(source, target, type, 0, options) != 0)
            throw std::system_error(errno, std::generic_category(), std::string("mount on ") + target);
    }
    static void bind(const std::filesystem::path& source, const char* target) {
        if (::mount(source.c_str(), target, nullptr, MS_BIND, nullptr) != 0)
            throw std::system_error(errno, std::generic_category(), std::string("bind mount on ") + target);
    }
    static bool busAccepts() {
        const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, kBusSocket, sizeof address.sun_path - 1);
        return fd && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    static bool polkitdOnTheBus() {
        std::string reply;
        runProgram({"/usr/bin/dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                    "string:org.freedesktop.PolicyKit1"},
                   &reply);
        return reply.find("boolean true") != std::string::npos;
    }

    TempFolder folder_{"orvel-polkit"};
    pid_t bus_ = -1;
    pid_t polkitd_ = -1;
};

}  // namespace orvel::test
