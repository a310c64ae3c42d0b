/*
 * Tells which programs run and which one is in front, and brings one forward, by turning pids into
 * locations of what they run. A pid travels in the low half of a serial number; BundleLocationOf
 * reads its /proc entries and gives either an application's bundle or the bare executable, and two
 * locations are matched by device and inode. Functions taking a path or URL first resolve it to
 * such a reference and then use the FS functions. Questions about the front go through a
 * short-lived X connection per call. HoldProcess and SignalHeldProcess work on a pidfd instead,
 * opened before anything about the process is read.
 */
#include "Borrin/Processes.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <orvel/bundle.h>
#include <orvel/file_items.h>
#include <orvel/processes.h>

#include "Borrin/XStringPath.h"
#include "EventSending.h"
#include "ProcessList.h"

namespace borrin {

namespace {

// The path is left out on purpose: one item reached by two paths is still the same item.
bool SameItem(const FSRef& a, const FSRef& b) { return a.device == b.device && a.inode == b.inode; }

// The high half is ignored; serial numbers built here have it at 0.
pid_t PidOf(const ProcessSerialNumber& process) { return static_cast<pid_t>(process.lowLongOfPSN); }

// The window manager's view of the desktop through EWMH; unusable without an X display.
class Desktop {
public:
    // xcb_connect gives a connection object even when it fails, so the error test decides, and the
    // destructor must disconnect in both cases. The atoms are asked for only on a working
    // connection.
    Desktop() : connection_(xcb_connect(nullptr, &screen_)) {
        usable_ = !xcb_connection_has_error(connection_) &&
                  xcb_ewmh_init_atoms_replies(&ewmh_, xcb_ewmh_init_atoms(connection_, &ewmh_), nullptr);
    }
    ~Desktop() {
        // The EWMH data exists only after a successful start, and goes before the connection it
        // belongs to.
        if (usable_) xcb_ewmh_connection_wipe(&ewmh_);
        xcb_disconnect(connection_);
    }
    // A copy would disconnect the same connection twice.
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    std::optional<pid_t> activeProcess() {
        xcb_window_t window = XCB_NONE;
        // The tests run in order, so nothing is asked of an unusable connection. A desktop with no
        // active window answers XCB_NONE, which gives nothing just as a failed request does.
        if (!usable_ ||
            !xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, screen_), &window,
                                              nullptr) ||
            window == XCB_NONE) {
            return std::nullopt;
        }
        return processOf(window);
    }

    // Takes the first window in the window manager's client list that names this pid. True means
    // that the request was sent, not that the window manager has followed it.
    bool activate(pid_t pid) {
        xcb_ewmh_get_windows_reply_t clients;
        if (!usable_ || !xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, screen_),
                                                        &clients, nullptr)) {
            return false;
        }
        xcb_window_t chosen = XCB_NONE;
        for (std::uint32_t i = 0; i < clients.windows_len && chosen == XCB_NONE; ++i) {
            // A window that names no pid gives an empty optional, which equals no pid and is
            // passed over.
            if (processOf(clients.windows[i]) == pid) chosen = clients.windows[i];
        }
        // The reply owns the window list, so it is released on both outcomes; the chosen id is a
        // copy and outlives it.
        xcb_ewmh_get_windows_reply_wipe(&clients);
        if (chosen == XCB_NONE) return false;
        // As a pager asks: the window manager does not weigh it against focus stealing.
        xcb_ewmh_request_change_active_window(&ewmh_, screen_, chosen, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                              XCB_CURRENT_TIME, XCB_NONE);
        // Requests wait in a buffer, and callers here drop the Desktop at once; without the flush
        // the connection could close with the request unsent.
        return xcb_flush(connection_) > 0;
    }

