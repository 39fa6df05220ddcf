// The GTK main loop as seen from any thread: posting work to it, running
// work on it and waiting, and ending it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tessel::platform::gtk {

class EventLoop {
 public:
  // The constructing thread becomes the loop thread (GTK's main thread).
  EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  bool is_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

  // Runs `work` later on the loop thread. Dropped once the loop has ended.
  void post(std::function<void()> work);

  // Runs `work` on the loop thread and waits for it; inline on that thread.
  // Returns false, without running it, when the loop has already ended, so
  // that no thread waits forever for a loop that will never turn again.
  bool run_and_wait(const std::function<void()>& work);

  // Blocks in gtk_main until quit(); returns the code given to quit().
  int run();
  void quit(int exit_code);

 private:
  void finish();

  std::thread::id loop_thread_;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> quit_requested_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  bool ended_ = false;  // guarded by mutex_
};

}  // namespace tessel::platform::gtk
