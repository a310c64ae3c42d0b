// The running processes: a walk over all of them, finding the processes of an application on
// disk, the front process (EWMH on X11) and asking a process to quit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Borrin/CFBundle.h"
#include "Borrin/XStringLaunch.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

// {0, pid}; {0, 0} is no process.
struct ProcessSerialNumber {
    std::uint32_t highLongOfPSN;
    std::uint32_t lowLongOfPSN;
};

// True to go on.
using ProcessEnumerationCallback = bool (*)(const ProcessSerialNumber* process, void* userData);

// A process's bundle location is the application (.app) whose main executable (CFBundleExecutable)
// it runs, else its executable: a helper inside an application is a process of its own;
// processes match a file by device and inode, never by path text.

// Walks the processes in /proc order; true when the walk saw them all, false when the callback
// stopped it.
bool EnumerateAllProcess(ProcessEnumerationCallback callback, void* userData);
// Appends the process's bundle location when it can be read; always true.
bool FSCopyAllProcessEnumeration(const ProcessSerialNumber* process, std::vector<FSRef>* locations);
// The bundle locations of every process whose location can be read.
std::optional<std::vector<FSRef>> FSCopyAllProcess();
bool FSIsRunningProcess(const FSRef* reference);
bool CFURLIsRunningProcess(const std::string* url);

struct ProcessSearch {
    const FSRef* target;
    bool found;
    ProcessSerialNumber* process;
};
bool FSGetProcessSerialNumberEnumeration(const ProcessSerialNumber* process, ProcessSearch* search);
// The first process in walk order; the out value is zeroed first.
bool FSGetProcessSerialNumber(const FSRef* reference, ProcessSerialNumber* process);
bool CFURLGetProcessSerialNumber(const std::string* url, ProcessSerialNumber* process);

bool FSGetCurrentProcess(FSRef* reference);
std::optional<std::string> CFURLCopyCurrentProcess();
// The front process owns the window of _NET_ACTIVE_WINDOW (by its _NET_WM_PID); without X these
// answer none or false.
bool FSGetFrontProcess(FSRef* reference);
bool FSIsFrontProcess(const FSRef* reference);
// Asks the window manager to activate a window of the process.
bool FSSetFrontProcess(const FSRef* reference);
bool ProcessActivate();
// The bundle location's name without ".app".
std::optional<std::string> CFStringCopyCurrentProcessName();
std::optional<std::string> CFStringCopyFrontProcessName();
bool ProcessCopyItemInfo(const ProcessSerialNumber* process, std::uint32_t whichInfo, LSItemInfoRecord* info);

// The receiver is a path, taken as it is (no tilde expansion).
namespace XStringProcesses {
std::optional<std::string> stringWithProcessSerialNumber(const ProcessSerialNumber* process);
bool getProcessSerialNumber(const std::string& path, ProcessSerialNumber* process);
bool activateProcess(const std::string& path);
bool isRunningProcess(const std::string& path);
bool isFrontProcess(const std::string& path);
// Sends 'aevt/quit' to the application's first process (see AppleEvents.h), SIGTERM when it takes
// no quit event; true when sent, not when it ended.
// The process is held by a pidfd from the moment it is found and checked again through it, so a
// stranger that took over a reused pid is never signalled.
bool quitProcess(const std::string& path);
}  // namespace XStringProcesses

}  // namespace borrin

#pragma GCC visibility pop
