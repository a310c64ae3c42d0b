// Usage: notifier_idle_bench [seconds]
// On a private X server (Xvfb, as the on-screen tests have), starts each of the notifier's programs
// in a state where it only waits, below a temporary root, and prints the user plus system CPU time
// it spent over that many seconds (10 unless given), from /proc/<pid>/stat (the target is under
// 0.1 s each), and its wakeups per minute from its threads' context switches (the target is about
// 0), or when it ended before the window did:
//   - the notifier started by "LaunchQuillon -a", waiting for its information timer (an hour);
//   - LaunchQuillon waiting for a notifier that never comes up (a bundle whose program only sleeps);
//   - the login item's launcher waiting for a program that runs long.
// Then the settled memory (PSS and RSS from /proc/<pid>/smaps_rollup) of the waiting notifier
// beside an idle GTK window (this program run with --idle-gtk-window), each a fresh process,
// medians of rounds that alternate which starts first, and the lines
// "notifier idle RSS / idle GTK window: R" (and PSS), above 1 when the notifier is the smaller (the
// target is 1/1.5 = 0.67 or more). RSS compares across runs; PSS also depends on how many other
// processes of the machine map the same libraries at the time.
// The launchers run as copies in bundles of the bench's own, with the staged libraries.
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchFigures.h"
#include "FileText.h"
#include "PrivateDesktop.h"
#include "RunningBelow.h"
#include "TempFolder.h"
#include "orvel/local_messages.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/processes.h"

namespace {
namespace fs = std::filesystem;
using orvel::Value;

const fs::path kApp = QUILLON_APP;
const fs::path kSharedSupport = kApp / "Contents" / "SharedSupport";

// User plus system time of the process so far, in seconds; nothing once it has ended. An ended
// child not yet reaped (state Z) still has its stat, which would count only part of the window.
std::optional<double> CpuSeconds(pid_t pid) {
    const std::string text = orvel::test::fileText("/proc/" + std::to_string(pid) + "/stat");
    // The fields after the command name, which may hold blanks, start after its ')'.
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(nameEnd + 2));
    std::string field;
    unsigned long user = 0, system = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 3 && field == "Z") return std::nullopt;
        if (index == 14) user = std::stoul(field);
        if (index == 15) system = std::stoul(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Times each of the process's threads was switched to so far (voluntary and not: each is a
// wakeup of a waiting program), by thread; nothing once it has ended.
std::optional<std::map<std::string, unsigned long>> Wakeups(pid_t pid) {
    std::error_code error;
    std::map<std::string, unsigned long> wakeups;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::istringstream lines(orvel::test::fileText(task.path() / "status"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                wakeups[task.path().filename()] += std::stoul(line.substr(line.find(':') + 1));
        }
    }
    if (error || !CpuSeconds(pid)) return std::nullopt;
    return wakeups;
}

// The wakeups between two counts: a thread that ended meanwhile takes its count along, so only
// the threads of the second count are summed (a new one from nothing).
unsigned long WakeupsBetween(const std::map<std::string, unsigned long>& before,
                             const std::map<std::string, unsigned long>& after) {
    unsigned long sum = 0;
    for (const auto& [thread, count] : after) {
        const auto earlier = before.find(thread);
        sum += count - (earlier == before.end() ? 0 : std::min(count, earlier->second));
    }
    return sum;
}

// Watches the process for `seconds`, second by second, and prints its CPU time and wakeups per
// minute, or when it ended before the window did.
bool Report(const char* what, pid_t pid, int seconds) {
    const auto cpuBefore = CpuSeconds(pid);
    const auto wakeupsBefore = Wakeups(pid);
    if (!cpuBefore || !wakeupsBefore) {
        std::printf("%-48s ended before the %d s window began\n", what, seconds);
        return false;
    }
    for (int second = 1; second <= seconds; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!CpuSeconds(pid)) {
            std::printf("%-48s ended after %d of the %d s window\n", what, second, seconds);
            return false;
        }
    }
    const auto cpuAfter = CpuSeconds(pid);
    const auto wakeupsAfter = Wakeups(pid);
    if (!cpuAfter || !wakeupsAfter) {
        std::printf("%-48s ended at the end of the %d s window\n", what, seconds);
        return false;
    }
    std::printf(
        "%-48s %.3f s CPU in %d s (target < 0.1 s), %.1f wakeups per minute (target about 0, as an idle "
        "GTK program shows)\n",
        what, *cpuAfter - *cpuBefore, seconds,
        static_cast<double>(WakeupsBetween(*wakeupsBefore, *wakeupsAfter)) * 60.0 / seconds);
    return true;
}

void End(pid_t pid) {
    kill(pid, SIGKILL);
    orvel::waitForExit(pid);
}

