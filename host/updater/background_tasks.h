// Runs the updater's commands off the event loop, one thread per command
// (commands are rare; a download may take minutes and must not hold up a
// version query). The destructor waits for all of them.
#pragma once

#include <functional>
#include <list>
#include <thread>

#include "shared/thread_annotations.h"

namespace tessel::updater {

class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;
  ~BackgroundTasks() { join_all(); }

  // False when no thread could be started; the task did not run then.
  bool run(std::function<void()> task);
  void join_all();

 private:
  struct Task {
    std::thread thread;
    bool finished = false;
  };
  void reap_finished_locked() TESSEL_REQUIRES(mutex_);

  Mutex mutex_;
  std::list<Task> tasks_ TESSEL_GUARDED_BY(mutex_);
};

}  // namespace tessel::updater
