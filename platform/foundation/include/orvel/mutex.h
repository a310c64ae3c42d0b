// A mutex and its scoped lock that clang's thread-safety analysis (-Wthread-safety) knows, and
// the annotations that say which data a mutex guards. Other compilers see plain std::mutex.
#pragma once

#include <mutex>

#if defined(__clang__)
#define ORVEL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ORVEL_THREAD_ANNOTATION(x)
#endif

#define ORVEL_CAPABILITY(name) ORVEL_THREAD_ANNOTATION(capability(name))
#define ORVEL_SCOPED_CAPABILITY ORVEL_THREAD_ANNOTATION(scoped_lockable)
#define ORVEL_GUARDED_BY(m) ORVEL_THREAD_ANNOTATION(guarded_by(m))
#define ORVEL_PT_GUARDED_BY(m) ORVEL_THREAD_ANNOTATION(pt_guarded_by(m))
#define ORVEL_REQUIRES(...) ORVEL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ORVEL_EXCLUDES(...) ORVEL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ORVEL_ACQUIRE(...) ORVEL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ORVEL_RELEASE(...) ORVEL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ORVEL_RETURN_CAPABILITY(x) ORVEL_THREAD_ANNOTATION(lock_returned(x))
#define ORVEL_NO_THREAD_SAFETY_ANALYSIS ORVEL_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace orvel {

class ORVEL_CAPABILITY("mutex") Mutex {
 public:
  void lock() ORVEL_ACQUIRE() { mutex_.lock(); }
  void unlock() ORVEL_RELEASE() { mutex_.unlock(); }
  // For std::condition_variable waits (through MutexLock::native).
  std::mutex& native() ORVEL_RETURN_CAPABILITY(this) { return mutex_; }

 private:
  std::mutex mutex_;
};

// Holds the mutex for its scope. A condition variable waits on native(); the analysis then
// treats the mutex as held throughout, which it is again whenever the wait returns.
class ORVEL_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ORVEL_ACQUIRE(mutex) : lock_(mutex.native()) {}
  ~MutexLock() ORVEL_RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  std::unique_lock<std::mutex>& native() { return lock_; }
  // Lets the mutex go for a stretch of the scope (a worker calling out) and takes it again.
  void unlock() ORVEL_RELEASE() { lock_.unlock(); }
  void lock() ORVEL_ACQUIRE() { lock_.lock(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

// A mutex that its holder may take again: code that locks it calls other code that locks it too.
// The analysis checks what it guards and that each taking is let go; it does not follow re-entry
// through calls, so a nested taker is a function of its own.
class ORVEL_CAPABILITY("mutex") RecursiveMutex {
 public:
  void lock() ORVEL_ACQUIRE() { mutex_.lock(); }
  void unlock() ORVEL_RELEASE() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

class ORVEL_SCOPED_CAPABILITY RecursiveMutexLock {
 public:
  explicit RecursiveMutexLock(RecursiveMutex& mutex) ORVEL_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~RecursiveMutexLock() ORVEL_RELEASE() {
    if (held_) mutex_.unlock();
  }
  RecursiveMutexLock(const RecursiveMutexLock&) = delete;
  RecursiveMutexLock& operator=(const RecursiveMutexLock&) = delete;

  // Lets the mutex go for a stretch of the scope and takes it again.
  void unlock() ORVEL_RELEASE() {
    mutex_.unlock();
    held_ = false;
  }
  void lock() ORVEL_ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }

 private:
  RecursiveMutex& mutex_;
  bool held_ = true;
};

}  // namespace orvel
