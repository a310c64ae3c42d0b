/*
 * Starts the program named in the bundle's preferences once the application has launched, then
 * ends the application when that program exits or the time limit passes. The spawn request is
 * built from the cached preferences: path first, then arguments. A missing program, a failed
 * start, the child's exit and the deadline all meet in launcherDone, which queues the shutdown on
 * the run loop. Exceptions are logged at the two delegate methods rather than passed on to the
 * application.
 */
#include "QNAppController.h"

#include <unistd.h>

#include <exception>

#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/plist.h"

namespace qnlogin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLauncherPathKey = "LauncherPath";
constexpr std::string_view kLauncherArgumentsKey = "LauncherArguments";

// Rethrows the captured exception to get at its message; anything not derived from std::exception
// is logged as "unknown".
void logCaught(const char* function, const std::exception_ptr& caught) {
    std::string what = "unknown";
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    orvel::logFormatted(orvel::LogLevel::Error, "<!> %s exception=%s", function, what.c_str());
}

}  // namespace

void QNAppController::applicationDidFinishLaunching(orvel::ui::Application& application) {
    try {
        runLauncher(application);
    } catch (...) {
        logCaught("-[QNAppController applicationDidFinishLaunching:]", std::current_exception());
        // Without this call a failed start would leave the application running with nothing to
        // wait for.
        launcherDone(application);
    }
}

void QNAppController::applicationWillTerminate(orvel::ui::Application&) {
    try {
        preferences_.reset();
    } catch (...) {
        logCaught("-[QNAppController applicationWillTerminate:]", std::current_exception());
    }
}

void QNAppController::runLauncher(orvel::ui::Application& application) {
    auto task = createLauncherTask();
    if (!task) {
        launcherDone(application);
        return;
    }
    // A failed start throws and is handled in applicationDidFinishLaunching, before any watch or
    // timer exists. The exit status is ignored later, so a failing program ends the wait just as a
    // successful one does.
    const pid_t pid = orvel::spawnProcess(*task);
    // Woken by the launcher's end or the deadline; nothing polls in between.
    launcher_ = std::make_unique<orvel::ChildExitWatch>(
        application.runLoop(), pid, [this, &application](int) { launcherDone(application); });
    deadline_ = application.runLoop().addTimer(
        kLauncherLimit, orvel::Duration::zero(), [this, &application, pid](orvel::Timer&) {
            orvel::logFormatted(orvel::LogLevel::Warning, "[?] timeout launcher [PID:%i]",
                                static_cast<int>(pid));
            launcherDone(application);  // the launcher is left running
        });
}

void QNAppController::launcherDone(orvel::ui::Application& application) {
    // Null when nothing was started, since the timer is created last.
    if (deadline_) deadline_->invalidate();
    // This may be running inside the watch's own callback, so the watch is destroyed from a
    // separate run loop task, not under the running callback.
    application.runLoop().perform([this, &application] {
        launcher_.reset();
        application.terminate();
    });
}

const orvel::Value::Dictionary& QNAppController::preferencesDictionary() {
    if (!preferences_) {
        const auto path = bundle_.resourcePath("Preferences", "plist");
        auto read = path ? orvel::readPlistFile(*path) : orvel::PlistResult{};
        if (read && read.value->asDictionary()) {
            preferences_ = *read.value->asDictionary();
        } else {
            orvel::logLine(orvel::LogLevel::Error, "<!> no Preferences.plist");
            // An empty dictionary counts as read, so later calls neither retry the file nor log
            // again.
            preferences_.emplace();
        }
    }
    return *preferences_;
}

fs::path QNAppController::launcherPath() {
    const auto found = preferencesDictionary().find(kLauncherPathKey);
    if (found == preferencesDictionary().end() || !found->second.asString() ||
        found->second.asString()->empty())
        return {};
    return fullpathOf(*found->second.asString());
}

std::vector<std::string> QNAppController::launcherArguments() {
    std::vector<std::string> arguments;
    const auto found = preferencesDictionary().find(kLauncherArgumentsKey);
    if (found == preferencesDictionary().end() || !found->second.asArray()) return arguments;
    for (const auto& argument : *found->second.asArray()) {
        // Elements that aren't strings are dropped: "-a", 5, "-b" gives "-a", "-b".
        if (const auto* text = argument.asString()) arguments.push_back(*text);
    }
    return arguments;
}

std::optional<orvel::SpawnRequest> QNAppController::createLauncherTask() {
    const fs::path program = launcherPath();
    std::error_code error;
    // The file type is tested as well because a directory can pass the X_OK test; the error_code
    // overload reports a failed lookup as false instead of throwing.
    if (program.empty() || !fs::is_regular_file(program, error) || access(program.c_str(), X_OK) != 0) {
        orvel::logLine(orvel::LogLevel::Error, "<!> no executable launcher path.");
        return std::nullopt;
    }
    orvel::SpawnRequest task;
    task.program = program;
    // A launcher under a moved root (tests and demos) runs the program under the same root.
    if (!orvel::paths::root().empty()) task.arguments = {"--root", orvel::paths::root().string()};
    const std::vector<std::string> arguments = launcherArguments();
    task.arguments.insert(task.arguments.end(), arguments.begin(), arguments.end());
    task.environment = orvel::ownEnvironment();
    return task;
}

fs::path QNAppController::fullpathOf(const fs::path& path) const {
    if (path.is_absolute()) return path;
    // With the bundle at /Apps/Launch.app, "./a/../b" becomes /Apps/b, whatever the current
    // directory is.
    return orvel::paths::standardizedPath(bundle_.path().parent_path() / path);
}

}  // namespace qnlogin
