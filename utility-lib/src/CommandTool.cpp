#include "Borrin/CommandTool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>

#include <orvel/notification_center.h>
#include <orvel/processes.h>

#include "Borrin/Logger.h"
#include "Privileged.h"
#include "UnexpectedException.h"

namespace borrin {

namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kPipeSize = 1024 * 1024;
constexpr auto kRunCheckInterval = std::chrono::milliseconds(200);

struct Pipe {
    orvel::UniqueFd read, write;
};

// Both ends close on exec: the child gets its end through spawnProcess's standard descriptors.
std::optional<Pipe> MakePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    return Pipe{orvel::UniqueFd(fds[0]), orvel::UniqueFd(fds[1])};
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// While it lives, a write to a pipe the tool has closed fails with EPIPE on this thread instead
// of ending the process; a SIGPIPE raised meanwhile is taken before the mask goes back.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigemptyset(&pipeSet_);
        sigaddset(&pipeSet_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSet_, &previous_);
    }
    ~SigpipeBlocked() {
        const timespec none{};
        while (sigtimedwait(&pipeSet_, nullptr, &none) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

private:
    sigset_t pipeSet_;
    sigset_t previous_;
};

// One captured stream: its read end, its collected bytes (at most `limit`), the delegate's
// callback, and whether it is only drained now that a callback said NO.
struct Capture {
    orvel::UniqueFd fd;
    std::vector<std::uint8_t>* data;
    const std::function<bool(CommandTool&, const std::vector<std::uint8_t>&)>* callback;
    std::size_t limit;
    std::atomic<std::uint64_t>* dropped;
    bool draining = false;
};

enum class ReadOutcome { More, Ended, StopAll };

// How many times its room the data's room grows when full. Room not yet filled is only reserved,
// not resident, so a large factor costs no memory; it spares the moves (and the page faults of
// each new room) that stall the reading, and with it the tool writing into a full pipe.
constexpr std::size_t kGrowthFactor = 8;

// Keeps what fits under the capture limit, growing the data at most to that limit.
void Keep(Capture& capture, const std::uint8_t* bytes, std::size_t count) {
    std::vector<std::uint8_t>& data = *capture.data;
    const std::size_t room = capture.limit > data.size() ? capture.limit - data.size() : 0;
    const std::size_t kept = std::min(count, room);
    if (kept > 0) {
        if (data.capacity() - data.size() < kept)
            data.reserve(
                std::min(capture.limit, std::max(data.size() + kept, data.capacity() * kGrowthFactor)));
        data.insert(data.end(), bytes, bytes + kept);
    }
    *capture.dropped += count - kept;
}

// Reads what is there into `buffer` (kChunk bytes, reused) and hands it on; `got` is what was read.
ReadOutcome ReadAvailable(CommandTool& tool, Capture& capture, std::uint8_t* buffer, ssize_t& got) {
    got = read(capture.fd.get(), buffer, kChunk);
    if (got < 0) return errno == EAGAIN || errno == EINTR ? ReadOutcome::More : ReadOutcome::Ended;
    if (got == 0) return ReadOutcome::Ended;
    if (capture.draining) return ReadOutcome::More;
    Keep(capture, buffer, static_cast<std::size_t>(got));
    if (!capture.callback || !*capture.callback) return ReadOutcome::More;
    try {
        return (*capture.callback)(tool, std::vector<std::uint8_t>(buffer, buffer + got))
                   ? ReadOutcome::More
                   : ReadOutcome::StopAll;
    } catch (...) {
        // A failing callback costs only its own verdict; reading goes on.
        return ReadOutcome::More;
    }
}

// How much one pipe holds: all a tool that has ended can have left in it.
std::size_t PipeCapacity(int fd) {
    const int size = fcntl(fd, F_GETPIPE_SZ);
    return size > 0 ? static_cast<std::size_t>(size) : kPipeSize;
}

bool Ready(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
}

// Reads and drops what comes on the socket `fd` until its end or the tool's (its pidfd `tool`);
// once the tool has ended, only what is already there is read.
void DrainUntilEnd(int fd, int tool) {
    SetNonBlocking(fd);
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        pollfd fds[2] = {{tool, POLLIN, 0}, {fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) {
            int queued = 0;
            // What a background child writes after the tool's end is not waited for.
            if (ioctl(fd, FIONREAD, &queued) == 0) {
                for (std::size_t left = static_cast<std::size_t>(std::max(queued, 0)); left > 0;) {
                    const ssize_t got = read(fd, buffer, std::min(left, sizeof buffer));
                    if (got <= 0) break;
                    left -= static_cast<std::size_t>(got);
                }
            }
            return;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
}

// While it lives, the end of the tool (its pidfd) ends the reading on our end of its socket, so
// that a delegate reading to the end is not held by a background child that keeps the socket.
class ReadingEndsWithTheTool {
public:
    ReadingEndsWithTheTool(int tool, int socket) : stop_(eventfd(0, EFD_CLOEXEC)) {
        if (!stop_) throw std::system_error(errno, std::generic_category(), "eventfd");
        thread_ = std::thread([this, tool, socket] {
            pollfd fds[2] = {{tool, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
            while (poll(fds, 2, -1) < 0 && errno == EINTR) {
            }
            if (fds[0].revents) shutdown(socket, SHUT_RD);
        });
    }
    ~ReadingEndsWithTheTool() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(stop_.get(), &one, sizeof one);
        thread_.join();
    }
    ReadingEndsWithTheTool(const ReadingEndsWithTheTool&) = delete;
    ReadingEndsWithTheTool& operator=(const ReadingEndsWithTheTool&) = delete;

private:
    const orvel::UniqueFd stop_;
    std::thread thread_;
};

}  // namespace

CommandTool::CommandTool() : CommandTool(std::string()) {}

CommandTool::CommandTool(std::string path) : toolPath_(std::move(path)) {}

std::unique_ptr<CommandTool> CommandTool::commandToolWithPath(const std::string* path) {
    return path ? std::make_unique<CommandTool>(*path) : nullptr;
}

CommandTool::~CommandTool() {
    kill();
    if (thread_.joinable()) thread_.join();
    if (runCheckTimer_) runCheckTimer_->invalidate();
    AuthorizationFree(defaultAuthorization_, kAuthorizationFlagDestroyRights);
}

void CommandTool::setExecutePath(const std::string* path) {
    toolPath_ = path ? std::optional<std::string>(*path) : std::nullopt;
}

void CommandTool::setArguments(const std::vector<std::string>* arguments) {
    if (arguments) args_ = *arguments;
}

void CommandTool::setInputData(const std::vector<std::uint8_t>* data) {
    if (data) inData_ = *data;
}

void CommandTool::setReadStandardOutput(bool read) {
    if (!read) {
        outData_.reset();
    } else if (!outData_) {
        outData_ = std::make_unique<std::vector<std::uint8_t>>();
    }
}

void CommandTool::setReadStandardError(bool read) {
    if (!read) {
        errData_.reset();
    } else if (!errData_) {
        errData_ = std::make_unique<std::vector<std::uint8_t>>();
    }
}

AuthorizationRef CommandTool::authorizationRef() {
    if (customAuthorization_) return customAuthorization_;
    if (!defaultAuthorization_) defaultAuthorization_ = AuthorizationCreateDefault();
    return defaultAuthorization_;
}

bool CommandTool::run(bool asynchronous, orvel::RunLoop* loop) {
    if (running_) return false;
    running_ = true;
    if (outData_) outData_->clear();
    if (errData_) errData_->clear();
    succeeded_ = false;
    if (!asynchronous) {
        runCore();
        return succeeded_;
    }
    if (thread_.joinable()) thread_.join();
    orvel::RunLoop& target = loop ? *loop : orvel::RunLoop::current();
    runCheckTimer_ = target.addTimer(kRunCheckInterval, kRunCheckInterval,
                                     [this](orvel::Timer& timer) { checkRunEnded(timer); });
    try {
        thread_ = std::thread([this] { runCore(); });
    } catch (const std::system_error&) {
        runCheckTimer_->invalidate();
        runCheckTimer_.reset();
        running_ = false;
        return false;
    }
    return true;
}

void CommandTool::checkRunEnded(orvel::Timer& timer) {
    if (running_) return;
    if (thread_.joinable()) thread_.join();
    timer.invalidate();
    runCheckTimer_.reset();
    orvel::NotificationCenter::defaultCenter().post(CommandToolDidRunNotification, this);
}

void CommandTool::kill() {
    orvel::MutexLock lock(childMutex_);
    // The pidfd stays until the child is reaped, so the signal never reaches a later owner of its pid.
    if (childPidfd_) syscall(SYS_pidfd_send_signal, childPidfd_.get(), SIGTERM, nullptr, 0);
}

orvel::UniqueFd CommandTool::watchChild(pid_t child) {
    orvel::UniqueFd own(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    if (!own) throw std::system_error(errno, std::generic_category(), "pidfd_open");
    orvel::MutexLock lock(childMutex_);
    childPidfd_.reset(fcntl(own.get(), F_DUPFD_CLOEXEC, 0));
    return own;
}

void CommandTool::waitForChild(pid_t child) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED) != 0) {
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitid");
    }
    {
        orvel::MutexLock lock(childMutex_);
        childPidfd_.reset();
    }
    const bool signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    terminationSignal_ = signalled ? info.si_status : 0;
    terminationStatus_ = signalled ? 128 + info.si_status : info.si_status;
}

void CommandTool::runCore() {
    BORRIN_LOG_INFO(info);
    terminationStatus_ = 0;
    terminationSignal_ = 0;
    droppedOut_ = 0;
    droppedErr_ = 0;
    const bool ok =
        Guarded(info, false, [this] { return useAuthorization_ ? runAuthorized() : runOrdinary(); });
    if (droppedOut_ || droppedErr_) {
        BORRIN_LOG_INFO(dropInfo);
        LogFormat(&dropInfo, nullptr,
                  "CommandTool: %s: kept the first %zu bytes of each stream, dropped %llu of standard "
                  "output and %llu of standard error",
                  toolPath_.value_or(std::string()).c_str(), captureLimit_,
                  static_cast<unsigned long long>(droppedOut_), static_cast<unsigned long long>(droppedErr_));
    }
    succeeded_ = ok;
    running_ = false;
}

bool CommandTool::runAuthorized() {
    std::vector<std::string> argv{toolPath_.value_or(std::string())};
    if (args_) argv.insert(argv.end(), args_->begin(), args_->end());
    if (!authorizationRef()) return false;
    std::FILE* pipe = nullptr;
    const PrivilegedLaunch launch = LaunchPrivileged(argv, &pipe, DefaultPrivilegedRoute());
    if (launch.status != errAuthorizationSuccess) return false;
    // Whatever the delegate does, the tool's output is read to its end (never closed under it, so
    // it cannot die of a broken pipe), its input then ends, and the tool is waited for.
    struct Ending {
        CommandTool& tool;
        pid_t child;
        std::FILE* pipe;
        orvel::UniqueFd pidfd;
        ~Ending() {
            if (pidfd) {
                std::fflush(pipe);
                shutdown(fileno(pipe), SHUT_WR);
                DrainUntilEnd(fileno(pipe), pidfd.get());
            }
            std::fclose(pipe);
            try {
                tool.waitForChild(child);
            } catch (const std::system_error&) {
                tool.terminationStatus_ = 0;
            }
        }
    };
    // A delegate writing to a tool that has ended gets EPIPE, and this process goes on.
    const SigpipeBlocked sigpipeBlocked;
    bool accepted = true;
    {
        Ending ending{*this, launch.child, pipe, {}};
        ending.pidfd = watchChild(launch.child);
        if (delegate_ && delegate_->communicationWithPipe) {
            const ReadingEndsWithTheTool tied(ending.pidfd.get(), fileno(pipe));
            accepted = delegate_->communicationWithPipe(*this, pipe);
        }
    }
    // A tool ended by a signal did not do its work, whatever the delegate heard.
    return accepted && terminationSignal_ == 0;
}

bool CommandTool::runOrdinary() {
    std::optional<Pipe> input, output, error;
    if (inData_ && !(input = MakePipe())) return false;
    if (outData_ && !(output = MakePipe())) return false;
    if (errData_ && !(error = MakePipe())) return false;

    orvel::SpawnRequest request;
    request.program = toolPath_.value_or(std::string());
    if (args_) request.arguments = *args_;
    request.environment = orvel::ownEnvironment();
    request.endsWithStarter = true;
    if (input) request.standardInput = input->read.get();
    if (output) request.standardOutput = output->write.get();
    if (error) request.standardError = error->write.get();
    const pid_t child = orvel::spawnProcess(request);
    orvel::UniqueFd pidfd;
    try {
        pidfd = watchChild(child);
        // Only the child holds these ends now, so the streams end when it does.
        if (input) input->read.reset();
        if (output) output->write.reset();
        if (error) error->write.reset();
        collect(pidfd.get(), input ? std::move(input->write) : orvel::UniqueFd(),
                output ? std::move(output->read) : orvel::UniqueFd(),
                error ? std::move(error->read) : orvel::UniqueFd());
    } catch (...) {
        // No child is left behind unreaped.
        ::kill(child, SIGKILL);  // not yet reaped, so the pid is still this child's
        waitForChild(child);
        throw;
    }
    waitForChild(child);
    return true;
}

void CommandTool::collect(int tool, orvel::UniqueFd inputEnd, orvel::UniqueFd outputEnd,
                          orvel::UniqueFd errorEnd) {
    const SigpipeBlocked sigpipeBlocked;
    const std::uint8_t* pending = inputEnd ? inData_->data() : nullptr;
    std::size_t left = inputEnd ? inData_->size() : 0;
    if (inputEnd && left == 0) inputEnd.reset();
    Capture captures[] = {
        {std::move(outputEnd), outData_.get(), delegate_ ? &delegate_->readStandardOutputData : nullptr,
         captureLimit_, &droppedOut_},
        {std::move(errorEnd), errData_.get(), delegate_ ? &delegate_->readStandardErrorData : nullptr,
         captureLimit_, &droppedErr_},
    };
    if (inputEnd) SetNonBlocking(inputEnd.get());
    for (auto& capture : captures) {
        if (!capture.fd) continue;
        SetNonBlocking(capture.fd.get());
        // Larger pipes wake this loop less often; the default size stays when the system refuses.
        fcntl(capture.fd.get(), F_SETPIPE_SZ, static_cast<int>(kPipeSize));
    }
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
    // The bytes read, or -1 once the stream has ended.
    const auto handle = [&](Capture& capture) -> ssize_t {
        ssize_t got = 0;
        const ReadOutcome outcome = ReadAvailable(*this, capture, buffer.get(), got);
        if (outcome == ReadOutcome::Ended) capture.fd.reset();
        // The reading stops, but the tool's output is still drained: a tool writing on neither
        // stalls on a full pipe nor dies of a closed one.
        if (outcome == ReadOutcome::StopAll) {
            for (auto& each : captures) each.draining = true;
        }
        return outcome == ReadOutcome::Ended ? -1 : std::max<ssize_t>(got, 0);
    };
    // One poll over the tool's end, the input and both outputs: neither a full output pipe nor a
    // tool that waits for its output to be read before taking more input can stall the run.
    while (inputEnd || captures[0].fd || captures[1].fd) {
        pollfd fds[4] = {{tool, POLLIN, 0},
                         {inputEnd ? inputEnd.get() : -1, POLLOUT, 0},
                         {captures[0].fd ? captures[0].fd.get() : -1, POLLIN, 0},
                         {captures[1].fd ? captures[1].fd.get() : -1, POLLIN, 0}};
        if (poll(fds, 4, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (fds[0].revents) {
            // Everything the tool wrote is in the pipes now, at most a pipe's worth each; what a
            // background child of it writes later is not waited for.
            for (auto& capture : captures) {
                if (!capture.fd) continue;
                std::size_t bound = PipeCapacity(capture.fd.get());
                while (capture.fd && bound > 0 && Ready(capture.fd.get())) {
                    const ssize_t got = handle(capture);
                    if (got <= 0) break;
                    bound -= std::min(bound, static_cast<std::size_t>(got));
                }
            }
            return;
        }
        if (fds[1].revents) {
            const ssize_t written = write(inputEnd.get(), pending, std::min(left, kChunk));
            if (written > 0) {
                pending += written;
                left -= static_cast<std::size_t>(written);
            }
            if ((written < 0 && errno != EAGAIN && errno != EINTR) || left == 0) inputEnd.reset();
        }
        for (std::size_t i = 0; i < 2; ++i) {
            if (fds[i + 2].revents && captures[i].fd) handle(captures[i]);
        }
    }
}

}  // namespace borrin