private:
    // The pid is a property that the window's own program sets, so a window may lack it.
    std::optional<pid_t> processOf(xcb_window_t window) {
        std::uint32_t pid = 0;
        if (!xcb_ewmh_get_wm_pid_reply(&ewmh_, xcb_ewmh_get_wm_pid(&ewmh_, window), &pid, nullptr))
            return std::nullopt;
        return static_cast<pid_t>(pid);
    }

    // Must stay declared before connection_: members are initialised in this order, and a later 0
    // would overwrite the screen number that xcb_connect has stored here.
    int screen_ = 0;
    xcb_connection_t* connection_;
    xcb_ewmh_connection_t ewmh_{};
    bool usable_ = false;
};

// Only the .app ending is dropped: /opt/Foo.app gives "Foo", while /opt/foo.bin gives "foo.bin".
std::optional<std::string> NameOf(const std::optional<FSRef>& location) {
    if (!location) return std::nullopt;
    const std::filesystem::path path(location->path);
    return (path.extension() == ".app" ? path.stem() : path.filename()).string();
}

// The executable's path as the process's link names it (a program replaced on disk since it
// started still names its path).
std::optional<std::filesystem::path> ExecutableOf(pid_t pid) {
    char target[PATH_MAX];
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = readlink(exe.c_str(), target, sizeof target);
    // readlink adds no terminator and cuts a long target without an error, so a result that fills
    // the buffer may be incomplete and is refused. A link that cannot be read gives nothing.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof target)) return std::nullopt;
    std::string path(target, static_cast<std::size_t>(length));
    // The kernel adds this ending once the file's name is gone: "/opt/tool (deleted)" becomes
    // "/opt/tool".
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return std::filesystem::path(std::move(path));
}

std::optional<uid_t> EffectiveUserOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned long real = 0, effective = 0;
        // The line lists the real user first and the effective one second, so "Uid: 1000 0 0 0"
        // gives 0. Other lines do not fill both numbers and are skipped.
        if (std::sscanf(line.c_str(), "Uid: %lu %lu", &real, &effective) == 2)
            return static_cast<uid_t>(effective);
    }
    return std::nullopt;
}

// An ended process's pidfd reads as ready.
bool Ended(const orvel::UniqueFd& pidfd) {
    pollfd ready{pidfd.get(), POLLIN, 0};
    // The timeout of 0 makes this a check without waiting. A failing poll gives -1 and counts as
    // ended too, so doubt never passes for a running process.
    return poll(&ready, 1, 0) != 0;
}

bool ReferenceOfUrl(const std::string* url, FSRef* reference) {
    return url && XStringPath::getFSRef(*url, reference);
}

}  // namespace

// For an application the identity is that of the bundle's folder; for anything else it is that of
// the file being run. A program replaced on disk therefore does not match the new file at its old
// path.
std::optional<FSRef> BundleLocationOf(pid_t pid) {
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    struct stat running;
    const auto executable = ExecutableOf(pid);
    // The link's target names the file; stat through the link reaches the file that runs even
    // when that name was replaced since.
    if (!executable || stat(exe.c_str(), &running) != 0) return std::nullopt;
    // An application is the process running its bundle's main executable; a helper inside the
    // bundle (in MacOS/ beside it, or anywhere else in it) is a process of its own.
    if (const auto bundle = orvel::bundleOfExecutable(*executable);
        bundle && bundle->path().extension() == ".app" && bundle->executablePath() == *executable) {
        return orvel::referenceTo(bundle->path().string());
    }
    // Device and inode come from the running file, the path from the link's text, so after a
    // replacement the path may lead to another file than the inode.
    return FSRef{running.st_dev, running.st_ino, executable->string()};
}

// The caller found the pid earlier, and it may have passed to another program before the pidfd was
// opened; `expected` catches that, because the location read afterwards would differ.
std::optional<HeldProcess> HoldProcess(pid_t pid, const FSRef* expected) {
    HeldProcess held;
    held.pid = pid;
    held.pidfd.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (!held.pidfd) return std::nullopt;
    // Read once held, and trusted only while the held process still runs: until it has ended, no
    // other program can have its pid.
    auto location = BundleLocationOf(pid);
    const auto executable = ExecutableOf(pid);
    const auto owner = EffectiveUserOf(pid);
    // Ended must be asked after the three reads: a process still running now had the pid during
    // all of them, so they describe it and no successor.
    if (!location || !executable || !owner || Ended(held.pidfd) ||
        (expected && !SameItem(*location, *expected))) {
        return std::nullopt;
    }
    held.location = std::move(*location);
    held.executableName = executable->filename().string();
    held.owner = *owner;
    return held;
}

