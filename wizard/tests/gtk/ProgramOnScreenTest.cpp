// The program Lumetra itself in demo mode on the tests' private X server, driven from outside as a
// person would, each step taken once the window shows the page it is meant for: with the transport
// missing beside the application, Cancel on the Welcome page's red file-missing text ends it with
// status 0; the pairing scenario registers the adapter in the demo folder, not with a daemon. Each
// demo scenario's roads walked page by page, typing into the fields, with what the simulated adapter
// stored read back from the demo folder; and the program without a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include "TestPlaces.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "KeyboardLayout.h"
#include "PrivateLocale.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "gtk_test_support.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"

// Last: X11 names a macro None, which GoogleTest uses as a type name.
#include <gdk/gdkx.h>

namespace fs = std::filesystem;
namespace support = orvel::ui::gtk::support;

namespace {

// The program from the stage, as installed below a prefix of the test's own, with the frameworks
// named beside it.
class StagedLumetra {
public:
    explicit StagedLumetra(const std::vector<std::string>& frameworks) {
        const fs::path stagedOrvel = fs::path(orvel::test::stageFolder()) / "lib/orvel";
        fs::create_directories(applicationFolder());
        // A copy, not a link: the program finds its folder from its own resolved path.
        fs::copy(stagedOrvel / "Lumetra.app", applicationFolder() / "Lumetra.app",
                 fs::copy_options::recursive);
        for (const std::string& framework : frameworks)
            fs::create_directory_symlink(stagedOrvel / framework, applicationFolder() / framework);
        fs::create_directory(temporaryFolder());
        // The notifier's launch tool in its place among the applications, noting that it ran.
        const fs::path tool =
            applicationFolder() / "Orvel Quillon 2/Orvel Quillon 2.app/Contents/SharedSupport/LaunchQuillon";
        fs::create_directories(tool.parent_path());
        std::ofstream(tool) << "#!/bin/sh\necho \"$@\" >> '" << notifierRuns().string() << "'\n";
        fs::permissions(tool, fs::perms::owner_all);
    }
    ~StagedLumetra() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    fs::path applicationFolder() const { return prefix_.path() / "lib/orvel"; }
    fs::path output() const { return prefix_.path() / "output.txt"; }
    fs::path temporaryFolder() const { return prefix_.path() / "tmp"; }
    // The arguments of each start of the notifier's launch tool, a line each.
    fs::path notifierRuns() const { return prefix_.path() / "notifier-runs.txt"; }

    // Starts `Lumetra <demo argument>` on the test's display, with `environment` added to the test's
    // own; the demo folder lies in the prefix's tmp.
    void start(const std::string& demo, const std::vector<std::string>& environment = {}) {
        const fs::path program = applicationFolder() / "Lumetra.app/Contents/MacOS/Lumetra";
        // The copy's run path does not lead to the suite's libraries; the stage's do.
        const std::string libraries = orvel::test::stageFolder() + "/lib";
        const orvel::UniqueFd out(::open(output().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(out);
        orvel::SpawnRequest request;
        request.program = program;
        request.arguments = {demo};
        std::vector<std::string> added{"LD_LIBRARY_PATH=" + libraries,
                                       "TMPDIR=" + temporaryFolder().string()};
        added.insert(added.end(), environment.begin(), environment.end());
        request.environment = orvel::ownEnvironmentWith(added);
        request.standardOutput = out.get();
        request.endsWithStarter = true;  // it never outlives a test that dies
        pid_ = orvel::spawnProcess(request);
    }

    // Its status once it ended within the deadline, as waitpid gives it.
    std::optional<int> waitForEnd() {
        int status = 0;
        if (!waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return std::nullopt;
        pid_ = -1;
        return status;
    }

    pid_t pid() const { return pid_; }

    // The demo folder the program made, once there is one.
    std::optional<fs::path> demoFolder() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(temporaryFolder(), error))
            if (entry.path().filename().string().starts_with("lumetra-demo-")) return entry.path();
        return std::nullopt;
    }
    std::string said() const { return orvel::test::fileText(output()); }

private:
    orvel::test::TempFolder prefix_{"lumetra-program"};
    pid_t pid_ = -1;
};

// The program's shown window, found by the process id the toolkit puts on it.
std::optional<Window> shownWindowOf(pid_t pid) {
    std::string output;
    orvel::test::runProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &output);
    std::istringstream found(output);
    unsigned long id = 0;
    if (found >> id) return static_cast<Window>(id);
    return std::nullopt;
}

// What the window shows on the screen now.
GdkPixbuf* screenshotOf(Window window) {
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    GdkPixbuf* shot = nullptr;
    if (GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, window)) {
        shot = gdk_pixbuf_get_from_window(foreign, 0, 0, gdk_window_get_width(foreign),
                                          gdk_window_get_height(foreign));
        g_object_unref(foreign);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return shot;
}

// A screenshot of the window, kept while a test looks at it.
class Shot {
public:
    explicit Shot(Window window) : pixbuf_(screenshotOf(window)) {}
    ~Shot() {
        if (pixbuf_) g_object_unref(pixbuf_);
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    bool taken() const { return pixbuf_ != nullptr; }
    int height() const { return gdk_pixbuf_get_height(pixbuf_); }
    // Every pixel, to tell whether the window still changes.
    std::vector<std::uint8_t> bytes() const {
        const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf_);
        return {pixels, pixels + gdk_pixbuf_get_byte_length(pixbuf_)};
    }
    // The pixels of the rectangle (window coordinates, y down) that `matches` accepts.
    template <typename Match>
    int count(int left, int top, int width, int height, Match matches) const {
        const int channels = gdk_pixbuf_get_n_channels(pixbuf_);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf_);
        const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf_);
        int found = 0;
        for (int y = std::max(top, 0); y < std::min(top + height, gdk_pixbuf_get_height(pixbuf_)); ++y)
            for (int x = std::max(left, 0); x < std::min(left + width, gdk_pixbuf_get_width(pixbuf_)); ++x) {
                const guchar* p = pixels + y * stride + x * channels;
                if (matches(p[0], p[1], p[2])) ++found;
            }
        return found;
    }
    int countAll(auto matches) const { return count(0, 0, 1 << 20, 1 << 20, matches); }
    bool save(const std::string& name) const {
        return gdk_pixbuf_save(pixbuf_, (support::screensDir() / name).c_str(), "png", nullptr, nullptr);
    }

