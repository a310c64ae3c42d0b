// Runs one command-line tool, synchronously or on a thread of its own, with its input fed in and
// its output and error collected; or as root (SecurityX.h) with a pipe to it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <orvel/mutex.h>
#include <orvel/run_loop.h>
#include <orvel/unique_fd.h>

#include "Borrin/SecurityX.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

// Posted to the default notification centre on the thread that started an asynchronous run, the
// tool as the object, at the first 0.2 s tick of that thread's run loop after the run has ended.
inline constexpr const char* CommandToolDidRunNotification = "CommandToolDidRunNotification";

class CommandTool;

// The most bytes a run keeps of each captured stream unless told otherwise.
inline constexpr std::size_t kCommandToolDefaultCaptureLimit = std::size_t{64} << 20;

// Each callback is optional. A read callback answering false stops reading both streams (the rest of
// the tool's output is read and dropped, so that it never writes into a closed pipe).
struct CommandToolDelegate {
    std::function<bool(CommandTool& tool, const std::vector<std::uint8_t>& chunk)> readStandardOutputData;
    std::function<bool(CommandTool& tool, const std::vector<std::uint8_t>& chunk)> readStandardErrorData;
    // Authorization mode: true counts the run as succeeded.
    std::function<bool(CommandTool& tool, std::FILE* pipe)> communicationWithPipe;
};

class CommandTool {
public:
    CommandTool();  // the path ""
    explicit CommandTool(std::string path);
    // Null for a null path.
    static std::unique_ptr<CommandTool> commandToolWithPath(const std::string* path);
    // Stops a tool still running (and waits for its thread); frees the default reference only.
    ~CommandTool();
    CommandTool(const CommandTool&) = delete;
    CommandTool& operator=(const CommandTool&) = delete;

    const std::optional<std::string>& executePath() const { return toolPath_; }
    void setExecutePath(const std::string* path);
    // Null keeps the previous arguments, as does null input data.
    void setArguments(const std::vector<std::string>* arguments);
    void setInputData(const std::vector<std::uint8_t>* data);
    void setReadStandardOutput(bool read);
    void setReadStandardError(bool read);
    // The most bytes kept of each captured stream; what the tool writes beyond that is read and
    // dropped (the read callbacks still see it) and counted in the dropped counts.
    void setCaptureLimit(std::size_t bytes) { captureLimit_ = bytes; }
    std::size_t captureLimit() const { return captureLimit_; }
    CommandToolDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(CommandToolDelegate* delegate) { delegate_ = delegate; }

    bool useAuthorization() const { return useAuthorization_; }
    void setUseAuthorization(bool use) { useAuthorization_ = use; }
    // The caller's reference, else the tool's own (made on first request; null when that fails).
    AuthorizationRef authorizationRef();
    // The caller keeps owning it; null returns to the default reference.
    void setAuthorizationRef(AuthorizationRef reference) { customAuthorization_ = reference; }

    // False while a run is going on. Synchronous: whether the run succeeded; asynchronous: true at
    // once, the notification coming through `loop` (null: the calling thread's).
    bool run(bool asynchronous, orvel::RunLoop* loop = nullptr);
    bool running() const { return running_; }
    bool succeeded() const { return succeeded_; }
    std::int32_t terminationStatus() const { return terminationStatus_; }
    // The signal that ended the last tool waited for, 0 when it exited by itself. In authorization
    // mode such an end fails the run.
    int terminationSignal() const { return terminationSignal_; }
    // Null while capture of that stream is off; read them once the run has ended.
    const std::vector<std::uint8_t>* standardOutputData() const { return outData_.get(); }
    const std::vector<std::uint8_t>* standardErrorData() const { return errData_.get(); }
    // The bytes of each stream the last run read beyond the capture limit and did not keep.
    std::uint64_t droppedStandardOutputBytes() const { return droppedOut_; }
    std::uint64_t droppedStandardErrorBytes() const { return droppedErr_; }
    // Asks the running tool to end (SIGTERM through its pidfd); nothing when none runs.
    void kill();

private:
    void runCore();
    bool runOrdinary();
    bool runAuthorized();
    // Feeds the input and collects both outputs until they have ended or the tool (its pidfd
    // `tool`) has, whichever comes first: a background child holding a stream does not hold the run.
    void collect(int tool, orvel::UniqueFd inputEnd, orvel::UniqueFd outputEnd, orvel::UniqueFd errorEnd);
    void checkRunEnded(orvel::Timer& timer);
    // A pidfd of the child of its own, for waiting on; the tool keeps another for kill().
    orvel::UniqueFd watchChild(pid_t child);
    // Reaps the child and takes its status and signal.
    void waitForChild(pid_t child);

    std::optional<std::string> toolPath_;
    std::optional<std::vector<std::string>> args_;
    std::optional<std::vector<std::uint8_t>> inData_;
    std::unique_ptr<std::vector<std::uint8_t>> outData_;
    std::unique_ptr<std::vector<std::uint8_t>> errData_;
    std::atomic<std::int32_t> terminationStatus_{0};
    std::atomic<int> terminationSignal_{0};
    std::size_t captureLimit_ = kCommandToolDefaultCaptureLimit;
    std::atomic<std::uint64_t> droppedOut_{0};
    std::atomic<std::uint64_t> droppedErr_{0};
    std::atomic<bool> succeeded_{false};
    std::atomic<bool> running_{false};
    bool useAuthorization_ = false;
    AuthorizationRef defaultAuthorization_ = nullptr;
    AuthorizationRef customAuthorization_ = nullptr;
    CommandToolDelegate* delegate_ = nullptr;
    std::shared_ptr<orvel::Timer> runCheckTimer_;
    std::thread thread_;
    orvel::Mutex childMutex_;
    orvel::UniqueFd childPidfd_ ORVEL_GUARDED_BY(childMutex_);
};

}  // namespace borrin

#pragma GCC visibility pop
