// The Win32 message loop as seen from any thread: posting work to it,
// running work on it and waiting, and ending it. Posted work travels as a
// message to a message-only window of the loop thread, so it also runs
// while a modal loop (a tray menu, a window drag) pumps messages.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tessel::platform::win32 {

class EventLoop {
 public:
  // The constructing thread becomes the loop thread.
  EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;
  ~EventLoop();

  bool is_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

  // Runs `work` later on the loop thread. Dropped once the loop has ended.
  void post(std::function<void()> work);

  // Runs `work` on the loop thread and waits for it; inline on that thread.
  // False, without running it, when the loop has already ended.
  bool run_and_wait(const std::function<void()>& work);

  // Pumps messages until quit(); returns the code given to quit().
  int run();
  void quit(int exit_code);

  // Runs the work posted so far; for tests that drive the loop by hand.
  void run_pending();

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void finish();

  std::thread::id loop_thread_;
  HWND window_ = nullptr;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> quit_requested_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool ended_ = false;                       // guarded by mutex_
};

}  // namespace tessel::platform::win32