private:
    GdkPixbuf* pixbuf_;
};

// The red of the file-missing text and of a refused password: no other page of the start shows it.
bool isRed(int r, int g, int b) { return r > 180 && g < 80 && b < 80; }
bool isWhite(int r, int g, int b) { return r > 250 && g > 250 && b > 250; }
// An enabled button's title; a disabled one's is light grey.
bool isDark(int r, int g, int b) { return r < 90 && g < 90 && b < 90; }

// Places in the wizard window's layout (MainWindow.interface), measured from its bottom, below
// which the window has nothing but the page: the button row's middle and the password entry of
// page 2010 (container 20/76, its view 0/190, the entry 130/22, 240 x 22).
constexpr int kButtonRowAboveBottom = 32;
constexpr int kNextLeft = 430, kCancelMiddle = 576;
constexpr int kPasswordEntryMiddle = 270, kPasswordEntryAboveBottom = 76 + 190 + 22 + 11;

// Without --sync: a pointer already at the place would keep xdotool waiting for a move; the server
// takes the move and the click in order anyway.
void click(Window window, int x, int y) {
    support::xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
                      "click", "1"});
}

// Waits until the window's screenshot shows what `shows` looks for.
bool waitUntilShown(Window window, const std::function<bool(const Shot&)>& shows,
                    const std::string& keptAs = {}) {
    return waitFor([&] {
        const Shot shot(window);
        if (!shot.taken() || !shows(shot)) return false;
        if (!keptAs.empty()) {
            EXPECT_TRUE(shot.save(keptAs));
        }
        return true;
    });
}

std::optional<int> windowHeight(Window window) {
    const Shot shot(window);
    return shot.taken() ? std::optional<int>(shot.height()) : std::nullopt;
}

TEST(ProgramOnScreen, CancelOnTheFileMissingPageEndsTheProgramWithZero) {
    StagedLumetra lumetra({"OvNimbrelLM7.framework"});
    lumetra.start("--demo");
    std::optional<Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = shownWindowOf(lumetra.pid())).has_value(); }))
        << "no window of the program";

    // Page 50 comes first and offers Cancel too: the click waits until page 100 is what the window shows.
    ASSERT_TRUE(waitUntilShown(
        *window, [](const Shot& shot) { return shot.countAll(isRed) > 50; }, "lumetra-program-page100.png"))
        << "the red file-missing text never showed";
    const std::optional<int> height = windowHeight(*window);
    ASSERT_TRUE(height.has_value());
    click(*window, kCancelMiddle, *height - kButtonRowAboveBottom);
    const std::optional<int> status = lumetra.waitForEnd();
    ASSERT_TRUE(status.has_value()) << "Cancel did not end the program";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_NE(
        lumetra.said().find("Lumetra demo: everything written lies in " + lumetra.temporaryFolder().string()),
        std::string::npos)
        << lumetra.said();
}

