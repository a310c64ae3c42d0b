// The one background thread that runs every transaction with the camera: commands queued first in,
// first out, each prepared, run and completed there without a pause.
#pragma once

#include <memory>
#include <thread>
#include <vector>

namespace lumetra {

class ThreadCommand {
public:
    virtual ~ThreadCommand() = default;
    virtual void prepare(void* argument) = 0;
    virtual void run(void* argument) = 0;
    // Hands the command on (the worker never deletes a command).
    virtual void complete(void* argument) = 0;
};

// The queue and its thread. The worker turns its run loop (where complete steps post their
// results) only once it found the queue empty, so results of commands run back to back are handed
// over together, in order. Called from the main thread.
class WorkerThread {
public:
    // Message ids of the worker's port: work was queued, and stop.
    static constexpr int kWorkQueued = 0;
    static constexpr int kStop = 2;

    WorkerThread();
    // Stops the worker and waits for it: no thread outlives its queue.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; returns once it listens for messages.
    void start();
    // Queues the command (not owned: its complete step hands it on); a null command is taken and skipped.
    void pushCommand(ThreadCommand* command, void* argument);
    // The stop message; the worker ends once it has drained the queue, so every command queued
    // before the stop still runs. With `wait`, returns after the thread ended (at once when it never
    // started).
    void stop(bool wait);
    // The command runs last, after everything queued before it (the controller's camera release).
    void pushAndStop(ThreadCommand* command, void* argument, bool wait);
    // Drops every queued command that has not started, handing them back unrun (deleted unless the
    // caller keeps them). Commands queued after the worker ended, or on one never started, are
    // deleted with the queue.
    std::vector<std::unique_ptr<ThreadCommand>> clear();
    // No element is queued (one being run no longer counts).
    bool isCompleted() const;
    bool running() const;

private:
    struct Queue;
    static void launch(std::shared_ptr<Queue> queue);

    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

}  // namespace lumetra
