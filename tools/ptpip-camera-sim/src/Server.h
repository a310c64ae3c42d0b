// The PTP/IP responder: accepts initiators, admits one session at a time
// (its command and event connections) and lets the Camera answer.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "Camera.h"
#include "CommandLine.h"
#include "OperationLog.h"
#include "orvel/mutex.h"

namespace camsim {

class Server {
public:
    Server(Camera& camera, const Options& options, OperationLog& log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool listen(std::string& error);
    uint16_t port() const;
    // Serves until the session ends with --once; otherwise for ever.
    void run();

private:
    enum class Outcome { Continue, End, Stall, Hang };  // Hang: a stall that answers probes
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    struct Session {
        uint32_t connection = 0;
        int commandFd = -1;
        int eventFd = -1;
    };

    void serveConnection(int fd);
    void serveCommands(int fd);
    void serveEvents(int fd);
    Outcome answer(int fd, const ptpip::OperationRequest& request, const std::vector<uint8_t>& dataOut);
    Outcome respond(int fd, const ptpip::OperationRequest& request, const Reply& reply,
                    OperationRecord& record);
    Outcome sendObject(int fd, uint32_t transaction, const Reply& reply, OperationRecord& record);
    // Reads a data-out phase; bytes beyond kMaxDataOut are read and dropped.
    bool readDataOut(int fd, uint32_t transaction, std::vector<uint8_t>& data);
    // Sends the camera's pending events on the session's event connection (dropped without one).
    void sendEvents(const std::vector<ptpip::Event>& events);
    // Watches the objects folder (and its subfolders) through inotify.
    void startWatching();
    // While serving: follows the objects folder on every change and announces what changed.
    void watchFolder();
    void stallUntilClosed(int fd, bool answerProbes);
    void endSession();
    void track(int fd);
    void closeTracked(int fd);
    void reapWorkers() ORVEL_REQUIRES(mutex_);
    // Opens the listening socket at `boundAddress_`; false when it cannot.
    bool openListener();
    // Whether the camera's responder is still coming up.
    bool notReady() const;
    void stopAll();

    Camera& camera_ ORVEL_GUARDED_BY(cameraMutex_);
    const Options& options_;
    OperationLog& log_;
    int listenFd_ = -1;  // closed while one initiator takes all the camera has
    sockaddr_storage boundAddress_{};
    socklen_t boundLength_ = 0;
    int wakePipe_[2] = {-1, -1};
    int reopenPipe_[2] = {-1, -1};  // a connection ended: the listener may open again
    const std::chrono::steady_clock::time_point readyAt_;
    int inotifyFd_ = -1;

    orvel::Mutex cameraMutex_;      // the camera is asked by the command and folder threads
    orvel::Mutex eventWriteMutex_;  // one writer at a time on the event connection
    std::thread watcher_;

    orvel::Mutex mutex_;
    std::optional<Session> session_ ORVEL_GUARDED_BY(mutex_);
    std::condition_variable sessionEnded_;
    uint32_t nextConnection_ ORVEL_GUARDED_BY(mutex_) = 1;
    std::set<int> openFds_ ORVEL_GUARDED_BY(mutex_);
    std::list<Worker> workers_ ORVEL_GUARDED_BY(mutex_);
    std::atomic<bool> stalled_ = false;
};

}  // namespace camsim