// The real daemon client lies beside the application, with no daemon to reach: the demo's own
// recording client notes the paired adapter in the demo folder.
TEST(ProgramOnScreen, TheDemosPairingRegistersTheAdapterInsideTheDemoFolder) {
    StagedLumetra lumetra({"Ptpsock.framework", "OvNimbrelLM7.framework"});
    lumetra.start("--demo=pairing");
    std::optional<Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = shownWindowOf(lumetra.pid())).has_value(); }))
        << "no window of the program";
    const std::optional<int> height = windowHeight(*window);
    ASSERT_TRUE(height.has_value());
    const int entryTop = *height - kPasswordEntryAboveBottom - 5;
    const int buttonTop = *height - kButtonRowAboveBottom - 8;
    const auto entryShown = [&](const Shot& shot) {
        return shot.count(kPasswordEntryMiddle - 5, entryTop, 10, 10, isWhite) == 100;
    };
    const auto nextEnabled = [&](const Shot& shot) {
        return shot.count(kNextLeft + 20, buttonTop, 60, 16, isDark) > 10;
    };

    // No password is stored in a demo: page 2010 asks for the adapter's.
    ASSERT_TRUE(waitUntilShown(*window, entryShown)) << "the password entry never showed";
    click(*window, kPasswordEntryMiddle, *height - kPasswordEntryAboveBottom);
    support::xdotool({"type", "--delay", "20", "lumetra"});
    ASSERT_TRUE(waitUntilShown(*window, nextEnabled));
    click(*window, kNextLeft + 50, *height - kButtonRowAboveBottom);

    // Page 2100: the entry gone and Next on again.
    ASSERT_TRUE(waitUntilShown(
        *window, [&](const Shot& shot) { return !entryShown(shot) && nextEnabled(shot); },
        "lumetra-program-page2100.png"))
        << "the pairing never finished";
    const std::optional<fs::path> demo = lumetra.demoFolder();
    ASSERT_TRUE(demo.has_value());
    const std::string noted = orvel::test::fileText(*demo / "frameworks/registration.txt");
    EXPECT_NE(noted.find("id {A3A2A1A0-A5A4-A7A6-A8A9-AAABACADAEAF}"), std::string::npos) << noted;

    click(*window, kNextLeft + 50, *height - kButtonRowAboveBottom);
    const std::optional<int> status = lumetra.waitForEnd();
    ASSERT_TRUE(status.has_value()) << "Next did not end the program";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_NE(lumetra.said().find(demo->string()), std::string::npos) << lumetra.said();
}

// One demo scenario's road, walked as a person walks it: each step waits until the demo notes the
// page in its road.txt and the window has settled, keeps a screenshot, and then clicks and types.
class DemoRoad {
public:
    // `road` names the screenshots: the scenario, and for the normal scenario's other roads theirs.
    DemoRoad(const std::string& scenario, std::string road, const std::vector<std::string>& environment = {})
        : lumetra_({"Ptpsock.framework", "OvNimbrelLM7.framework"}), road_(std::move(road)) {
        lumetra_.start("--demo=" + scenario, environment);
    }

    StagedLumetra& program() { return lumetra_; }
    fs::path folder() const { return lumetra_.demoFolder().value_or(fs::path()); }

    // The pages shown so far, in order.
    std::vector<int> road() const {
        std::vector<int> pages;
        const std::optional<fs::path> demo = lumetra_.demoFolder();
        if (!demo) return pages;
        std::istringstream lines(orvel::test::fileText(*demo / "road.txt"));
        for (int page = 0; lines >> page;) pages.push_back(page);
        return pages;
    }

    // Waits until the road has come to the page. While the window still shows it, waits until it no
    // longer changes and keeps it as lumetra-demo-<road>-page<N>.png; a page that moves on by
    // itself (a search, a read, a store) may have gone before.
    bool reach(int page) {
        if (!window_ && !waitFor([&] { return (window_ = shownWindowOf(lumetra_.pid())).has_value(); }))
            return false;
        std::size_t at = 0;
        if (!waitFor([&] {
                const std::vector<int> pages = road();
                const auto found =
                    std::find(pages.begin() + std::min(passed_, pages.size()), pages.end(), page);
                at = static_cast<std::size_t>(found - pages.begin());
                return found != pages.end();
            }))
            return false;
        passed_ = at + 1;
        page_ = page;
        return keepShot(true);
    }

