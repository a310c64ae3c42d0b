#include "orvel/desktop_opener.h"

#include <sys/wait.h>

#include <system_error>
#include <vector>

#include "orvel/mutex.h"
#include "orvel/processes.h"

namespace orvel {
namespace {

// Openers still running; each is reaped by a later call (they end as soon as they handed over).
struct Openers {
  Mutex mutex;
  std::vector<pid_t> running ORVEL_GUARDED_BY(mutex);
};

Openers& openers() {
  static Openers shared;
  return shared;
}

}  // namespace

bool openWithDesktop(const std::string& target, std::string* error, const std::filesystem::path& opener) {
  Openers& state = openers();
  MutexLock lock(state.mutex);
  std::erase_if(state.running, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
  SpawnRequest request;
  request.program = opener;
  request.arguments = {target};
  request.environment = ownEnvironment();
  try {
    state.running.push_back(spawnProcess(request));
    return true;
  } catch (const std::system_error& failure) {
    if (error != nullptr) *error = failure.what();
    return false;
  }
}

}  // namespace orvel
