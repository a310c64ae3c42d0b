/*
 * Lets three events on the run loop race, the socket appearing, the child ending and the time
 * limit, and reports the first through done_. The folder is watched before the first look at the
 * socket, so one created in between is not missed. The loop must outlive the object, whose
 * destructor still uses it.
 */
#include "QNLaunchWait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "orvel/local_messages.h"

namespace qnlaunch {

namespace fs = std::filesystem;

// When the socket is already there, done runs before the constructor returns.
QNLaunchWait::QNLaunchWait(orvel::RunLoop& loop, fs::path socket, pid_t child,
                           std::function<void(Outcome)> done)
    : loop_(loop),
      socket_(std::move(socket)),
      done_(std::move(done)),
      inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!inotify_) throw std::system_error(errno, std::system_category(), "inotify_init1");
    orvel::makeLocalMessageFolder(socket_);
    if (inotify_add_watch(inotify_.get(), socket_.parent_path().c_str(),
                          IN_CREATE | IN_MOVED_TO | IN_ATTRIB) < 0)
        throw std::system_error(errno, std::system_category(), "watch " + socket_.parent_path().string());
    folderSource_ = loop_.addFdSource(inotify_.get(), POLLIN, [this](short) {
        // The events are drained unread, so POLLIN clears; checkSocket decides.
        char events[4096];
        while (read(inotify_.get(), events, sizeof events) > 0) {
        }
        checkSocket();
    });
    deadline_ =
        loop_.addTimer(kLimit, orvel::Duration::zero(), [this](orvel::Timer&) { finish(Outcome::Timeout); });
    child_ = std::make_unique<orvel::ChildExitWatch>(loop_, child, [this](int) { finish(Outcome::Ended); });
    checkSocket();  // a server quicker than the watch
}

QNLaunchWait::~QNLaunchWait() {
    loop_.removeFdSource(folderSource_);
    deadline_->invalidate();
}

void QNLaunchWait::checkSocket() {
    struct stat status {};
    // lstat does not follow links, so a symbolic link does not count as the socket.
    if (lstat(socket_.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) finish(Outcome::Up);
}

void QNLaunchWait::finish(Outcome outcome) {
    // Later events are dropped, so done_ runs at most once.
    if (finished_) return;
    finished_ = true;
    done_(outcome);
}

}  // namespace qnlaunch
