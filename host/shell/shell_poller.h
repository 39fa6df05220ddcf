// The shell poller: one background thread that ticks every 80 ms for the
// life of the process. Tests call `tick` directly; the thread only sleeps
// and calls it.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "host/platform/platform.h"
#include "host/shell/dock.h"
#include "host/shell/shell_state.h"
#include "shared/thread_annotations.h"

namespace tessel::shell {

inline constexpr std::chrono::milliseconds kPollPeriod{80};
inline constexpr uint64_t kFullscreenEveryTicks = 6;
inline constexpr uint64_t kThemeEveryTicks = 12;

class ShellPoller {
 public:
  ShellPoller(platform::Platform& platform, ShellState& state, std::chrono::milliseconds period = kPollPeriod);
  ~ShellPoller();

  // Starts the thread; false when it cannot be started.
  bool start();
  // Asks the thread to end after its current tick, without waiting: safe on
  // the event-loop thread, which a tick may be waiting for.
  void request_stop();
  // Asks and waits for the thread. Never on the event-loop thread while the
  // loop still runs: join after the loop has ended.
  void stop();

  // One tick; ticks are numbered from 1.
  void tick(uint64_t number);

  // The checks of a tick, public for tests.
  void fullscreen_check();
  void theme_check();

 private:
  void run();

  platform::Platform& platform_;
  ShellState& state_;
  Dock dock_;
  std::chrono::milliseconds period_;
  std::thread thread_;
  Mutex mutex_;
  CondVar wake_;
  bool stopping_ TESSEL_GUARDED_BY(mutex_) = false;
};

// The script that gives the dock page a new theme.
std::string theme_script(bool dark);

}  // namespace tessel::shell
