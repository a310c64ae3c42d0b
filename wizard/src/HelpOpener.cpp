/*
 * Starts xdg-open on a page with a copy of this process's environment and remembers the child's
 * id. Nothing watches for its end: every call first sweeps the remembered ids, so an opener that
 * ended stays unreaped until the next call.
 */
#include "HelpOpener.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <vector>

#include "orvel/processes.h"

extern char** environ;

namespace lumetra {

namespace {

std::vector<pid_t> g_openers;

void reapEndedOpeners() {
    // With WNOHANG, waitpid gives 0 while the child still runs; its pid (now reaped) or -1
    // (nothing to wait for) drops the id.
    std::erase_if(g_openers, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace

bool openWithDesktop(const std::filesystem::path& page) {
    reapEndedOpeners();
    orvel::SpawnRequest request;
    request.program = "/usr/bin/xdg-open";
    request.arguments = {page.string()};
    for (char** entry = environ; entry && *entry; ++entry) request.environment.emplace_back(*entry);
    try {
        g_openers.push_back(orvel::spawnProcess(request));
        return true;
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "Lumetra: cannot open the help: %s\n", error.what());
        return false;
    }
}

}  // namespace lumetra
