// Clang's thread-safety attributes, checked by `-Wthread-safety` in clang
// builds and empty elsewhere, and the annotated mutex and lock types they
// need: the standard library's own types carry no annotations.
#pragma once

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#if defined(__clang__)
#define TESSEL_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define TESSEL_THREAD_ATTRIBUTE(x)
#endif

#define TESSEL_CAPABILITY(name) TESSEL_THREAD_ATTRIBUTE(capability(name))
#define TESSEL_SCOPED_CAPABILITY TESSEL_THREAD_ATTRIBUTE(scoped_lockable)
#define TESSEL_GUARDED_BY(mutex) TESSEL_THREAD_ATTRIBUTE(guarded_by(mutex))
#define TESSEL_PT_GUARDED_BY(mutex) TESSEL_THREAD_ATTRIBUTE(pt_guarded_by(mutex))
#define TESSEL_REQUIRES(...) TESSEL_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define TESSEL_REQUIRES_SHARED(...) TESSEL_THREAD_ATTRIBUTE(requires_shared_capability(__VA_ARGS__))
#define TESSEL_EXCLUDES(...) TESSEL_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define TESSEL_ACQUIRE(...) TESSEL_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define TESSEL_ACQUIRE_SHARED(...) TESSEL_THREAD_ATTRIBUTE(acquire_shared_capability(__VA_ARGS__))
#define TESSEL_RELEASE(...) TESSEL_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TESSEL_RELEASE_SHARED(...) TESSEL_THREAD_ATTRIBUTE(release_shared_capability(__VA_ARGS__))
#define TESSEL_TRY_ACQUIRE(...) TESSEL_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define TESSEL_RETURN_CAPABILITY(mutex) TESSEL_THREAD_ATTRIBUTE(lock_returned(mutex))
#define TESSEL_NO_THREAD_SAFETY_ANALYSIS TESSEL_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace tessel {

// std::mutex, annotated.
class TESSEL_CAPABILITY("mutex") Mutex {
 public:
  void lock() TESSEL_ACQUIRE() { mutex_.lock(); }
  void unlock() TESSEL_RELEASE() { mutex_.unlock(); }
  bool try_lock() TESSEL_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};

// std::shared_mutex, annotated: readers share it, a writer holds it alone.
class TESSEL_CAPABILITY("shared mutex") SharedMutex {
 public:
  void lock() TESSEL_ACQUIRE() { mutex_.lock(); }
  void unlock() TESSEL_RELEASE() { mutex_.unlock(); }
  void lock_shared() TESSEL_ACQUIRE_SHARED() { mutex_.lock_shared(); }
  void unlock_shared() TESSEL_RELEASE_SHARED() { mutex_.unlock_shared(); }

 private:
  std::shared_mutex mutex_;
};

// Holds a Mutex for its scope, like std::lock_guard. It also lets go and
// takes it again, like std::unique_lock, so that a CondVar can wait with it.
class TESSEL_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) TESSEL_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() TESSEL_RELEASE() {
    if (held_) mutex_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void lock() TESSEL_ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }
  void unlock() TESSEL_RELEASE() {
    held_ = false;
    mutex_.unlock();
  }

 private:
  Mutex& mutex_;
  bool held_ = true;
};

// Holds a SharedMutex shared for its scope, like std::shared_lock.
class TESSEL_SCOPED_CAPABILITY SharedLock {
 public:
  explicit SharedLock(SharedMutex& mutex) TESSEL_ACQUIRE_SHARED(mutex) : mutex_(mutex) { mutex_.lock_shared(); }
  ~SharedLock() TESSEL_RELEASE() { mutex_.unlock_shared(); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

 private:
  SharedMutex& mutex_;
};

// Holds a SharedMutex alone for its scope.
class TESSEL_SCOPED_CAPABILITY ExclusiveLock {
 public:
  explicit ExclusiveLock(SharedMutex& mutex) TESSEL_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~ExclusiveLock() TESSEL_RELEASE() { mutex_.unlock(); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  SharedMutex& mutex_;
};

// Waits with a MutexLock. The wait lets go of the lock and takes it again
// before it returns, so the caller holds it throughout as far as the
// analysis is concerned; predicates are checked in the caller's own loop.
using CondVar = std::condition_variable_any;

}  // namespace tessel
