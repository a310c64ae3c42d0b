/*
 * Keeps track of which cameras of a fixed list can be reached, and tells the reporter when that
 * changes. A thread started by the constructor works in rounds: cameras held in session count as
 * answering, the others go to the look in one batch, and each result passes through follow(),
 * which updates the state kept per camera and decides whether to report or log. camerasAccepting()
 * is such a look, made of non-blocking connects polled together under one deadline. The destructor
 * raises the stop flag, which ends the pause between rounds and wakes a look that waits on it,
 * then joins the thread.
 */
#include "ListedCameraWatch.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <orvel/log.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace ptpsock {
namespace {

using LookClock = std::chrono::steady_clock;

// A connect still in progress. `camera` is an index into the caller's list, because a host with
// several addresses can have several attempts pending at once.
struct LookAttempt {
    size_t camera;
    Fd fd;
};

// Starts a connection to each address of `address`; true when one was accepted at once.
bool startLookConnections(const DevicePath& address, size_t camera, std::vector<LookAttempt>& pending) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &list) != 0)
        return false;
    bool accepted = false;
    // A connect in progress hands its descriptor to `pending`; any other socket is closed when
    // `fd` goes out of scope, the accepted one included, as only the fact of acceptance is wanted.
    for (addrinfo* ai = list; ai && !accepted; ai = ai->ai_next) {
        Fd fd(socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid()) continue;
        if (connect(fd.get(), ai->ai_addr, ai->ai_addrlen) == 0)
            accepted = true;
        else if (errno == EINPROGRESS)
            pending.push_back({camera, std::move(fd)});
    }
    freeaddrinfo(list);
    return accepted;
}

std::string listedPlace(const DevicePath& address) {
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

}  // namespace

std::vector<bool> camerasAccepting(const std::vector<DevicePath>& cameras, int timeoutMs, const Wake& wake) {
    std::vector<bool> accepting(cameras.size(), false);
    std::vector<LookAttempt> pending;
    for (size_t i = 0; i < cameras.size(); ++i) accepting[i] = startLookConnections(cameras[i], i, pending);
    // One deadline for all cameras, set after the last connect was started, so the name lookups
    // above do not use it up.
    const auto deadline = LookClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pending.empty()) {
        std::vector<pollfd> fds;
        for (const LookAttempt& attempt : pending) fds.push_back({attempt.fd.get(), POLLOUT, 0});
        // The wake goes last, so that fds[i] belongs to pending[i] and fds.back() is the wake.
        fds.push_back({wake.descriptor(), POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - LookClock::now());
        // A deadline already passed gives 0, never a negative number, which poll would take as a
        // wait without bound.
        const int n = poll(fds.data(), fds.size(), left.count() > 0 ? int(left.count()) : 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || fds.back().revents) break;  // failed, timed out, or stopping
        std::vector<LookAttempt> still;
        for (size_t i = 0; i < pending.size(); ++i) {
            LookAttempt& attempt = pending[i];
            if (accepting[attempt.camera]) continue;
            if (fds[i].revents == 0) {
                still.push_back(std::move(attempt));
                continue;
            }
            // An event means only that the connect has ended; SO_ERROR tells success (0) from
            // failure. Either way the attempt is not kept, and its socket closes with
            // pending.clear().
            int error = 0;
            socklen_t length = sizeof error;
            if (getsockopt(attempt.fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                accepting[attempt.camera] = true;
        }
        pending.clear();
        // Checked again because a later attempt in the same pass may have succeeded: if a camera's
        // first address is still silent and its second was just accepted, the first is dropped
        // here.
        for (LookAttempt& attempt : still)
            if (!accepting[attempt.camera]) pending.push_back(std::move(attempt));
    }
    return accepting;
}

ListedCameraWatch::ListedCameraWatch(DeviceReporter& reporter, std::vector<ListedCamera> cameras,
                                     CameraLook look, CameraHeld held, int intervalMs)
    : reporter_(reporter), look_(std::move(look)), held_(std::move(held)), intervalMs_(intervalMs) {
    for (ListedCamera& camera : cameras) {
        std::optional<DevicePath> address = parseDevicePath(camera.path);
        if (address) watched_.push_back({std::move(camera), std::move(*address)});
    }
    stop_.descriptor();  // made here, where a failure throws, not on the watch thread
    // Started last, since run() reads watched_ without a lock and needs it complete.
    thread_ = std::thread([this] { run(); });
}

ListedCameraWatch::~ListedCameraWatch() {
    stop_.requestStop();
    thread_.join();
}

void ListedCameraWatch::run() {
    for (;;) {
        std::vector<size_t> looked;
        std::vector<DevicePath> addresses;
        for (size_t i = 0; i < watched_.size(); ++i) {
            if (held_ && held_(watched_[i].address)) {
                follow(watched_[i], true);
            } else {
                looked.push_back(i);
                addresses.push_back(watched_[i].address);
            }
        }
        if (!addresses.empty()) {
            std::vector<bool> answers = look_(addresses, stop_);
            // A look cut short may leave flags false for cameras it had not finished with, so its
            // answers are dropped rather than counted as misses.
            if (stop_.stopRequested()) return;
            for (size_t k = 0; k < looked.size(); ++k)
                follow(watched_[looked[k]], k < answers.size() && answers[k]);
        }
        if (stop_.waitForStop(std::chrono::milliseconds(intervalMs_))) return;
    }
}

void ListedCameraWatch::follow(Watched& watched, bool answers) {
    const ListedCamera& camera = watched.camera;
    if (answers) {
        watched.misses = 0;
        watched.saidAbsent = false;
        if (!watched.present) reporter_.came(camera.path, camera.info);
        watched.present = true;
        return;
    }
    // Only a present camera has misses to count: the first returns here, an answer in between sets
    // the count back to 0, and the second in a row goes on to report it gone. A camera not present
    // falls through to the log at once.
    if (watched.present && ++watched.misses < kMissesBeforeGone) return;
    const std::string name = orvel::escapedForLog(camera.info.name), place = listedPlace(watched.address);
    if (watched.present) {
        watched.present = false;
        // Keeps the next missed look, which finds `present` false, from logging the other message
        // as well.
        watched.saidAbsent = true;
        reporter_.went(camera.path);
        // The interval is rounded up to whole seconds: 1500 ms is logged as 2.
        orvel::logFormatted(orvel::LogLevel::Info,
                            "Ptpsock: the listed camera \"%s\" at %s answers no more: reported gone, looked "
                            "for again every %d s",
                            name.c_str(), place.c_str(), (intervalMs_ + 999) / 1000);
    } else if (!watched.saidAbsent) {
        watched.saidAbsent = true;
        orvel::logFormatted(orvel::LogLevel::Info,
                            "Ptpsock: the listed camera \"%s\" at %s does not answer: looked for every %d s, "
                            "reported once it answers",
                            name.c_str(), place.c_str(), (intervalMs_ + 999) / 1000);
    }
}

}  // namespace ptpsock
