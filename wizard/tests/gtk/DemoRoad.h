// The program Lumetra as installed, started in demo mode on the tests' private X server and driven
// from outside as a person would: its window found, shot and clicked, keys pressed at it, and each
// demo road walked page by page with what the simulated adapter stored read back from the demo folder.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "TestPlaces.h"
#include "WaitFor.h"
#include "gtk_test_support.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"

// Last: X11 names a macro None, which GoogleTest uses as a type name.
#include <gdk/gdkx.h>

namespace lumetra::test {

namespace fs = std::filesystem;
namespace support = orvel::ui::gtk::support;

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
    void start(const std::string& demo, const std::vector<std::string>& environment = {},
               const std::vector<std::string>& more = {}) {
        const fs::path program = applicationFolder() / "Lumetra.app/Contents/MacOS/Lumetra";
        // The copy's run path does not lead to the suite's libraries; the stage's do.
        const std::string libraries = orvel::test::stageFolder() + "/lib";
        const orvel::UniqueFd out(::open(output().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(out);
        orvel::SpawnRequest request;
        request.program = program;
        request.arguments = {demo};
        request.arguments.insert(request.arguments.end(), more.begin(), more.end());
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
inline std::optional<Window> shownWindowOf(pid_t pid) {
    std::string output;
    orvel::test::runProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &output);
    std::istringstream found(output);
    unsigned long id = 0;
    if (found >> id) return static_cast<Window>(id);
    return std::nullopt;
}

// What the window shows on the screen now.
inline GdkPixbuf* screenshotOf(Window window) {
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
    // The pixels of the rows above `bottom` (window coordinates, y down).
    std::vector<std::uint8_t> bytesAbove(int bottom) const {
        const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf_);
        const int rows = std::clamp(bottom, 0, gdk_pixbuf_get_height(pixbuf_));
        return {pixels, pixels + static_cast<std::size_t>(rows) * gdk_pixbuf_get_rowstride(pixbuf_)};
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
inline bool isRed(int r, int g, int b) { return r > 180 && g < 80 && b < 80; }
inline bool isWhite(int r, int g, int b) { return r > 250 && g > 250 && b > 250; }
// An enabled button's title; a disabled one's is light grey.
inline bool isDark(int r, int g, int b) { return r < 90 && g < 90 && b < 90; }

// Places in the wizard window's layout (MainWindow.interface), measured from its bottom, below
// which the window has nothing but the page: the button row's middle and the password entry of
// page 2010 (container 20/76, its view 0/190, the entry 130/22, 240 x 22).
inline constexpr int kButtonRowAboveBottom = 32;
inline constexpr int kNextLeft = 430, kCancelMiddle = 576;
inline constexpr int kPasswordEntryMiddle = 270, kPasswordEntryAboveBottom = 76 + 190 + 22 + 11;

// Without --sync: a pointer already at the place would keep xdotool waiting for a move; the server
// takes the move and the click in order anyway.
inline void click(Window window, int x, int y) {
    support::xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
                      "click", "1"});
}

// Waits until the window's screenshot shows what `shows` looks for.
inline bool waitUntilShown(Window window, const std::function<bool(const Shot&)>& shows,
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

inline std::optional<int> windowHeight(Window window) {
    const Shot shot(window);
    return shot.taken() ? std::optional<int>(shot.height()) : std::nullopt;
}
// One demo scenario's road, walked as a person walks it: each step waits until the demo notes the
// page in its road.txt and the window has settled, keeps a screenshot, and then clicks and types.
class DemoRoad {
public:
    // `road` names the screenshots: the scenario, and for the normal scenario's other roads theirs.
    DemoRoad(const std::string& scenario, std::string road, const std::vector<std::string>& environment = {},
             const std::vector<std::string>& arguments = {})
        : lumetra_({"Ptpsock.framework", "OvNimbrelLM7.framework"}), road_(std::move(road)) {
        lumetra_.start("--demo=" + scenario, environment, arguments);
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
    // itself (a search, a read, a store) may have gone before. Clicks and keys sent once the road
    // has the page reach that page, drawn yet or not: the program lays a page out before it takes
    // the input that follows its arrival.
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
    // it before the window shows it, and the previous page may look settled meanwhile. Its page
    // area tells it from the page left: the click on Next changes the button row of the page left
    // (Next under the pointer, pressed), which would pass for a new page.
    bool keepShot(bool anew = false) {
        std::optional<std::vector<std::uint8_t>> last;
        return waitFor([&] {
            const Shot shot(*window_);
            if (!shot.taken()) return false;
            std::vector<std::uint8_t> pixels = shot.bytes();
            std::vector<std::uint8_t> page = shot.bytesAbove(shot.height() - kPageBottom);
            const bool settled = last && *last == pixels && !(anew && page == shownPage_);
            last = std::move(pixels);
            if (!settled) return false;
            height_ = shot.height();
            // Gone on already: the next step waits for its own page to be drawn.
            if (road().size() != passed_) return true;
            shownPage_ = std::move(page);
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
    // The program's window beside its main one (a menu, a panel, an alert), once one is shown.
    std::optional<Window> secondWindow() {
        std::optional<Window> found;
        waitFor([&] {
            std::string output;
            orvel::test::runProgram(
                {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(lumetra_.pid())}, &output);
            std::istringstream ids(output);
            for (unsigned long id = 0; ids >> id;)
                if (static_cast<Window>(id) != *window_) found = static_cast<Window>(id);
            return found.has_value();
        });
        return found;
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
    std::size_t passed_ = 0;               // how many pages of the road the steps have come past
    std::vector<std::uint8_t> shownPage_;  // the page area as the last step saw it
    int page_ = 0;
};

// The pitch of the pages' radio cells and of page 700's rows.
inline constexpr int kMatrixRowPitch = 26, kTableRowPitch = 22;

}  // namespace lumetra::test
