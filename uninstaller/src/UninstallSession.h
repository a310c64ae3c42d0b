// One uninstall session: the module list and its Start button (interactive mode), a confirmation
// (single-module mode) or nothing (no-interface mode), then the quitting of the ticked modules'
// programs, the removal with its progress, and the end. Plain C++: the window shows SessionState and
// answers the questions the hooks ask; without a window the hooks speak on the terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <orvel/liveness.h>
#include <orvel/run_loop.h>

#include "NoInterfaceRun.h"
#include "SweeptorSettings.h"
#include "TerminateController.h"
#include "UninstallController.h"
#include "WindowTexts.h"

namespace sweeptor {

enum class SessionMode { Interactive, SingleModule, NoInterface };
enum class SessionPanel { None, Terminating, Progress };

// What the windows show.
struct SessionState {
    bool startEnabled = false;
    SessionPanel panel = SessionPanel::None;
    std::string productText;
    std::string progressButtonTitle;
    double progressValue = 0;
    double progressMaximum = 0;
    bool progressAnimating = false;
    bool finished = false;
};

struct SessionHooks {
    std::function<void()> changed = {};                            // the state changed
    std::function<bool(const std::string& product)> confirm = {};  // single-module mode: remove it?
    KeepWaitingQuestion keepWaiting = {};                          // an application will not quit
    std::function<void(const std::string& module)> refused = {};   // a second start's module
    std::function<void(int status)> quit = {};                     // the application ends (kRunDone...)
    std::function<void(const std::string& line)> report = {};      // no-interface mode: progress, outcome
    // A message with its OK (window modes).
    std::function<void(const std::string& title, const std::string& message)> tell = {};
};

struct SessionRequest {
    SweeptorSettings settings;
    ProcessOperations operations;
    std::optional<std::string> chosenModule;  // single-module mode
    UninstallSettings uninstall;
    bool noInterface = false;  // the run starts at once and ends with the removal
};

// The removal's settings the bundle's give.
UninstallSettings UninstallSettingsOf(const SweeptorSettings& settings);

// The pauses before the end is shown (the full bar stays a moment).
inline constexpr std::chrono::milliseconds kFullBarPause{1000};
inline constexpr std::chrono::milliseconds kSingleModuleEndPause{200};

class UninstallSession {
public:
    UninstallSession(SessionRequest request, const WindowTexts& texts, orvel::RunLoop& loop,
                     SessionHooks hooks);
    // Stops a removal under way and waits for it.
    ~UninstallSession();
    UninstallSession(const UninstallSession&) = delete;
    UninstallSession& operator=(const UninstallSession&) = delete;

    SessionMode mode() const {
        if (request_.noInterface) return SessionMode::NoInterface;
        return request_.chosenModule ? SessionMode::SingleModule : SessionMode::Interactive;
    }
    // Lists the modules; in single-module mode then asks, runs the module's confirmation tool and
    // starts. A chosen module that cannot be taken, or a declined one, quits.
    void begin();
    const std::vector<ModuleRow>& rows() { return uninstall_.productFiles(); }
    const SessionState& state() const { return state_; }
    bool uninstalling() const { return uninstall_.uninstalling(); }

    // A tick of the module list; none is taken while programs quit or modules are removed.
    bool setTicked(std::size_t row, bool on);
    void startUninstall();
    void abortTerminate() { terminate_.abortTerminate(); }
    // The progress panel's button: stops the removal, or at the end quits.
    void progressButton();
    // A second start handed its module over: refused.
    void refuseModule(const std::string& path);
    // The main window was closed.
    void close();

private:
    bool busy() const { return terminate_.terminating() || uninstall_.uninstalling(); }
    void changed();
    // Runs `action` on the session's loop, in order, unless the session has ended by then.
    void onLoop(std::function<void()> action);
    // Takes the modules a Debian package owns off the list and says so; true when the chosen one was.
    bool leavePackagedModules();
    void afterTerminating(bool aborted);
    void afterRemoval(bool stopped);
    void showEnd();
    void quit(int status);
    void report(const std::string& line);
    // The run's status: stopped, or a receipt not made, is no success.
    int endStatus() const { return stopped_ || receiptFailed_ ? kRunFailed : kRunDone; }

    SessionRequest request_;
    const WindowTexts& texts_;
    orvel::RunLoop& loop_;
    SessionHooks hooks_;
    SessionState state_;
    std::string chosenProduct_;
    UninstallController uninstall_;
    TerminateController terminate_;
    std::shared_ptr<orvel::Timer> ticker_;
    std::shared_ptr<orvel::Timer> pause_;
    bool asking_ = false;
    bool stopped_ = false;
    bool receiptFailed_ = false;
    std::vector<std::string> shortProducts_;  // the modules not removed whole
    bool quitting_ = false;
    orvel::Liveness liveness_;
};

}  // namespace sweeptor