    // Once the window no longer changes, keeps it as lumetra-demo-<road>-page<N>.png while it
    // still shows the page last reached. A page just reached must first be drawn: the model notes
    // it before the window shows it, and the previous page may look settled meanwhile.
    bool keepShot(bool anew = false) {
        std::optional<std::vector<std::uint8_t>> last;
        return waitFor([&] {
            const Shot shot(*window_);
            if (!shot.taken()) return false;
            std::vector<std::uint8_t> pixels = shot.bytes();
            const bool settled = last && *last == pixels && !(anew && pixels == shown_);
            last = std::move(pixels);
            if (!settled) return false;
            height_ = shot.height();
            // Gone on already: the next step waits for its own page to be drawn.
            if (road().size() != passed_) return true;
            shown_ = *last;
            return shot.save("lumetra-demo-" + road_ + "-page" + std::to_string(page_) + ".png");
        });
    }

    // A click at a point of the page area (its coordinates: from the area's bottom left).
    void clickPage(int x, int y) { click(*window_, kPageLeft + x, height_ - kPageBottom - y); }
    void type(const std::string& text) { support::xdotool({"type", "--delay", "15", text}); }
    // Clicks into the field whose middle lies there and types at the end of its text.
    void fill(int x, int y, const std::string& text) {
        clickPage(x, y);
        support::xdotool({"key", "End"});
        type(text);
    }
    // Turns the mouse wheel down over that point of the page area; true once the window shows
    // something else.
    bool wheelChangesTheView(int x, int y) {
        const std::vector<std::uint8_t> before = Shot(*window_).bytes();
        support::xdotool({"mousemove", "--window", std::to_string(*window_), std::to_string(kPageLeft + x),
                          std::to_string(height_ - kPageBottom - y), "click", "--repeat", "3", "5"});
        return waitFor([&] { return Shot(*window_).bytes() != before; });
    }
    // Takes the item `down` places below the chosen one of the pop-up button whose middle lies
    // there, as a person does with the mouse wheel over it; true once the window shows the change.
    // (Keys into its menu could reach the page instead while the menu is still being mapped.)
    bool choose(int x, int y, int down) {
        const std::vector<std::uint8_t> before = Shot(*window_).bytes();
        support::xdotool({"mousemove", "--window", std::to_string(*window_), std::to_string(kPageLeft + x),
                          std::to_string(height_ - kPageBottom - y), "click", "--repeat",
                          std::to_string(down), "5"});
        return waitFor([&] { return Shot(*window_).bytes() != before; });
    }
    // Keys pressed at the window, as a person who never touches the mouse: the pointer rests on the
    // window's caption, away from every control, and the window has the keyboard's focus.
    void keys(const std::vector<std::string>& names) {
        focus();
        press(names);
    }
    void focus() {
        support::xdotool({"mousemove", "--window", std::to_string(*window_), "300", "12"});
        support::xdotool({"windowfocus", std::to_string(*window_)});
    }
    // Keys pressed where the focus is now: into a menu that has the keyboard, say.
    void press(const std::vector<std::string>& names) {
        std::vector<std::string> arguments{"key", "--delay", "40"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        support::xdotool(arguments);
    }
    // Waits until a menu or panel of the program is on the screen beside its window, or, with
    // false, until none is any longer: keys meant for it must not reach the window.
    bool waitForSecondWindow(bool shown) {
        return waitFor([&] {
            std::string output;
            orvel::test::runProgram(
                {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(lumetra_.pid())}, &output);
            return (std::count(output.begin(), output.end(), '\n') > 1) == shown;
        });
    }
    // Keys pressed at the window; true once it shows something else.
    bool keysChangeTheView(const std::vector<std::string>& names) {
        const std::vector<std::uint8_t> before = Shot(*window_).bytes();
        keys(names);
        return waitFor([&] { return Shot(*window_).bytes() != before; });
    }
    // The red of a refused password, once the window shows it.
    bool showsRed() {
        return waitUntilShown(*window_, [](const Shot& shot) { return shot.countAll(isRed) > 50; });
    }
    // Next, once the window shows it enabled.
    bool next() {
        const int top = height_ - kButtonRowAboveBottom - 8;
        if (!waitUntilShown(*window_, [&](const Shot& shot) {
                return shot.count(kNextLeft + 20, top, 60, 16, isDark) > 10;
            }))
            return false;
        if (!keepShot()) return false;  // the page as filled in
        click(*window_, kNextLeft + 50, height_ - kButtonRowAboveBottom);
        return true;
    }
    // The program's end and what it said; the simulated adapter's record in the demo folder.
    bool ended() {
        const std::optional<int> status = lumetra_.waitForEnd();
        // A demo touches nothing outside its folder: the real notifier would.
        EXPECT_FALSE(fs::exists(lumetra_.notifierRuns())) << "the demo started the notifier";
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }
    std::string adapterRecord() const { return orvel::test::fileText(folder() / "adapter.txt"); }

private:
    // The page area's place in the window (MainWindow.interface).
    static constexpr int kPageLeft = 20, kPageBottom = 76;

    StagedLumetra lumetra_;
    std::string road_;
    std::optional<Window> window_;
    int height_ = 0;
    std::size_t passed_ = 0;           // how many pages of the road the steps have come past
    std::vector<std::uint8_t> shown_;  // the window as the last step saw it
    int page_ = 0;
};

// The pitch of the pages' radio cells and of page 700's rows.
constexpr int kMatrixRowPitch = 26, kTableRowPitch = 22;

TEST(DemoRoadsOnScreen, TheNormalDemoWalksTheProfileRoadAndStoresTheProfile) {
    DemoRoad demo("normal", "normal");
    ASSERT_TRUE(demo.reach(100));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(150));  // the wireless adapter built into the camera (LM9) is chosen
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(400));  // adding or editing a profile is chosen
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(200));
    ASSERT_TRUE(demo.reach(300));
    demo.fill(200, 258, "lumetra");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(700));
    demo.clickPage(200, 249 - 3 * kTableRowPitch);  // the add-new row under the three profiles
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(800));
    // The blank is typed into the middle of the name: GTK's insertion point is the model's.
    demo.fill(200, 249, "Roadtest");
    support::xdotool({"key", "Home", "Right", "Right", "Right", "Right"});
    demo.type(" ");
    ASSERT_TRUE(demo.choose(165, 207, 1));  // FTP upload
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1100));
    demo.fill(280, 275, "Demo network");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1200));
    demo.clickPage(10, 272);  // a fixed address; the mask follows it
    demo.fill(255, 233, "192.168.10.20");
    support::xdotool({"key", "Tab"});
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1300));
    demo.fill(240, 274, "ftp.example.org");
    demo.fill(140, 248, "21");
    demo.fill(200, 144, "photographer");
    demo.fill(200, 118, "ftp-secret");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1400));
    EXPECT_TRUE(demo.wheelChangesTheView(300, 144)) << "the long summary scrolls";
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1500));
    ASSERT_TRUE(demo.next());  // closing the wizard is chosen
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 100, 150, 400, 200, 300, 410, 700, 800, 1100, 1200, 1300,
                                             1400, 1410, 1500}));
    // Added first in the profile mode of the built-in adapter, paired with this computer.
    const std::string record = demo.adapterRecord();
    EXPECT_NE(record.find("profile 1 0 name=Road test type=2 interface=3 ssid=Demo network authentication=0 "
                          "encryption=0 key= address=192.168.10.20 mask=255.255.255.0 gateway=0.0.0.0 "
                          "ftp-server=ftp.example.org ftp-port=21 ftp-path= ftp-user=photographer "
                          "ftp-password=ftp-secret hosts=1\n"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("profile 1 3 name=Field"), std::string::npos) << record;
}

