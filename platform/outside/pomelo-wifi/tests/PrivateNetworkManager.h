// NetworkManager emulated by python3-dbusmock on a bus of the test's own, which the process
// takes as its system bus (DBUS_SYSTEM_BUS_ADDRESS): the machine's bus and service are never reached.
#pragma once

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "WaitFor.h"

namespace pomelo::test {

// Owns two child processes, the bus and the mock service, and one connection to that bus. Tests
// should check ready before anything else, since the constructor reports failure only there. The
// process environment is changed for the object's lifetime, so two objects alive at once would
// overwrite each other's bus address.
class PrivateNetworkManager {
public:
    // `withService` false: the bus alone, as when NetworkManager is not running.
    explicit PrivateNetworkManager(bool withService = true) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the daemon reads it.
        std::ofstream(folder / "bus.conf")
            << "<busconfig><type>session</type><listen>unix:dir=" << folder.path().string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\""
               " eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
        int out = -1;
        bus_ = spawn(
            {"dbus-daemon", "--nofork", "--print-address", "--config-file=" + (folder / "bus.conf").string()},
            &out);
        std::string line;
        // Blocks until the daemon has printed its address. Reading stops at the newline because
        // the daemon keeps running with its output open, so waiting for the end of the stream
        // would hang.
        for (char c; ::read(out, &c, 1) == 1 && c != '\n';) line += c;
        ::close(out);
        // The member serves spawn, which hands it to later children; the environment variable
        // serves code in this process that looks up the system bus.
        address = line;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        // A connection of its own, not the shared one from g_bus_get, which by default ends the
        // process when its bus goes away. The message bus flag makes GIO register with the daemon;
        // without that, calls to named services would not be routed.
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        // Without the service, ready speaks for the connection alone, and mock_ stays -1 so that
        // the destructor skips it.
        if (!withService) {
            ready = connection_ != nullptr;
            return;
        }
        // Debian's dbusmock is a module of the system's Python, whatever python3 the PATH finds first.
        mock_ = spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "networkmanager"},
                      nullptr);
        // A started process does not own its bus name yet, so the name is polled. The connection
        // is tested first because serviceOwned uses it.
        ready = connection_ && waitFor([this] { return serviceOwned(); });
    }
    // The mock is stopped before the bus it talks to. Each child is waited for, so none stays a
    // zombie or still runs when the folder member is destroyed after this body.
    ~PrivateNetworkManager() {
        if (connection_) g_object_unref(connection_);
        // The test for a positive pid matters: kill with -1 would signal every process this user
        // may signal.
        for (pid_t pid : {mock_, bus_})
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    // A copy would release the connection and stop the same processes a second time.
    PrivateNetworkManager(const PrivateNetworkManager&) = delete;
    PrivateNetworkManager& operator=(const PrivateNetworkManager&) = delete;

    // A method of the object's interface (the mock's own by default); its reply, null on failure.
    GVariant* call(const char* method, GVariant* arguments,
                   const char* path = "/org/freedesktop/NetworkManager",
                   const char* interface = "org.freedesktop.DBus.Mock") {
        // A floating arguments variant, as g_variant_new returns it, is consumed by the call, so
        // callers do not release it. A reply that is not null belongs to the caller, who must
        // unref it. The call blocks for up to 10 seconds.
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.NetworkManager", path,
                                                      interface, method, arguments, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        // A success does not clear lastError, so it is meaningful only right after a null reply.
        if (error) {
            lastError = error->message;
            g_error_free(error);
        }
        return reply;
    }
    // A Wi-Fi device (disconnected, managed); its object path.
    std::string addWiFiDevice(const std::string& id, const std::string& interface) {
        return firstText(call("AddWiFiDevice", g_variant_new("(ssi)", id.c_str(), interface.c_str(), 30)));
    }
    // Returns the new object's path, or an empty text on failure. Every access point gets the same
    // address and radio values; only id and ssid tell them apart.
    std::string addAccessPoint(const std::string& device, const std::string& id, const std::string& ssid) {
        return firstText(
            call("AddAccessPoint", g_variant_new("(ssssuuuyu)", device.c_str(), id.c_str(), ssid.c_str(),
                                                 "66:55:44:33:22:11", 2u, 2437u, 54000u, 80, 0x100u)));
    }
    bool setProperty(const std::string& path, const char* interface, const char* name, GVariant* value) {
        // The v in the format takes over a floating value, so callers can pass a fresh
        // g_variant_new_... result and forget it.
        GVariant* reply = call("SetProperty", g_variant_new("(sssv)", path.c_str(), interface, name, value));
        if (reply) g_variant_unref(reply);
        return reply != nullptr;
    }
    // Replaces how the service answers one of its methods (Python code, as dbusmock runs it).
    bool replaceManagerMethod(const char* name, const char* in, const char* out, const char* code) {
        // The in and out arguments are D-Bus signatures, such as "s" for one text. The method is
        // added on the manager's own object, the default path of call.
        GVariant* reply = call(
            "AddMethod", g_variant_new("(sssss)", "org.freedesktop.NetworkManager", name, in, out, code));
        if (reply) g_variant_unref(reply);
        return reply != nullptr;
    }

    // nmcli on this bus: its exit status and output.
    int nmcli(const std::vector<std::string>& args, std::string* output) const {
        std::vector<std::string> all{"nmcli"};
        all.insert(all.end(), args.begin(), args.end());
        int out = -1;
        const pid_t pid = spawn(all, &out);
        std::string text;
        char buffer[512];
        // The output is read to its end before the wait. Waiting first could deadlock, as a child
        // that fills the pipe blocks until someone reads.
        for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        ::close(out);
        int status = 0;
        ::waitpid(pid, &status, 0);
        *output = text;
        // A child ended by a signal has no exit status and gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Declared first, so it exists before the constructor body writes bus.conf and is destroyed
    // after the other members.
    orvel::test::TempFolder folder{"pomelo-nm"};
    std::string address;
    std::string lastError;
    bool ready = false;

private:
    // Takes over the reply and releases it. With &s the text points into the reply, so it is
    // copied before the unref.
    static std::string firstText(GVariant* reply) {
        if (!reply) return {};
        const char* text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        std::string result = text ? text : "";
        g_variant_unref(reply);
        return result;
    }
    bool serviceOwned() {
        // Asks the bus daemon itself, which answers even while the service is absent. A failed
        // call counts as not owned, so the polling goes on.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", "org.freedesktop.NetworkManager"), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        // A gboolean is as wide as an int; passing a C++ bool here would let g_variant_get write
        // past it.
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        return owned;
    }
    // Runs a program with this bus as its system bus; its standard output on a pipe when asked.
    pid_t spawn(std::vector<std::string> args, int* out, const std::filesystem::path& log = {}) const {
        int pipe[2] = {-1, -1};
        // Close-on-exec keeps both pipe ends out of children. The copy made by dup2 drops the
        // flag, so the child holds the pipe only as its standard output.
        if (out && ::pipe2(pipe, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (out) posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        if (!log.empty())
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The two settings come first and inherited entries of the same names are skipped, so
        // neither appears twice. LC_ALL=C keeps program output in one language whatever the
        // machine's locale.
        std::vector<std::string> settings{"DBUS_SYSTEM_BUS_ADDRESS=" + address, "LC_ALL=C"};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) != 0 &&
                std::string(*e).rfind("LC_ALL=", 0) != 0)
                settings.push_back(*e);
        // These arrays point into the strings of settings and args, so neither vector may change
        // from here until the spawn. Both need the closing null.
        std::vector<char*> envp, argv;
        for (std::string& setting : settings) envp.push_back(setting.data());
        envp.push_back(nullptr);
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // posix_spawnp returns an error number and may leave pid unspecified, hence the reset to
        // -1.
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must close its write end, or a reader would never see the end of the output.
        // The read end passes to the caller, who closes it.
        if (out) {
            ::close(pipe[1]);
            *out = pipe[0];
        }
        return pid;
    }

    GDBusConnection* connection_ = nullptr;
    pid_t bus_ = -1;
    pid_t mock_ = -1;
};

}  // namespace pomelo::test
