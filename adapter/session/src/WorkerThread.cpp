#include "Adapter/WorkerThread.h"

#include <chrono>
#include <deque>
#include <future>

#include "orvel/mutex.h"
#include "orvel/run_loop.h"

namespace lumetra {

struct WorkerThread::Queue {
    struct Element {
        ThreadCommand* command;
        void* argument;
    };

    // Commands still queued when the last holder goes were never run, so nobody else owns them.
    ~Queue() {
        orvel::MutexLock lock(mutex);
        for (const Element& element : commands) delete element.command;
    }

    mutable orvel::Mutex mutex;
    std::deque<Element> commands ORVEL_GUARDED_BY(mutex);
    orvel::RunLoop* trigger ORVEL_GUARDED_BY(mutex) = nullptr;  // the worker's run loop while it listens
    bool terminated = false;                                    // worker thread only

    // Sends a message without blocking; one sent while nobody listens is dropped.
    void signal(int id) {
        orvel::MutexLock lock(mutex);
        if (trigger == nullptr) return;
        trigger->perform([this, id] {
            if (id == kStop) terminated = true;
        });
    }

    bool execute() {
        Element element{};
        {
            orvel::MutexLock lock(mutex);
            if (commands.empty()) return false;
            element = commands.front();
            commands.pop_front();
        }
        if (element.command != nullptr) {
            element.command->prepare(element.argument);
            element.command->run(element.argument);
            element.command->complete(element.argument);
        }
        return true;
    }
};

WorkerThread::WorkerThread() : queue_(std::make_shared<Queue>()) {}

WorkerThread::~WorkerThread() { stop(true); }

void WorkerThread::launch(std::shared_ptr<Queue> queue) {
    orvel::RunLoop& loop = orvel::RunLoop::current();
    bool tookOne = false;
    // The stop message may arrive in the same turn as the work queued before it (the controller's
    // shutdown queues the camera's release last): the worker ends only once the queue is empty.
    while (!queue->terminated || tookOne) {
        if (!tookOne) loop.runOnce(std::chrono::hours(24 * 365));
        tookOne = queue->execute();
    }
    // Results the last commands posted on this loop still go to the main thread.
    loop.runUntilIdle();
}

void WorkerThread::start() {
    if (thread_.joinable()) return;
    std::promise<void> listening;
    auto listens = listening.get_future();
    thread_ = std::thread([queue = queue_, &listening] {
        {
            orvel::MutexLock lock(queue->mutex);
            queue->trigger = &orvel::RunLoop::current();
        }
        listening.set_value();
        launch(queue);
    });
    listens.wait();
}

void WorkerThread::pushCommand(ThreadCommand* command, void* argument) {
    {
        orvel::MutexLock lock(queue_->mutex);
        queue_->commands.push_back({command, argument});
    }
    queue_->signal(kWorkQueued);
}

void WorkerThread::stop(bool wait) {
    queue_->signal(kStop);
    {
        orvel::MutexLock lock(queue_->mutex);
        queue_->trigger = nullptr;
    }
    if (wait && thread_.joinable()) thread_.join();
}

void WorkerThread::pushAndStop(ThreadCommand* command, void* argument, bool wait) {
    pushCommand(command, argument);
    stop(wait);
}

std::vector<std::unique_ptr<ThreadCommand>> WorkerThread::clear() {
    std::vector<std::unique_ptr<ThreadCommand>> dropped;
    orvel::MutexLock lock(queue_->mutex);
    for (const Queue::Element& element : queue_->commands) dropped.emplace_back(element.command);
    queue_->commands.clear();
    return dropped;
}

bool WorkerThread::isCompleted() const {
    orvel::MutexLock lock(queue_->mutex);
    return queue_->commands.empty();
}

bool WorkerThread::running() const { return thread_.joinable(); }

}  // namespace lumetra