// A held process can still execute another program under the same pid, so its location is read
// again and compared. Should it end after the last check, the send fails and the result is false;
// the pidfd cannot reach a later process with that pid.
bool SignalHeldProcess(const HeldProcess& process, int signal) {
    const auto now = BundleLocationOf(process.pid);
    return now && SameItem(*now, process.location) && !Ended(process.pidfd) &&
           syscall(SYS_pidfd_send_signal, process.pidfd.get(), signal, nullptr, 0) == 0;
}

// False means a missing callback or a callback that stopped early, so a search that stops at its
// match also gets false here. The processes come from a list taken beforehand, and some may have
// ended when their turn comes.
bool EnumerateAllProcess(ProcessEnumerationCallback callback, void* userData) {
    if (!callback) return false;
    for (const orvel::ProcessInfo& each : orvel::listProcesses()) {
        // Lives for one turn of the loop; a callback that needs it later must copy the value.
        const ProcessSerialNumber process{0, static_cast<std::uint32_t>(each.pid)};
        if (!callback(&process, userData)) return false;
    }
    return true;
}

bool FSCopyAllProcessEnumeration(const ProcessSerialNumber* process, std::vector<FSRef>* locations) {
    if (!process || !locations) return false;
    // A process whose location cannot be read is skipped, and the result stays true so that the
    // enumeration goes on to the next one.
    if (auto location = BundleLocationOf(PidOf(*process))) locations->push_back(std::move(*location));
    return true;
}

// Two processes running the same item give two entries. The enumeration's result can be ignored:
// the callback stops only on a null argument, and none is passed here.
std::optional<std::vector<FSRef>> FSCopyAllProcess() {
    std::vector<FSRef> locations;
    EnumerateAllProcess(
        [](const ProcessSerialNumber* process, void* data) {
            return FSCopyAllProcessEnumeration(process, static_cast<std::vector<FSRef>*>(data));
        },
        &locations);
    return locations;
}

bool FSIsRunningProcess(const FSRef* reference) {
    if (!reference) return false;
    const auto locations = FSCopyAllProcess();
    if (!locations) return false;
    for (const auto& location : *locations) {
        if (SameItem(location, *reference)) return true;
    }
    return false;
}

bool CFURLIsRunningProcess(const std::string* url) {
    FSRef reference;
    return ReferenceOfUrl(url, &reference) && FSIsRunningProcess(&reference);
}

// Works as an enumeration step: false ends the walk, so the first match in list order wins.
// Without a match the caller's serial number is left alone.
bool FSGetProcessSerialNumberEnumeration(const ProcessSerialNumber* process, ProcessSearch* search) {
    if (!process || !search || !search->target || !search->process) return false;
    const auto location = BundleLocationOf(PidOf(*process));
    if (location && SameItem(*location, *search->target)) {
        *search->process = *process;
        search->found = true;
    }
    return !search->found;
}

bool FSGetProcessSerialNumber(const FSRef* reference, ProcessSerialNumber* process) {
    if (!reference || !process) return false;
    *process = {0, 0};
    // The answer is read from `found`, since the enumeration itself returns false exactly when a
    // match has stopped it.
    ProcessSearch search{reference, false, process};
    EnumerateAllProcess(
        [](const ProcessSerialNumber* each, void* data) {
            return FSGetProcessSerialNumberEnumeration(each, static_cast<ProcessSearch*>(data));
        },
        &search);
    return search.found;
}

