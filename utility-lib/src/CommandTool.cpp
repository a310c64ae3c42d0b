#include "Borrin/CommandTool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>

#include <orvel/notification_center.h>
#include <orvel/processes.h>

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

// One captured stream: its read end, its collected bytes and the delegate's callback.
struct Capture {
    orvel::UniqueFd fd;
    std::vector<std::uint8_t>* data;
    const std::function<bool(CommandTool&, const std::vector<std::uint8_t>&)>* callback;
};

enum class ReadOutcome { More, Ended, StopAll };

// Reads what is there into `buffer` (kChunk bytes, reused) and hands it on.
ReadOutcome ReadAvailable(CommandTool& tool, Capture& capture, std::uint8_t* buffer) {
    const ssize_t got = read(capture.fd.get(), buffer, kChunk);
    if (got < 0) return errno == EAGAIN || errno == EINTR ? ReadOutcome::More : ReadOutcome::Ended;
    if (got == 0) return ReadOutcome::Ended;
    capture.data->insert(capture.data->end(), buffer, buffer + got);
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

void CommandTool::watchChild(pid_t child) {
    orvel::MutexLock lock(childMutex_);
    childPidfd_.reset(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
}

int CommandTool::waitForChild(pid_t child) {
    const int status = orvel::waitForExit(child);
    orvel::MutexLock lock(childMutex_);
    childPidfd_.reset();
    return status;
}

void CommandTool::runCore() {
    BORRIN_LOG_INFO(info);
    terminationStatus_ = 0;
    const bool ok =
        Guarded(info, false, [this] { return useAuthorization_ ? runAuthorized() : runOrdinary(); });
    succeeded_ = ok;
    running_ = false;
}

bool CommandTool::runAuthorized() {
    std::vector<std::string> argv{toolPath_.value_or(std::string())};
    if (args_) argv.insert(argv.end(), args_->begin(), args_->end());
    if (!authorizationRef()) return false;
    const PrivilegedRoute route = DefaultPrivilegedRoute();
    std::FILE* pipe = nullptr;
    const auto child = StartPrivileged(argv, &pipe, route);
    if (!child) return false;
    watchChild(*child);
    // Whatever the delegate does, its pipe is closed (so that a tool reading its input sees the
    // end) and the tool is waited for.
    struct Ending {
        CommandTool& tool;
        pid_t child;
        std::FILE* pipe;
        ~Ending() {
            std::fclose(pipe);
            try {
                tool.terminationStatus_ = tool.waitForChild(child);
            } catch (const std::system_error&) {
                tool.terminationStatus_ = 0;
            }
        }
    };
    bool accepted = true;
    {
        const Ending ending{*this, *child, pipe};
        if (delegate_ && delegate_->communicationWithPipe)
            accepted = delegate_->communicationWithPipe(*this, pipe);
    }
    return accepted && StatusOfPrivilegedEnd(terminationStatus_, route) == errAuthorizationSuccess;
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
    watchChild(child);
    // Only the child holds these ends now, so the streams end when it does.
    if (input) input->read.reset();
    if (output) output->write.reset();
    if (error) error->write.reset();
    try {
        collect(input ? std::move(input->write) : orvel::UniqueFd(),
                output ? std::move(output->read) : orvel::UniqueFd(),
                error ? std::move(error->read) : orvel::UniqueFd());
    } catch (...) {
        // No child is left behind unreaped.
        kill();
        waitForChild(child);
        throw;
    }
    terminationStatus_ = waitForChild(child);
    return true;
}

void CommandTool::collect(orvel::UniqueFd inputEnd, orvel::UniqueFd outputEnd, orvel::UniqueFd errorEnd) {
    const SigpipeBlocked sigpipeBlocked;
    const std::uint8_t* pending = inputEnd ? inData_->data() : nullptr;
    std::size_t left = inputEnd ? inData_->size() : 0;
    if (inputEnd && left == 0) inputEnd.reset();
    Capture captures[] = {
        {std::move(outputEnd), outData_.get(), delegate_ ? &delegate_->readStandardOutputData : nullptr},
        {std::move(errorEnd), errData_.get(), delegate_ ? &delegate_->readStandardErrorData : nullptr},
    };
    if (inputEnd) SetNonBlocking(inputEnd.get());
    for (auto& capture : captures) {
        if (!capture.fd) continue;
        SetNonBlocking(capture.fd.get());
        // Larger pipes wake this loop less often; the default size stays when the system refuses.
        fcntl(capture.fd.get(), F_SETPIPE_SZ, static_cast<int>(kPipeSize));
    }
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChunk);
    // One poll over the input and both outputs: neither a full output pipe nor a tool that waits
    // for its output to be read before taking more input can stall the run.
    while (inputEnd || captures[0].fd || captures[1].fd) {
        pollfd fds[3] = {{inputEnd ? inputEnd.get() : -1, POLLOUT, 0},
                         {captures[0].fd ? captures[0].fd.get() : -1, POLLIN, 0},
                         {captures[1].fd ? captures[1].fd.get() : -1, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (fds[0].revents) {
            const ssize_t written = write(inputEnd.get(), pending, std::min(left, kChunk));
            if (written > 0) {
                pending += written;
                left -= static_cast<std::size_t>(written);
            }
            if ((written < 0 && errno != EAGAIN && errno != EINTR) || left == 0) inputEnd.reset();
        }
        for (std::size_t i = 0; i < 2; ++i) {
            if (!fds[i + 1].revents || !captures[i].fd) continue;
            const ReadOutcome outcome = ReadAvailable(*this, captures[i], buffer.get());
            if (outcome == ReadOutcome::Ended) captures[i].fd.reset();
            // Closing both ends stops the reading; a tool that writes on gets EPIPE, not a stall.
            if (outcome == ReadOutcome::StopAll) {
                for (auto& capture : captures) capture.fd.reset();
            }
        }
    }
}

}  // namespace borrin
