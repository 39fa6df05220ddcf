// The GTK main loop as seen from any thread: posting work to it, running
// work on it and waiting, and ending it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "shared/thread_annotations.h"

namespace tessel::platform::gtk {

class EventLoop {
 public:
  // The constructing thread becomes the loop thread (GTK's main thread).
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  bool is_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

  // Runs `work` later on the loop thread. Dropped once quit() was called.
  void post(std::function<void()> work);

  // Runs `work` on the loop thread and waits for it; inline on that thread.
  // Returns false, without running it, once quit() was called: the loop
  // thread may be the one that asked to quit and may itself be waiting for
  // this thread (the shell poller is joined after the loop ends), so no
  // waiter may outlive the decision to stop. Work already running is waited
  // for; work not yet started never runs.
  bool run_and_wait(const std::function<void()>& work);

  // Blocks in gtk_main until quit(); returns the code given to quit().
  int run();
  // Any thread. Releases every waiter at once.
  void quit(int exit_code);

 private:
  // Shared with posted work, which may be dispatched (or destroyed unrun)
  // after this object is gone.
  struct Shared {
    Mutex mutex;
    CondVar changed;
    bool stopping TESSEL_GUARDED_BY(mutex) = false;  // quit() was called: nothing new runs
  };

  std::thread::id loop_thread_;
  std::atomic<int> exit_code_{0};
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace tessel::platform::gtk