// The bench's own environment with the private display (DISPLAY is set while it lives). Without
// the accessibility bridge: on a display with no session bus, GTK would have one started for it,
// and its accessibility bus would outlive the bench.
std::vector<std::string> Environment() {
    return orvel::ownEnvironmentWith(
        {std::string("LD_LIBRARY_PATH=") + STAGE_LIB, "ORVEL_LOG=stderr", "NO_AT_BRIDGE=1"},
        {"WAYLAND_DISPLAY"});
}

// A program that notes its pid beside itself and sleeps two minutes.
void WriteSleeper(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 120\n";
    fs::permissions(path, fs::perms::owner_all);
}

// The sleeper outlives its starter (a session of its own): it ends here.
void EndSleeper(const fs::path& path) {
    const pid_t pid = std::atoi(orvel::test::fileText(path.string() + ".pid").c_str());
    if (pid > 0) kill(pid, SIGKILL);
}

// The notifier started in the background below `root`, its information due in an hour; its pid,
// or nothing when it did not come up.
std::optional<pid_t> StartWaitingNotifier(const fs::path& root) {
    orvel::paths::setRoot(root);
    const fs::path defaults = orvel::paths::userFolders(geteuid())->preferences / "com.orvel.quillon2.plist";
    const fs::path socket = orvel::localMessageAddress("Orvel Quillon 2", geteuid());
    orvel::paths::setRoot({});
    fs::create_directories(defaults.parent_path());
    orvel::writePlistFile(
        defaults,
        Value::Dictionary{
            {"Portal URL", Value("http://127.0.0.1:9/portal.opml")},
            {"Preferences",
             Value(Value::Dictionary{{"Auto Connection Enabled", Value(true)},
                                     {"Information After AppLaunched Enabled", Value(true)},
                                     {"Information After AppLaunched Interval", Value(std::int64_t{60})}})}});
    orvel::SpawnRequest tool;
    tool.program = "/bin/sh";
    tool.arguments = {"-c", "exec \"$0\" --root \"$1\" -a 2>/dev/null",
                      (kSharedSupport / "LaunchQuillon").string(), root.string()};
    tool.environment = Environment();
    if (orvel::runProcess(tool) != 0 || !fs::exists(socket)) {
        std::printf("the notifier did not come up\n");
        return std::nullopt;
    }
    for (const pid_t pid : orvel::test::runningBelow(kApp / "Contents" / "MacOS" / "Orvel Quillon 2", root))
        return pid;
    std::printf("the notifier was not found\n");
    return std::nullopt;
}

bool NotifierWaitingForItsTimer(const orvel::test::TempFolder& folder, int seconds) {
    const auto pid = StartWaitingNotifier(folder.folder("notifier-root"));
    if (!pid) return false;
    // Past its start: its helper threads (fonts, the first connection) end within moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool done = Report("notifier waiting for its information timer", *pid, seconds);
    kill(*pid, SIGKILL);
    return done;
}

// LaunchQuillon in a bundle whose program sleeps and never serves the notifier's socket.
bool LaunchQuillonWaitingForANotifier(const orvel::test::TempFolder& folder, int seconds) {
    const fs::path bundle = folder.path() / "Sleeper.app" / "Contents";
    WriteSleeper(bundle / "MacOS" / "Sleeper");
    orvel::writePlistFile(bundle / "Info.plist", Value::Dictionary{{"CFBundleExecutable", Value("Sleeper")}});
    fs::create_directories(bundle / "SharedSupport");
    fs::copy_file(kSharedSupport / "LaunchQuillon", bundle / "SharedSupport" / "LaunchQuillon");
    fs::copy_file(kSharedSupport / "LaunchQuillon.plist", bundle / "SharedSupport" / "LaunchQuillon.plist");
    orvel::SpawnRequest tool;
    tool.program = "/bin/sh";
    tool.arguments = {"-c", "exec \"$0\" --root \"$1\" -User 2>/dev/null",
                      (bundle / "SharedSupport" / "LaunchQuillon").string(),
                      folder.folder("tool-root").string()};
    tool.environment = Environment();
    const pid_t pid = orvel::spawnProcess(tool);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past its start
    const bool done = Report("LaunchQuillon waiting for a notifier", pid, seconds);
    End(pid);
    EndSleeper(bundle / "MacOS" / "Sleeper");
    return done;
}