TEST(DemoRoadsOnScreen, TheNormalDemoChangesTheAdaptersPassword) {
    DemoRoad demo("normal", "normal-password");
    ASSERT_TRUE(demo.reach(100));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(150));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(400));
    demo.clickPage(30, 230 - kMatrixRowPitch);  // changing the password
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(200));
    ASSERT_TRUE(demo.reach(300));
    demo.fill(200, 258, "lumetra");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(600));
    demo.fill(360, 188, "lumetra");
    demo.fill(360, 156, "road-pass");
    demo.fill(360, 124, "road-pass");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1500));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 100, 150, 400, 200, 300, 600, 1500}));
    EXPECT_NE(demo.adapterRecord().find("password road-pass\n"), std::string::npos) << demo.adapterRecord();
}

// The password road with the keyboard alone: Return for Next, the arrows in the action list, typing
// into the field each page opens in and Tab to the next one.
TEST(DemoRoadsOnScreen, TheNormalDemoChangesThePasswordByKeyboardAlone) {
    DemoRoad demo("normal", "normal-keys");
    ASSERT_TRUE(demo.reach(100));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(150));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(400));  // the action list has the focus
    demo.keys({"Down", "Return"});
    ASSERT_TRUE(demo.reach(200));
    ASSERT_TRUE(demo.reach(300));  // the password field has the focus
    demo.type("lumetra");
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(600));  // the current password's field has the focus
    demo.type("lumetra");
    demo.keys({"Tab"});
    demo.type("road-pass");
    demo.keys({"Tab"});
    demo.type("road-pass");
    ASSERT_TRUE(demo.keepShot());
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(1500));
    demo.keys({"Return"});  // "Close the wizard" is chosen
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 100, 150, 400, 200, 300, 600, 1500}));
    EXPECT_NE(demo.adapterRecord().find("password road-pass\n"), std::string::npos) << demo.adapterRecord();
}

