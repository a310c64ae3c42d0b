// The staged notifier and LaunchQuillon under a test root, on the test's own X server through the
// toolkit's GTK backend, loading the test portal from nginx: what each launch type shows, loads
// and whether the notifier stays, as a person and the other programs start it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>

#include "FileText.h"
#include "RunningBelow.h"
#include "TempFolder.h"
#include "TestPortal.h"
#include "WaitFor.h"
#include "gtk_test_support.h"
#include "orvel/local_messages.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/processes.h"
#include "orvel/small_file.h"
#include "orvel/users.h"
// Last: Xlib's macros (None, Status) would clash with names above.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace qn::test {
namespace {
namespace fs = std::filesystem;
using orvel::Value;
using namespace std::chrono_literals;

const fs::path kProgram = QUILLON_APP_PROGRAM;
const fs::path kLaunchQuillon = kProgram.parent_path().parent_path() / "SharedSupport" / "LaunchQuillon";

// A top-level window of the notifier on the test's X server.
struct ShownWindow {
    std::string kind;      // "feed" (the titled window) or "ticker"
    std::ptrdiff_t place;  // among the root's children, bottom first
    double opacity;        // _NET_WM_WINDOW_OPACITY, 1 when unset
};

unsigned long WindowPid(Display* x, ::Window window) {
    const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", True);
    if (pidAtom == 0) return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    if (XGetWindowProperty(x, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && count == 1 && format == 32)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data != nullptr) XFree(data);
    return pid;
}

double WindowOpacity(Display* x, ::Window window) {
    const Atom opacityAtom = XInternAtom(x, "_NET_WM_WINDOW_OPACITY", True);
    if (opacityAtom == 0) return 1;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    double opacity = 1;
    if (XGetWindowProperty(x, window, opacityAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && count == 1 && format == 32)
        opacity = static_cast<double>(*reinterpret_cast<unsigned long*>(data) & 0xffffffffUL) / 0xffffffffUL;
    if (data != nullptr) XFree(data);
    return opacity;
}

// The mapped windows of process `pid`, bottom first. Another client's window can go between the
// listing and the questions about it (a notifier ending): the X errors that brings are ignored
// instead of ending the test through GDK's handler.
std::vector<ShownWindow> WindowsOf(pid_t pid) {
    GdkDisplay* display = gdk_display_get_default();
    Display* x = gdk_x11_display_get_xdisplay(display);
    XSync(x, False);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<ShownWindow> shown;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return shown;
    gdk_x11_display_error_trap_push(display);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (WindowPid(x, children[i]) != static_cast<unsigned long>(pid)) continue;
        char* name = nullptr;
        const bool titled = XFetchName(x, children[i], &name) && name != nullptr && *name != '\0';
        if (name != nullptr) XFree(name);
        shown.push_back({titled && attributes.width > 400 ? "feed" : "ticker", static_cast<std::ptrdiff_t>(i),
                         WindowOpacity(x, children[i])});
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    XFree(children);
    return shown;
}

std::vector<std::string> Kinds(const std::vector<ShownWindow>& windows) {
    std::vector<std::string> kinds;
    for (const auto& window : windows) kinds.push_back(window.kind);
    return kinds;
}

class QuillonLaunchTypes : public ::testing::Test {
protected:
    QuillonLaunchTypes() {
        orvel::paths::setRoot(root_.path());
        portal_.Serve("portal.opml", PortalOutline({{"Firmware", "Camera", "camera.rdf"}}));
        // Notices for every system (the rules of this computer's facts are the engine's own tests');
        // the ticker shows firmware of the first priority only.
        portal_.Serve("camera.rdf", Rss10({{"Camera 2", "2013-05-02T10:00:00Z", {}},
                                           {"Camera 5", "2013-05-05T10:00:00Z", {"priority = 1"}}}));
    }
    ~QuillonLaunchTypes() override {
        // What the programs said, for a failure's reader.
        if (HasFailure()) std::cout << orvel::readSmallFile(LogFile(), 1 << 20).value_or("(no log)") << '\n';
        for (pid_t pid : Running()) kill(pid, SIGKILL);
        for (pid_t pid : started_) orvel::waitForExit(pid);
        orvel::paths::setRoot({});
    }

    fs::path DefaultsFile() const {
        return orvel::paths::userFolders(geteuid())->preferences / "com.orvel.quillon2.plist";
    }
    // The portal, firmware notices shown, and the settings given.
    void Settings(Value::Dictionary preferences) {
        preferences.insert({"Firmware Enabled", Value(true)});
        preferences.insert({"Firmware Category Count", Value(std::int64_t{3})});
        fs::create_directories(DefaultsFile().parent_path());
        ASSERT_TRUE(orvel::writePlistFile(
            DefaultsFile(), Value::Dictionary{{"Portal URL", Value(portal_.Url("/portal.opml"))},
                                              {"Preferences", Value(std::move(preferences))}}));
    }
    static Value::Dictionary InformationAfterAppLaunched(bool enabled, std::int64_t minutes = 0) {
        return {{"Auto Connection Enabled", Value(true)},
                {"Information After AppLaunched Enabled", Value(enabled)},
                {"Information After AppLaunched Interval", Value(minutes)}};
    }

    // Both programs' log lines and messages land in one file of the test; `settings` are further
    // values of the environment.
    orvel::SpawnRequest Logged(const fs::path& program, std::vector<std::string> arguments,
                               std::vector<std::string> settings = {}) const {
        orvel::SpawnRequest request;
        request.program = "/bin/sh";
        request.arguments = {"-c", "exec \"$0\" \"$@\" 2>>\"$LOG_FILE\"", program.string()};
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
        settings.insert(settings.end(), {"ORVEL_LOG=stderr", "LOG_FILE=" + LogFile().string(), "NO_PROXY=*"});
        request.environment = orvel::ownEnvironmentWith(settings);
        return request;
    }
    fs::path LogFile() const { return root_.path() / "programs.log"; }
    std::vector<std::string> LogLines(const std::string& containing) const {
        const std::string log = orvel::test::fileText(LogFile());
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; start < log.size(); start = end + 1) {
            end = std::min(log.find('\n', start), log.size());
            const std::string line = log.substr(start, end - start);
            if (line.find(containing) != std::string::npos) lines.push_back(line);
        }
        return lines;
    }
    // LaunchQuillon with the options, to its end.
    void LaunchQuillon(const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"--root", root_.path().string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        EXPECT_EQ(orvel::runProcess(Logged(kLaunchQuillon, arguments)), 0);
    }
    // The notifier started again while one runs: it hands over and ends.
    int StartAgain() { return orvel::runProcess(Logged(kProgram, {"--root", root_.path().string()})); }
    // The notifier as a person starts it.
    pid_t StartByHand() {
        orvel::SpawnRequest request = Logged(kProgram, {"--root", root_.path().string()});
        request.endsWithStarter = true;  // gone with a killed test, not left serving
        const pid_t pid = orvel::spawnProcess(request);
        started_.push_back(pid);
        return pid;
    }
    // Notifiers below this test's root.
    std::vector<pid_t> Running() const { return orvel::test::runningBelow(kProgram, root_.path()); }
    std::optional<pid_t> TheNotifier() const {
        const auto running = Running();
        return running.size() == 1 ? std::optional(running.front()) : std::nullopt;
    }
    bool Ended() const { return Running().empty(); }
    std::size_t LoadsStarted() const {
        return LogLines("[i] start process: [" + portal_.Url("/portal.opml")).size();
    }
    // A load's last feed has been fetched.
    bool LoadEnded(std::size_t count) const {
        return LogLines("[i] end process: [" + portal_.Url("/camera.rdf")).size() >= count;
    }
    bool FeedWindowShown(pid_t pid) const {
        return Kinds(WindowsOf(pid)) == std::vector<std::string>{"feed"};
    }

    orvel::test::TempFolder root_{"quillon-launch-types"};
    TestPortal portal_;
    std::vector<pid_t> started_;
};

TEST_F(QuillonLaunchTypes, StartedByHandItShowsTheFeedWindowAndLoadsInFull) {
    Settings({});
    const pid_t pid = StartByHand();
    ASSERT_TRUE(waitFor([&] { return FeedWindowShown(pid); }, 60s))
        << ::testing::PrintToString(Kinds(WindowsOf(pid)));
    ASSERT_TRUE(waitFor([&] { return LoadEnded(1); }, 60s));
    EXPECT_EQ(LoadsStarted(), 1u);
    EXPECT_GE(portal_.Requests("/portal.opml"), 1u);
    EXPECT_TRUE(LogLines("infomation timer").empty());
    EXPECT_EQ(Running(), std::vector<pid_t>{pid});
}

// A background start with the information on: no window, the timer, a load, the ticker, the end.
TEST_F(QuillonLaunchTypes, AppLaunchedWithTheInformationOnLoadsShowsTheTickerAndEnds) {
    Settings(InformationAfterAppLaunched(true));
    LaunchQuillon({"-a"});
    std::optional<pid_t> pid;
    std::vector<std::string> seen;
    ASSERT_TRUE(waitFor(
        [&] {
            if (!pid) pid = TheNotifier();
            if (pid)
                for (const std::string& kind : Kinds(WindowsOf(*pid)))
                    if (seen.empty() || seen.back() != kind) seen.push_back(kind);
            return std::find(seen.begin(), seen.end(), "ticker") != seen.end();
        },
        60s));
    EXPECT_EQ(seen, std::vector<std::string>{"ticker"});
    EXPECT_EQ(LogLines("[i] infomation timer scheduled").size(), 1u);
    EXPECT_EQ(LoadsStarted(), 1u);
    EXPECT_GE(portal_.Requests("/portal.opml"), 1u);
    EXPECT_TRUE(waitFor([&] { return Ended(); }, 120s)) << "the ticker did not end the notifier";
}

// Background starts with nothing to do end at once, loading nothing and showing nothing.
TEST_F(QuillonLaunchTypes, BackgroundStartsWithNothingDueEndAtOnce) {
    const struct {
        const char* name;
        Value::Dictionary preferences;
        std::vector<std::string> options;
        const char* logged;
    } cases[] = {
        {"information off", InformationAfterAppLaunched(false), {"-a"}, "[i] auto connection not enabled"},
        {"service ended",
         [] {
             auto preferences = InformationAfterAppLaunched(true);
             preferences.insert({"Service End", Value(true)});
             return preferences;
         }(),
         {"-AppLaunched"},
         "[i] end this service"},
        {"log-in information off", {{"Auto Connection Enabled", Value(true)}}, {"-LoginItems"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(LogFile());
        Settings(c.preferences);
        LaunchQuillon(c.options);
        EXPECT_TRUE(waitFor([&] { return Ended(); }, 30s));
        if (*c.logged) {
            EXPECT_EQ(LogLines(c.logged).size(), 1u);
        }
        EXPECT_EQ(LoadsStarted(), 0u);
        EXPECT_TRUE(LogLines("infomation timer").empty());
    }
    EXPECT_EQ(portal_.Requests("/portal.opml"), 0u);
}

TEST_F(QuillonLaunchTypes, InstallerStartsNothingWhenNoneRunsAndLoadsInFullBesideTheFeedWindow) {
    Settings({});
    LaunchQuillon({"-Installer"});
    EXPECT_TRUE(Running().empty());
    EXPECT_FALSE(fs::exists(orvel::localMessageAddress("Orvel Quillon 2", geteuid())));

    const pid_t pid = StartByHand();
    ASSERT_TRUE(waitFor([&] { return FeedWindowShown(pid) && LoadEnded(1); }, 60s));
    LaunchQuillon({"-Installer"});
    EXPECT_TRUE(waitFor([&] { return LoadsStarted() == 2; }, 60s));
    EXPECT_EQ(Running(), std::vector<pid_t>{pid});
}

// A second "User" start, by LaunchQuillon or by starting the notifier again, brings the window
// above a window of another program and loads nothing more; one notifier stays.
TEST_F(QuillonLaunchTypes, ASecondUserStartBringsTheWindowForwardWithoutASecondLoad) {
    Settings({});
    const pid_t pid = StartByHand();
    ASSERT_TRUE(waitFor([&] { return FeedWindowShown(pid) && LoadEnded(1); }, 60s));
    const std::size_t requests = portal_.Requests("/portal.opml");

    for (const bool byHand : {false, true}) {
        SCOPED_TRACE(byHand ? "started again" : "LaunchQuillon -User");
        GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(other), 700, 500);
        gtk_widget_show(other);
        ASSERT_TRUE(waitFor([&] {
            while (gtk_events_pending()) gtk_main_iteration();
            const auto shown = WindowsOf(pid);
            return gtk_widget_get_mapped(other) && !shown.empty() &&
                   orvel::ui::gtk::support::stackingPlace(other) > shown.front().place;
        }));
        if (byHand)
            EXPECT_EQ(StartAgain(), 0);
        else
            LaunchQuillon({"-User"});
        EXPECT_TRUE(waitFor([&] {
            const auto shown = WindowsOf(pid);
            const std::ptrdiff_t otherPlace = orvel::ui::gtk::support::stackingPlace(other);
            return !shown.empty() && otherPlace >= 0 && shown.front().place > otherPlace;
        })) << "the feed window was not brought forward";
        gtk_widget_destroy(other);
    }
    // A load would have begun on the pass that raised the window; the second hand start's request
    // was answered after it.
    EXPECT_EQ(LoadsStarted(), 1u);
    EXPECT_EQ(portal_.Requests("/portal.opml"), requests);
    EXPECT_EQ(Running(), std::vector<pid_t>{pid});
}

// The user opens the feed window while the ticker fades out: the ticker closes, and the notifier
// keeps running with the window well after the fade would have ended it.
TEST_F(QuillonLaunchTypes, TheFeedWindowOpenedDuringTheTickersFadeKeepsTheNotifierRunning) {
    Settings(InformationAfterAppLaunched(true));
    LaunchQuillon({"-a"});
    std::optional<pid_t> pid;
    const auto tickerOpacity = [&]() -> std::optional<double> {
        if (!pid) pid = TheNotifier();
        if (!pid) return std::nullopt;
        for (const ShownWindow& window : WindowsOf(*pid))
            if (window.kind == "ticker") return window.opacity;
        return std::nullopt;
    };
    // Faded in, then fading out after its passes.
    ASSERT_TRUE(waitFor([&] { return tickerOpacity() == 1.0; }, 60s));
    ASSERT_TRUE(waitFor([&] { return tickerOpacity().value_or(1) < 0.95; }, 120s));
    LaunchQuillon({"-User"});
    ASSERT_TRUE(waitFor([&] { return FeedWindowShown(*pid); }, 30s))
        << ::testing::PrintToString(Kinds(WindowsOf(*pid)));
    // The fade lasts about 3 s; the notifier would have ended by then.
    EXPECT_FALSE(waitFor([&] { return Ended(); }, 8s)) << "the ended fade ended the notifier";
    EXPECT_TRUE(FeedWindowShown(*pid));
}

// A pending AppLaunched timer keeps its fire date when AppLaunched comes again.
TEST_F(QuillonLaunchTypes, APendingAppLaunchedTimerKeepsItsFireDate) {
    Settings(InformationAfterAppLaunched(true, 30));
    LaunchQuillon({"-a"});
    ASSERT_TRUE(waitFor([&] { return LogLines("[i] infomation timer scheduled").size() == 1; }));
    const std::string scheduled = LogLines("[i] infomation timer scheduled").front();
    LaunchQuillon({"-a"});
    // The hand start's request reaches the notifier after LaunchQuillon's notification; its feed
    // window's load shows that both were handled.
    ASSERT_TRUE(TheNotifier());
    EXPECT_EQ(StartAgain(), 0);
    ASSERT_TRUE(waitFor([&] { return LoadsStarted() == 1; }));
    EXPECT_EQ(LogLines("[i] infomation timer scheduled"), std::vector<std::string>{scheduled});
}

// SIGTERM with the feed window open: the windows close, settings and cache are written.
TEST_F(QuillonLaunchTypes, SigtermWithTheFeedWindowOpenSavesSettingsAndCacheAndClosesTheWindows) {
    Settings({});
    const pid_t pid = StartByHand();
    ASSERT_TRUE(waitFor([&] { return FeedWindowShown(pid) && LoadEnded(1); }, 60s));
    const auto before = orvel::readSmallFile(DefaultsFile(), 1 << 20).value_or("");
    kill(pid, SIGTERM);
    EXPECT_TRUE(waitFor([&] { return Ended(); }, 30s));
    // The X server drops a client's windows once it has heard the client go.
    EXPECT_TRUE(waitFor([&] { return WindowsOf(pid).empty(); }));
    const auto saved = orvel::readPlistFile(DefaultsFile());
    ASSERT_TRUE(saved) << saved.error;
    EXPECT_NE(orvel::readSmallFile(DefaultsFile(), 1 << 20).value_or(""), before);
    const Value* feeds = saved.value->find("Feed");
    ASSERT_NE(feeds, nullptr) << "the cache was not saved";
    EXPECT_NE(feeds->find(portal_.Url("/camera.rdf")), nullptr);
    EXPECT_NE(saved.value->find("Preferences")->find("Last Connect Date"), nullptr);
}

// The login item the notifier registers: its entry's Exec line starts the launcher, which runs
// LaunchQuillon -LoginItems, which starts the notifier for its log-in information; each passes the
// test's root on as "--root", none reads it from the environment.
TEST_F(QuillonLaunchTypes, TheLoginItemsEntryRunsLaunchQuillonForTheLogInInformation) {
    Settings({{"Auto Connection Enabled", Value(true)},
              {"Information After Login Enabled", Value(true)},
              {"Information After Login Interval", Value(std::int64_t{0})}});
    // A system whose version has no minor part, as Debian's "12".
    fs::create_directories(orvel::paths::systemVersionFile().parent_path());
    ASSERT_TRUE(orvel::writePlistFile(
        orvel::paths::systemVersionFile(),
        Value::Dictionary{{"ProductName", Value("Debian GNU/Linux")}, {"ProductVersion", Value("12")}}));
    const pid_t first = StartByHand();
    const fs::path entry = orvel::paths::userFolders(geteuid())->preferences / "autostart" /
                           "com.orvel.quillon2.launcher.desktop";
    ASSERT_TRUE(waitFor([&] { return FeedWindowShown(first) && fs::exists(entry); }, 60s));
    kill(first, SIGTERM);
    ASSERT_TRUE(waitFor([&] { return Ended(); }));

    // As the session starts it: the entry hands the test's root on along the chain.
    orvel::SpawnRequest login = Logged("/usr/bin/gio", {"launch", entry.string()});
    EXPECT_EQ(orvel::runProcess(login), 0);
    EXPECT_TRUE(waitFor([&] { return LogLines("[i] infomation timer scheduled").size() == 1; }, 60s));
    EXPECT_TRUE(waitFor([&] { return LoadsStarted() == 2; }, 60s));
    const auto notifier = TheNotifier();
    ASSERT_TRUE(notifier);
    const std::string commandLine =
        orvel::readSmallFile("/proc/" + std::to_string(*notifier) + "/cmdline", 4096).value_or("");
    EXPECT_EQ(commandLine, kProgram.string() + '\0' + "--root" + '\0' + root_.path().string() + '\0');
    EXPECT_TRUE(Kinds(WindowsOf(*notifier)) != std::vector<std::string>{"feed"});
}

// Another user's LaunchQuillon reaches neither this user's notifier nor its files.
TEST_F(QuillonLaunchTypes, LaunchQuillonOfAnotherUserChangesNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "running a program as another user needs root";
    Settings({});
    const pid_t pid = StartByHand();
    ASSERT_TRUE(waitFor([&] { return FeedWindowShown(pid) && LoadEnded(1); }, 60s));
    orvel::SpawnRequest other;
    other.program = "/usr/sbin/runuser";
    other.arguments = {"-u",   "nobody", "--", kLaunchQuillon.string(), "--root", root_.path().string(),
                       "-User"};
    other.environment = orvel::ownEnvironment();
    EXPECT_EQ(orvel::runProcess(other), 0);
    EXPECT_EQ(Running(), std::vector<pid_t>{pid});
    EXPECT_EQ(LoadsStarted(), 1u);
    EXPECT_TRUE(FeedWindowShown(pid));
}

}  // namespace
}  // namespace qn::test