// The login item's launcher in a bundle of its own, its program sleeping.
bool LauncherWaitingForItsProgram(const orvel::test::TempFolder& folder, int seconds) {
    const fs::path staged = kSharedSupport / "Launch Orvel Quillon 2.app" / "Contents";
    const fs::path bundle = folder.path() / "Launch.app" / "Contents";
    fs::create_directories(bundle / "MacOS");
    fs::create_directories(bundle / "Resources");
    fs::copy_file(staged / "Info.plist", bundle / "Info.plist");
    fs::copy_file(staged / "MacOS" / "Launch Orvel Quillon 2", bundle / "MacOS" / "Launch Orvel Quillon 2");
    orvel::writePlistFile(bundle / "Resources" / "Preferences.plist",
                          Value::Dictionary{{"LauncherPath", Value("long")}});
    WriteSleeper(folder.path() / "long");
    orvel::SpawnRequest launcher;
    launcher.program = "/bin/sh";
    launcher.arguments = {"-c", "exec \"$0\" --root \"$1\" 2>/dev/null",
                          (bundle / "MacOS" / "Launch Orvel Quillon 2").string()};
    launcher.arguments.push_back(folder.folder("launcher-root").string());
    launcher.environment = Environment();
    const pid_t pid = orvel::spawnProcess(launcher);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past its start
    const bool done = Report("launcher waiting for a long-running program", pid, seconds);
    End(pid);
    EndSleeper(folder.path() / "long");
    return done;
}

// What a process holds in memory, in MiB: its proportional share of the pages it maps (shared
// libraries split among their users) and all its resident pages.
struct Resident {
    double pss = -1;
    double rss = -1;
};

Resident ResidentOf(pid_t pid) {
    std::istringstream lines(orvel::test::fileText("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    Resident resident;
    for (std::string line; std::getline(lines, line);) {
        const auto figure = [&] { return std::stod(line.substr(line.find(':') + 1)) / 1024; };
        if (line.rfind("Pss:", 0) == 0) resident.pss = figure();
        if (line.rfind("Rss:", 0) == 0) resident.rss = figure();
    }
    return resident;
}

// Long enough for a started program to have drawn its window and ended its start-up helpers.
constexpr auto kSettling = std::chrono::seconds(3);

// The settled memory of the program `pid`, which then ends; its PSS, or -1 when it ended first.
double SettledPss(pid_t pid, std::vector<double>& rss) {
    std::this_thread::sleep_for(kSettling);
    const Resident resident = CpuSeconds(pid) ? ResidentOf(pid) : Resident{};
    kill(pid, SIGKILL);
    if (resident.pss < 0) return -1;
    rss.push_back(resident.rss);
    return resident.pss;
}

// Median PSS and RSS of the waiting notifier and of an idle GTK window, each started afresh. The
// first GTK program on a display loads OpenGL to choose its visuals and leaves them on the root
// window for the later ones; the rounds come after the notifier's CPU window, so both sides meet
// the same display.
bool IdleMemory(const orvel::test::TempFolder& folder) {
    std::vector<double> notifierRss, windowRss;
    int round = 0;
    const auto notifier = [&]() -> double {
        const auto pid = StartWaitingNotifier(folder.folder("memory-root-" + std::to_string(++round)));
        return pid ? SettledPss(*pid, notifierRss) : -1;
    };
    const auto window = [&]() -> double {
        orvel::SpawnRequest request;
        request.program = orvel::ownExecutable();
        request.arguments = {"--idle-gtk-window"};
        request.environment = Environment();
        const pid_t pid = orvel::spawnProcess(request);
        const double pss = SettledPss(pid, windowRss);
        orvel::waitForExit(pid);
        return pss;
    };
    const int turns = orvel::test::kLeastBenchTurns;
    const auto medians = orvel::test::mediansOfTurns({notifier, window}, turns);
    if (!medians) {
        std::printf("a memory run failed\n");
        return false;
    }
    std::printf(
        "settled memory (medians of %d rounds, load %.2f): notifier waiting for its information timer "
        "PSS %.1f MiB, RSS %.1f MiB; idle GTK window PSS %.1f MiB, RSS %.1f MiB\n",
        turns, orvel::test::loadAverage(), (*medians)[0], orvel::test::median(notifierRss), (*medians)[1],
        orvel::test::median(windowRss));
    orvel::test::printRatio("notifier idle PSS", "idle GTK window", (*medians)[0], (*medians)[1], ">= 0.67");
    orvel::test::printRatio("notifier idle RSS", "idle GTK window", orvel::test::median(notifierRss),
                            orvel::test::median(windowRss), ">= 0.67");
    return true;
}

// The peer: a GTK program showing one window and waiting.
int IdleGtkWindow(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), gtk_label_new("idle"));
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--idle-gtk-window") return IdleGtkWindow(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (seconds <= 0 || seconds > 3600) {
        std::fprintf(stderr, "usage: notifier_idle_bench [seconds, 1 to 3600]\n");
        return 2;
    }
    orvel::test::TempFolder folder("notifier-idle");
    const orvel::test::PrivateDesktop desktop;
    bool ok = NotifierWaitingForItsTimer(folder, seconds);
    ok = LaunchQuillonWaitingForANotifier(folder, seconds) && ok;
    ok = LauncherWaitingForItsProgram(folder, seconds) && ok;
    ok = IdleMemory(folder) && ok;
    return ok ? 0 : 1;
}