bool CFURLGetProcessSerialNumber(const std::string* url, ProcessSerialNumber* process) {
    if (!url || !process) return false;
    *process = {0, 0};
    // The output was zeroed before this because a URL that does not resolve never reaches the
    // function that would otherwise zero it.
    FSRef reference;
    return ReferenceOfUrl(url, &reference) && FSGetProcessSerialNumber(&reference, process);
}

// On failure the caller's reference keeps its old value.
bool FSGetCurrentProcess(FSRef* reference) {
    if (!reference) return false;
    const auto location = BundleLocationOf(getpid());
    if (location) *reference = *location;
    return location.has_value();
}

std::optional<std::string> CFURLCopyCurrentProcess() {
    FSRef reference;
    return FSGetCurrentProcess(&reference) ? std::optional<std::string>(reference.path) : std::nullopt;
}

bool FSGetFrontProcess(FSRef* reference) {
    if (!reference) return false;
    // The temporary Desktop closes its connection at the end of this statement; the pid is all
    // that is needed afterwards.
    const auto front = Desktop().activeProcess();
    const auto location = front ? BundleLocationOf(*front) : std::nullopt;
    if (location) *reference = *location;
    return location.has_value();
}

bool FSIsFrontProcess(const FSRef* reference) {
    FSRef front;
    // A null reference ends the test before any connection to the display is made.
    return reference && FSGetFrontProcess(&front) && SameItem(front, *reference);
}

// Only the first process found for the reference is tried: if it has no window in the client list,
// the result is false even when a second instance has one. A null reference is refused by the
// search.
bool FSSetFrontProcess(const FSRef* reference) {
    ProcessSerialNumber process;
    if (!FSGetProcessSerialNumber(reference, &process)) return false;
    return Desktop().activate(PidOf(process));
}

bool ProcessActivate() { return Desktop().activate(getpid()); }

std::optional<std::string> CFStringCopyCurrentProcessName() { return NameOf(BundleLocationOf(getpid())); }

std::optional<std::string> CFStringCopyFrontProcessName() {
    const auto front = Desktop().activeProcess();
    return front ? NameOf(BundleLocationOf(*front)) : std::nullopt;
}

// The record is reset before the lookup, so a process without a readable location leaves no stale
// values in it.
bool ProcessCopyItemInfo(const ProcessSerialNumber* process, std::uint32_t whichInfo,
                         LSItemInfoRecord* info) {
    if (!process || !info) return false;
    *info = LSItemInfoRecord{};
    const auto location = BundleLocationOf(PidOf(*process));
    return location && XStringLaunch::getLSItemInfoRecord(location->path, info, whichInfo);
}

namespace XStringProcesses {

std::optional<std::string> stringWithProcessSerialNumber(const ProcessSerialNumber* process) {
    if (!process) return std::nullopt;
    const auto location = BundleLocationOf(PidOf(*process));
    return location ? XStringPath::stringWithFSRef(&*location) : std::nullopt;
}

// Zeroes the output before the path is resolved, so {0, 0} stands after any failure past the null
// check.
bool getProcessSerialNumber(const std::string& path, ProcessSerialNumber* process) {
    if (!process) return false;
    *process = {0, 0};
    FSRef reference;
    return XStringPath::getFSRef(path, &reference) && FSGetProcessSerialNumber(&reference, process);
}

bool activateProcess(const std::string& path) {
    FSRef reference;
    return XStringPath::getFSRef(path, &reference) && FSSetFrontProcess(&reference);
}

bool isRunningProcess(const std::string& path) {
    FSRef reference;
    return XStringPath::getFSRef(path, &reference) && FSIsRunningProcess(&reference);
}

bool isFrontProcess(const std::string& path) {
    FSRef reference;
    return XStringPath::getFSRef(path, &reference) && FSIsFrontProcess(&reference);
}

// Asks the application to quit through an event instead of signalling it, so the path goes to the
// sender directly and no pid is looked up here.
bool quitProcess(const std::string& path) {
    return SendToApplication(path, AppleEvent{kCoreEventClass, kAEQuitApplication, {}});
}

}  // namespace XStringProcesses

}  // namespace borrin
