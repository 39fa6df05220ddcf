// The host's shared shell state: the settings and the dock flags, shared by
// the event-loop thread and the shell poller behind one lock. The lock is held
// only while fields are read or written, never across a window operation or
// a file write.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/platform/platform.h"
#include "host/shell/shell_config.h"
#include "shared/thread_annotations.h"

namespace tessel::shell {

using Instant = std::chrono::nanoseconds;  // from the platform's monotonic clock

struct SavedRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

struct ShellFields {
  ShellConfig settings;
  std::filesystem::path settings_path;
  std::optional<Instant> hover_since;
  std::optional<Instant> moved_at;
  std::optional<Instant> left_since;
  std::optional<Instant> suppress_until;
  std::optional<DockEdge> edge_candidate;
  double candidate_distance = 0;
  bool move_tracked = false;
  std::optional<platform::Rect> last_off_edge;
  std::optional<SavedRect> saved_rect;
  bool docked = false;
  bool collapsed = false;
  bool ball_hidden_fullscreen = false;
  bool pressed = false;
  // Where the pointer holds the ball while it is dragged (pointer − ball).
  std::optional<platform::Point> drag_grip;
  bool drag_moved = false;  // past the page's click threshold
  bool may_dock = true;
  bool auto_hide_armed = false;
  bool dark = false;
};

class ShellState {
 public:
  ShellState(ShellFields fields, platform::Tray* tray) : fields_(std::move(fields)), tray_(tray) {}

  // Runs `fn` with the fields under the lock and returns what it returns.
  template <typename Fn>
  auto locked(Fn&& fn) {
    MutexLock lock(mutex_);
    return fn(fields_);
  }

  // The tray object outlives the poller; quit forgets it first so that no
  // later tick touches a removed icon. Atomic rather than under the lock:
  // the menu's check marks are set while the lock is held.
  platform::Tray* tray() const { return tray_.load(); }
  void forget_tray() { tray_.store(nullptr); }

 private:
  Mutex mutex_;
  ShellFields fields_ TESSEL_GUARDED_BY(mutex_);
  std::atomic<platform::Tray*> tray_;
};

}  // namespace tessel::shell
