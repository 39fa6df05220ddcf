// Docking the main window at a screen edge: collapsing it into the dock
// ball, giving it back beside the ball, ending the docking, and the events
// that drive them (moves of the main window, the dock page's commands and
// the poller's timers). All state lives in ShellState; this class holds
// none, so the event loop and the poller may each use an instance.
//
// The state's lock is held only while fields are read or written, never
// across a window operation or a settings write.
#pragma once

#include <chrono>
#include <optional>

#include "host/platform/platform.h"
#include "host/shell/shell_state.h"

namespace tessel::shell {

inline constexpr std::chrono::milliseconds kHoverDelay{150};
inline constexpr std::chrono::milliseconds kSettleDelay{150};
inline constexpr std::chrono::milliseconds kQuietAfterMove{300};
inline constexpr std::chrono::milliseconds kLeaveDelay{400};
inline constexpr std::chrono::milliseconds kSuppressAfterRestore{400};

// Sets window.__SCALE and the ball's edge and theme (applyDock).
std::string dock_script(double scale, DockEdge edge, bool dark);

class Dock {
 public:
  Dock(platform::Platform& platform, ShellState& state) : platform_(platform), state_(state) {}

  void show_ball(DockEdge edge, int64_t offset, const platform::Rect& work, double scale);
  void collapse_to_edge(DockEdge edge);
  void restore_from_dock();
  void undock(std::optional<platform::Point> at);
  // The hidden (or never shown) main window is shown again, not from the
  // ball: like a restored window it must be seen off the edges before an
  // edge collapses it. The window manager's first placement of a window it
  // maps again can report an edge for a moment.
  void main_shown_again();

  // Events.
  void main_moved(platform::Point outer);
  void hover_start();
  void hover_end();
  void drag_start();
  void drag_move(int32_t dx, int32_t dy);
  void drag_end();
  void click();

  // The poller's timers: settle, hover and auto-hide.
  void tick();

 private:
  platform::Window* main_window();
  platform::Window* dock_window();
  bool passed(const std::optional<std::chrono::nanoseconds>& since, std::chrono::nanoseconds now,
              std::chrono::milliseconds delay) const;
  void auto_hide();
  bool follow_pointer(platform::Window& dock, platform::Point grip);

  platform::Platform& platform_;
  ShellState& state_;
};

}  // namespace tessel::shell