// A person who never takes the mouse, with an English or a German keyboard and locale (Lumetra has
// English texts only, so the German run shows them too): each road walked with Tab, Shift+Tab,
// Space, Return, Escape and the arrows, typing into the middle of fields, characters the fields'
// formatters refuse (umlauts, "ß") among the typed ones, and "y" and "z", which the two keyboards
// have on each other's keys. What the adapter then holds shows that each typed character landed
// where it was typed and that a refused one left the insertion point where it was.
struct Keyboard {
    const char* name;
    const char* language;  // the locale's
    const char* layout;    // the X server's
};

void PrintTo(const Keyboard& keyboard, std::ostream* out) { *out << keyboard.name; }

class DemoRoadsByKeyboard : public ::testing::TestWithParam<Keyboard> {
protected:
    // A road of the scenario, kept as lumetra-demo-keys-<road>-<keyboard>-page<N>.png.
    DemoRoad road(const std::string& scenario, const std::string& name) {
        return DemoRoad(scenario, "keys-" + name + "-" + GetParam().name, locale_.environment());
    }

private:
    orvel::test::PrivateLocale locale_{GetParam().language};
    orvel::test::KeyboardLayout layout_{GetParam().layout};
};

TEST_P(DemoRoadsByKeyboard, TheProfileRoad) {
    DemoRoad demo = road("normal", "normal");
    ASSERT_TRUE(demo.reach(100));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(150));  // the built-in adapter (LM9) is chosen; the arrows go and come back
    demo.keys({"Up", "Down", "Return"});
    ASSERT_TRUE(demo.reach(400));  // adding or editing profiles is chosen; Tab leaves the list and comes back
    demo.keys({"Tab", "shift+Tab", "Return"});
    ASSERT_TRUE(demo.reach(200));
    ASSERT_TRUE(demo.reach(300));
    demo.type("lumetra");
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(700));
    // The table takes no arrow keys yet: the add-new row under the three profiles is clicked.
    demo.clickPage(200, 249 - 3 * kTableRowPitch);
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(800));
    demo.type("Studio yz");
    demo.keys({"Left", "Left"});
    demo.type("\u00e4-");  // the umlaut refused, the hyphen where it was typed
    demo.keys({"End", "shift+Home", "ctrl+c", "Tab", "space"});
    ASSERT_TRUE(demo.waitForSecondWindow(true)) << "the profile type's menu";
    demo.press({"Down", "Escape"});  // closes the menu, keeping the type
    ASSERT_TRUE(demo.waitForSecondWindow(false));
    demo.keys({"space"});
    ASSERT_TRUE(demo.waitForSecondWindow(true));
    demo.press({"Down", "Return"});  // FTP upload
    ASSERT_TRUE(demo.waitForSecondWindow(false));
    ASSERT_TRUE(demo.keepShot());
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(1100));
    demo.keys({"ctrl+v", "Home"});
    demo.type("\u00fc@");
    demo.keys({"Tab", "Tab", "space"});  // past the network type to the authentication
    ASSERT_TRUE(demo.waitForSecondWindow(true)) << "the authentication's menu";
    demo.press({"Down", "Down", "Down", "Return"});  // WPA2-PSK, with AES
    ASSERT_TRUE(demo.waitForSecondWindow(false));
    demo.keys({"Tab", "Tab"});  // past the encryption to the key
    demo.type("Schl\u00fcssel-yz");
    demo.keys({"Left", "Left", "Left"});
    demo.type("\u00e40");
    ASSERT_TRUE(demo.keepShot());
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(1200));  // the automatic address's switch has the focus
    demo.keys({"space", "Tab"});
    demo.type("192.168.10.0");
    demo.keys({"Left"});
    demo.type("\u00e4z2");
    demo.keys({"Tab", "Tab", "space", "Tab"});  // the mask follows; the gateway's switch, its field
    demo.type("192.168.10.1");
    ASSERT_TRUE(demo.keepShot());
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(1300));
    demo.type("ftp.yz\u00e4.example");
    demo.keys({"Tab"});
    demo.type("2\u00e41");
    demo.keys({"Tab"});
    demo.type("/bilder/\u00fcx");
    demo.keys({"Tab", "Tab", "Tab"});  // past the server type and the anonymous login
    demo.type("fotograf");
    demo.keys({"Tab"});
    demo.type("geheim-\u00df9");
    ASSERT_TRUE(demo.keepShot());
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(1400));
    EXPECT_TRUE(demo.keysChangeTheView({"Next"})) << "Page Down scrolls the long summary";
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(1500));  // closing the wizard is chosen
    demo.keys({"Tab", "space"});
    ASSERT_TRUE(demo.waitForSecondWindow(true)) << "the export's save panel";
    demo.press({"Escape"});
    ASSERT_TRUE(demo.waitForSecondWindow(false)) << "Escape closes the save panel";
    demo.keys({"Return"});
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 100, 150, 400, 200, 300, 410, 700, 800, 1100, 1200, 1300,
                                             1400, 1410, 1500}));
    const std::string record = demo.adapterRecord();
    EXPECT_NE(record.find("profile 1 0 name=Studio -yz type=2 interface=3 ssid=@Studio -yz authentication=4 "
                          "encryption=4 key=Schlssel0-yz address=192.168.10.20 mask=255.255.255.0 "
                          "gateway=192.168.10.1 ftp-server=ftp.yz.example ftp-port=21 ftp-path=/bilder/x "
                          "ftp-user=fotograf ftp-password=geheim-9 hosts=1\n"),
              std::string::npos)
        << record;
}

