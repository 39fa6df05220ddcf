/*
 * Keeps each thread in its own list node, whose place in memory stays fixed, so the thread can
 * mark that node finished. The next run joins and drops the finished nodes; join_all waits for the
 * rest.
 */
#include "host/updater/background_tasks.h"

#include <system_error>

namespace tessel::updater {

bool BackgroundTasks::run(std::function<void()> task) {
  MutexLock lock(mutex_);
  reap_finished_locked();
  auto slot = tasks_.emplace(tasks_.end());
  try {
    slot->thread = std::thread([this, slot, task = std::move(task)] {
      task();
      MutexLock done(mutex_);
      slot->finished = true;
    });
  } catch (const std::system_error&) {
    tasks_.erase(slot);
    return false;
  }
  return true;
}

void BackgroundTasks::reap_finished_locked() {
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->finished) {
      // Waits hardly at all: the flag is set as the thread's last step, under the mutex held here.
      it->thread.join();
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
}

void BackgroundTasks::join_all() {
  std::list<Task> running;
  {
    MutexLock lock(mutex_);
    // The list is taken out under the lock but joined without it, because each task needs mutex_
    // to mark itself finished; joining under the lock would deadlock.
    running.swap(tasks_);
  }
  for (Task& task : running) {
    if (task.thread.joinable()) task.thread.join();
  }
}

}  // namespace tessel::updater
