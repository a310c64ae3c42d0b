// The program Lumetra itself in demo mode on the tests' private X server, driven from outside as a
// person would, each step taken once the window shows the page it is meant for: with the transport
// missing beside the application, Cancel on the Welcome page's red file-missing text ends it with
// status 0; the pairing scenario registers the adapter in the demo folder, not with a daemon.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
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
        const fs::path stagedOrvel = fs::path(ORVEL_STAGE_DIR) / "lib/orvel";
        fs::create_directories(applicationFolder());
        // A copy, not a link: the program finds its folder from its own resolved path.
        fs::copy(stagedOrvel / "Lumetra.app", applicationFolder() / "Lumetra.app",
                 fs::copy_options::recursive);
        for (const std::string& framework : frameworks)
            fs::create_directory_symlink(stagedOrvel / framework, applicationFolder() / framework);
        fs::create_directory(temporaryFolder());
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

    // Starts `Lumetra <demo argument>` on the test's display; the demo folder lies in the prefix's tmp.
    void start(const std::string& demo) {
        const fs::path program = applicationFolder() / "Lumetra.app/Contents/MacOS/Lumetra";
        // The copy's run path does not lead to the suite's libraries; the stage's do.
        const std::string libraries = std::string(ORVEL_STAGE_DIR) + "/lib";
        const orvel::UniqueFd out(::open(output().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(out);
        orvel::SpawnRequest request;
        request.program = program;
        request.arguments = {demo};
        request.environment = orvel::ownEnvironmentWith(
            {"LD_LIBRARY_PATH=" + libraries, "TMPDIR=" + temporaryFolder().string()});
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

}  // namespace