TEST_P(DemoRoadsByKeyboard, ThePairingRoad) {
    DemoRoad demo = road("pairing", "pairing");
    ASSERT_TRUE(demo.reach(2010));  // the password field has the focus
    demo.focus();
    // Refused by the adapter; the "z" of each keyboard's own key is what BackSpace takes away. (An
    // umlaut would do on a German keyboard only: xdotool types one an English keyboard lacks on a
    // key it maps for the moment, which GTK may read after the mapping is gone.)
    demo.type("lumtrz");
    demo.keys({"Return"});
    ASSERT_TRUE(demo.showsRed()) << "the refused password's message";
    demo.keys({"BackSpace", "Left", "Left"});
    demo.type("e");
    demo.keys({"End"});
    demo.type("a");
    demo.keys({"Tab", "space"});  // Next, pressed by its key
    ASSERT_TRUE(demo.reach(2100));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 2000, 2010, 2050, 2100}));
    const std::string record = demo.adapterRecord();
    EXPECT_NE(record.find("pairing-result 0x2001"), std::string::npos) << record;
    EXPECT_EQ(record.find("hosts=1"), record.find("hosts=", record.find("profile 0 0 ")))
        << "this computer paired: " << record;
}

TEST_P(DemoRoadsByKeyboard, TheEasySetupRoad) {
    DemoRoad demo = road("easy-setup", "easy-setup");
    ASSERT_TRUE(demo.reach(2210));
    demo.focus();
    demo.type("umetra");
    demo.keys({"Home"});
    demo.type("l");
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(2300));  // the interface's pop-up has the focus, the first chosen
    demo.keys({"space"});
    ASSERT_TRUE(demo.waitForSecondWindow(true)) << "the interfaces' menu";
    demo.press({"Down", "Escape"});
    ASSERT_TRUE(demo.waitForSecondWindow(false));
    demo.keys({"space"});
    ASSERT_TRUE(demo.waitForSecondWindow(true));
    demo.press({"Down", "Return"});  // Wi-Fi 2
    ASSERT_TRUE(demo.waitForSecondWindow(false));
    ASSERT_TRUE(demo.keepShot());
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(2500));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 2200, 2210, 2250, 2300, 2400, 2500}));
    EXPECT_NE(demo.adapterRecord().find("pairing-result 0x2001"), std::string::npos) << demo.adapterRecord();
    const std::string calls = orvel::test::fileText(demo.folder() / "wifi-calls.log");
    EXPECT_NE(calls.find("registProfileAndConnect interface=wlan1 ssid=Lumetra Studio"), std::string::npos)
        << calls;
}

INSTANTIATE_TEST_SUITE_P(Keyboards, DemoRoadsByKeyboard,
                         ::testing::Values(Keyboard{"en", "en_US", "us"}, Keyboard{"de", "de_DE", "de"}),
                         [](const ::testing::TestParamInfo<Keyboard>& info) { return info.param.name; });

