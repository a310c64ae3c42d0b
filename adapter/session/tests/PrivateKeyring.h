// A session bus of the test's own with an unlocked gnome-keyring on it, below a temporary home;
// the process talks to it through DBUS_SESSION_BUS_ADDRESS, and secret-tool looks into it from
// outside. The user's own keyring is never reached: the bus activates no services.
#pragma once

#include <fcntl.h>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"

namespace lumetra::test {

class PrivateKeyring {
public:
    // Without `loginKeyring` the daemon starts as one started on demand in a fresh session: no
    // "login" collection, so the default alias names none that exists.
    explicit PrivateKeyring(bool loginKeyring = true) {
        std::ofstream(home.path() / "bus.conf")
            << "<busconfig><type>session</type><listen>unix:dir=" << home.path().string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\""
               " eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
        environment_ = {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home.path() / "data").string(),
                        "XDG_RUNTIME_DIR=" + home.path().string(),
                        "XDG_CONFIG_HOME=" + (home.path() / "config").string()};
        int out = -1;
        bus_ = spawn({"dbus-daemon", "--nofork", "--print-address",
                      "--config-file=" + (home.path() / "bus.conf").string()},
                     nullptr, &out);
        address = readLine(out);
        ::close(out);
        environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
        if (loginKeyring) {
            int in = -1;
            keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                             &in, nullptr);
            // The login keyring's password; the daemon reads it to the end.
            (void)!::write(in, "test", 4);
            ::close(in);
        } else {
            keyring_ =
                spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets"}, nullptr, nullptr);
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        ready = waitFor([this] { return owned("org.freedesktop.secrets"); }, std::chrono::seconds(20));
    }
    ~PrivateKeyring() {
        // The process's keyring connection goes with this bus; the next test connects afresh.
        secret_service_disconnect();
        for (pid_t pid : {prompter_, keyring_, bus_})
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
    }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // The desktop's prompter (gcr-prompter) on this bus, showing the keyring's prompts as windows on
    // the display DISPLAY names; false when it cannot start.
    bool startPrompter() {
        prompter_ = spawn({"/usr/libexec/gcr-prompter"}, nullptr, nullptr,
                          {"NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory"});
        return prompter_ > 0 && waitFor([this] { return owned("org.gnome.keyring.SystemPrompter"); },
                                        std::chrono::seconds(20));
    }

    // Ends the prompter: a prompt it shows fails.
    void stopPrompter() {
        if (prompter_ <= 0) return;
        ::kill(prompter_, SIGTERM);
        ::waitpid(prompter_, nullptr, 0);
        prompter_ = -1;
    }

    // secret-tool with the arguments, on this bus; its exit status and what it printed.
    int secretTool(const std::vector<std::string>& args, std::string* output = nullptr,
                   const std::string& input = {}) const {
        std::vector<std::string> all{"secret-tool"};
        all.insert(all.end(), args.begin(), args.end());
        int in = -1, out = -1;
        const pid_t pid = spawn(all, &in, &out);
        if (pid < 0) return -1;
        (void)!::write(in, input.data(), input.size());
        ::close(in);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        ::close(out);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (output) *output = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    orvel::test::TempFolder home{"lumetra-keyring"};
    std::string address;
    bool ready = false;

private:
    // Whether someone owns the name on this bus.
    bool owned(const char* name) const {
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!connection) return false;
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr);
        gboolean has = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
        }
        g_object_unref(connection);
        return has;
    }

    static std::string readLine(int fd) {
        std::string line;
        char c;
        while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    // Runs the program with the private environment; pipes for its stdin and stdout when asked. It
    // ends with the test process at the latest, however that ends.
    pid_t spawn(const std::vector<std::string>& args, int* in, int* out,
                const std::vector<std::string>& more = {}) const {
        const auto program = args.front().starts_with('/')
                                 ? std::optional<std::filesystem::path>(args.front())
                                 : orvel::programOnPath(args.front());
        if (!program) return -1;
        orvel::SpawnRequest request;
        request.program = *program;
        request.arguments.assign(args.begin() + 1, args.end());
        std::vector<std::string> environment = environment_;
        environment.insert(environment.end(), more.begin(), more.end());
        request.environment = orvel::ownEnvironmentWith(environment);
        request.endsWithStarter = true;
        // Each end is owned as soon as its pipe exists, so no failure on the way leaks one.
        orvel::UniqueFd childIn, ourIn, ourOut, childOut;
        int ends[2];
        if (in) {
            if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
            childIn.reset(ends[0]);
            ourIn.reset(ends[1]);
        }
        if (out) {
            if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
            ourOut.reset(ends[0]);
            childOut.reset(ends[1]);
        }
        request.standardInput = childIn.get();
        request.standardOutput = childOut.get();
        pid_t pid = -1;
        try {
            pid = orvel::spawnProcess(request);
        } catch (const std::system_error&) {
            return -1;
        }
        if (in) *in = ourIn.release();
        if (out) *out = ourOut.release();
        return pid;
    }

    std::vector<std::string> environment_;
    pid_t bus_ = -1;
    pid_t keyring_ = -1;
    pid_t prompter_ = -1;
};

}  // namespace lumetra::test