TEST(DemoRoadsOnScreen, TheNormalDemoChoosesTheDestinationFolder) {
    DemoRoad demo("normal", "normal-folder");
    ASSERT_TRUE(demo.reach(100));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(150));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(400));
    demo.clickPage(30, 230 - 2 * kMatrixRowPitch);  // the destination folder (no printer action)
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(550));
    // The page offers Pictures/Lumetra in the demo's home; a folder inside it is typed at its end.
    fs::path offered;
    for (const auto& entry : fs::recursive_directory_iterator(demo.folder()))
        if (entry.is_directory() && entry.path().filename() == "Lumetra" &&
            entry.path().parent_path().filename() == "Pictures")
            offered = entry.path();
    ASSERT_FALSE(offered.empty());
    fs::create_directory(offered / "Road");
    demo.fill(240, 219, "/Road");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1500));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 100, 150, 400, 550, 1500}));
    std::string pref;
    for (const auto& entry : fs::recursive_directory_iterator(demo.folder()))
        if (entry.path().filename() == "Lumetra.pref") pref = orvel::test::fileText(entry.path());
    EXPECT_NE(pref.find("<string>" + (offered / "Road").string() + "</string>"), std::string::npos) << pref;
}

TEST(DemoRoadsOnScreen, ThePairingDemoPairsThisComputerWithTheTypedPassword) {
    DemoRoad demo("pairing", "pairing");
    ASSERT_TRUE(demo.reach(2010));
    demo.fill(250, 223, "lumetra");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(2100));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 2000, 2010, 2050, 2100}));
    const std::string record = demo.adapterRecord();
    EXPECT_NE(record.find("pairing-result 0x2001"), std::string::npos) << record;
    EXPECT_NE(record.find("profile 0 0 name=Studio type=1 interface=0 ssid=Lumetra Studio authentication=4 "),
              std::string::npos)
        << record;
    EXPECT_EQ(record.find("hosts=1"), record.find("hosts=", record.find("profile 0 0 ")))
        << "this computer paired: " << record;
}

TEST(DemoRoadsOnScreen, TheEasySetupDemoJoinsTheNetworkAndPairs) {
    DemoRoad demo("easy-setup", "easy-setup");
    ASSERT_TRUE(demo.reach(2210));
    demo.fill(250, 223, "lumetra");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(2300));  // the first of the two interfaces is chosen already
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(2500));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 2200, 2210, 2250, 2300, 2400, 2500}));
    const std::string record = demo.adapterRecord();
    EXPECT_NE(record.find("pairing-result 0x2001"), std::string::npos) << record;
    EXPECT_EQ(record.find("hosts=1"), record.find("hosts=", record.find("profile 0 0 ")))
        << "this computer paired: " << record;
    const std::string calls = orvel::test::fileText(demo.folder() / "wifi-calls.log");
    EXPECT_NE(
        calls.find("registProfileAndConnect interface=wlan0 ssid=Lumetra Studio key-mgmt=wpa-psk key=given"),
        std::string::npos)
        << calls;
}

// Without a display nobody could see the wizard: it says so and ends, and makes no demo folder.
TEST(ProgramWithoutADisplay, SaysSoOnStandardErrorAndEndsWithAFailure) {
    StagedLumetra lumetra({"Ptpsock.framework", "OvNimbrelLM7.framework"});
    const fs::path program = lumetra.applicationFolder() / "Lumetra.app/Contents/MacOS/Lumetra";
    std::string said;
    const int status = orvel::test::runProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                "LD_LIBRARY_PATH=" + orvel::test::stageFolder() + "/lib",
                                                "TMPDIR=" + lumetra.temporaryFolder().string(), "sh", "-c",
                                                "exec \"$0\" --demo 2>&1", program.string()},
                                               &said);
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("Lumetra: no display"), std::string::npos) << said;
    EXPECT_FALSE(lumetra.demoFolder().has_value());
}

// An installed Lumetra carries no demo bundle: asked for the demo, it says so, display or not.
TEST(ProgramWithoutItsDemoBundle, RefusesTheDemoNamingTheBundle) {
    StagedLumetra lumetra({"Ptpsock.framework", "OvNimbrelLM7.framework"});
    const fs::path app = lumetra.applicationFolder() / "Lumetra.app";
    const fs::path bundle = app / "Contents/Resources/Demo/LumetraDemo.bundle";
    ASSERT_TRUE(fs::remove_all(bundle) > 0);
    std::string said;
    const int status = orvel::test::runProgram(
        {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
         "LD_LIBRARY_PATH=" + orvel::test::stageFolder() + "/lib",
         "TMPDIR=" + lumetra.temporaryFolder().string(), "sh", "-c", "exec \"$0\" --demo=pairing 2>&1",
         (app / "Contents/MacOS/Lumetra").string()},
        &said);
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("Lumetra: the demo bundle " + bundle.string() + " is missing"), std::string::npos)
        << said;
    EXPECT_FALSE(lumetra.demoFolder().has_value());
}

}  // namespace
