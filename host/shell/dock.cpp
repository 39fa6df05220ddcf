/*
 * Folds the main window into a small ball at a screen edge and brings it back. Window events and
 * page messages record flags and times in the shared ShellFields, and tick() compares those times
 * with fixed delays to undock, restore or hide again. Each method decides inside state_.locked and
 * carries out its window calls and settings writes after the lock is released. The docked flag
 * outlasts a restore, while collapsed says that the ball is standing in for the window.
 */
#include "host/shell/dock.h"

#include <charconv>

#include "host/identity.h"
#include "host/shell/dock_geometry.h"

namespace tessel::shell {

using platform::PhysicalSize;
using platform::Point;
using platform::Rect;

namespace {

// All four borders count as inside: in a rect from (0, 0) to (100, 50), the point (100, 50) is
// contained.
bool contains(const Rect& rect, Point point) {
  return rect.left <= point.x && point.x <= rect.right && rect.top <= point.y && point.y <= rect.bottom;
}

// std::to_chars gives the shortest text that reads back as the same double and ignores the locale,
// so a decimal comma cannot break the script: 1.25 gives "1.25" and 2.0 gives "2".
std::string shortest_decimal(double value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : "1";
}

}  // namespace

// The names are placed between quotes without escaping, so an edge name must not contain a quote
// or a backslash.
std::string dock_script(double scale, DockEdge edge, bool dark) {
  const std::string edge_name(dock_edge_name(edge));
  const std::string theme = dark ? "dark" : "light";
  // The state is left on the page as well: its script may start only after
  // this runs (WebKit reports a page loaded before its module scripts ran),
  // and picks the state up then.
  return "window.__SCALE = " + shortest_decimal(scale) + "; window.__dockState = {edge: '" + edge_name + "', theme: '" +
         theme + "'}; if (window.applyDock) window.applyDock('" + edge_name + "', '" + theme + "')";
}

// Looked up afresh on each call and null when there is no such window, so callers check the
// result.
platform::Window* Dock::main_window() { return platform_.window(host::kMainWindowLabel); }
platform::Window* Dock::dock_window() { return platform_.window(host::kDockWindowLabel); }

// False when no time was recorded; a wait exactly as long as the delay counts as passed.
bool Dock::passed(const std::optional<std::chrono::nanoseconds>& since, std::chrono::nanoseconds now,
                  std::chrono::milliseconds delay) const {
  return since && now - *since >= delay;
}

void Dock::show_ball(DockEdge edge, int64_t offset, const Rect& work, double scale) {
  const Placement ball = ball_placement(edge, offset, work, scale);
  const bool dark = state_.locked([](ShellFields& f) { return f.dark; });
  platform::Window* dock = dock_window();
  if (!dock) return;
  // Size, place and look are set before the ball is shown, so it does not appear somewhere else
  // first.
  dock->set_client_size_physical(ball.size);
  dock->set_outer_position(ball.position);
  dock->evaluate_script(dock_script(scale, edge, dark));
  dock->show();
  // Set only once the ball is on show; without a dock window the method has already returned and
  // collapsed is unchanged.
  state_.locked([](ShellFields& f) { return f.collapsed = true; });
}

void Dock::collapse_to_edge(DockEdge edge) {
  platform::Window* main = main_window();
  if (!main) return;
  auto monitor = main->nearest_monitor();
  auto scale = main->scale_factor();
  auto outer = main->outer_position();
  auto size = main->outer_size();
  // All four readings are needed, and nothing has been changed yet if one is missing.
  if (!monitor || !scale || !outer || !size) return;
  const Rect& work = monitor->work_area;
  const Point flush = flush_position(edge, *outer, *size, work);
  const int32_t offset = window_offset(edge, *outer, *size, work, *scale);
  auto [copy, folder] = state_.locked([&](ShellFields& f) {
    f.docked = true;
    f.left_since.reset();
    f.settings.dock.offset = offset;
    f.settings.dock.edge = edge;
    // Keeps the position flush with the edge, not the one the window had, so a restore opens it
    // against the edge.
    f.saved_rect = SavedRect{flush.x, flush.y, static_cast<int32_t>(size->width), static_cast<int32_t>(size->height)};
    return std::pair{f.settings, f.settings_path};
  });
  // Works on the copies taken under the lock, so writing the settings does not hold up other users
  // of the state.
  save_shell_config(copy, folder);
  // Moved before it is hidden, so the hidden window already rests at the edge when
  // restore_from_dock asks for its nearest monitor.
  main->set_outer_position(flush);
  main->hide();
  show_ball(edge, offset, work, *scale);
}

void Dock::restore_from_dock() {
  const auto now = platform_.now();
  const auto cursor = platform_.cursor_position();
  const auto saved = state_.locked([&](ShellFields& f) -> std::optional<SavedRect> {
    // Leaves docked set, which lets auto_hide fold the window away again later.
    if (!f.docked) return std::nullopt;
    f.collapsed = false;
    f.hover_since.reset();
    f.may_dock = false;
    f.move_tracked = false;
    f.left_since.reset();
    // Armed only if the pointer is already where the window will open. Otherwise the window would
    // count as left at once and fold away before the user reached it.
    f.auto_hide_armed =
        cursor && f.saved_rect &&
        contains(outer_rect({f.saved_rect->x, f.saved_rect->y},
                            {static_cast<uint32_t>(f.saved_rect->width), static_cast<uint32_t>(f.saved_rect->height)}),
                 *cursor);
    // The window calls below can cause move events; until this time passes, main_moved ignores
    // them rather than taking them for a drag.
    f.suppress_until = now + kSuppressAfterRestore;
    return f.saved_rect;
  });
  if (!saved) return;
  platform::Window* main = main_window();
  platform::Window* dock = dock_window();
  if (!main || !dock) return;
  dock->hide();
  auto monitor = main->nearest_monitor();
  auto size = main->outer_size();
  if (monitor && size) {
    // The window's current size is used, and the saved place is adjusted to fit the work area as
    // it is now.
    main->set_outer_position(keep_inside({saved->x, saved->y}, *size, monitor->work_area));
  }
  main->unminimize();
  main->show();
  main->set_focus();
}

// Clears the permission to dock, so a window that comes back at an edge stays open until
// main_moved has seen it away from the edges.
void Dock::main_shown_again() {
  state_.locked([](ShellFields& f) {
    f.may_dock = false;
    f.move_tracked = false;
    return 0;
  });
}

// With a point, the ball was dropped away from the edges and the main window opens centred there.
// Without one, tick() saw the open window moved away, so only the state changes and the ball is
// hidden.
void Dock::undock(std::optional<Point> at) {
  const auto now = platform_.now();
  state_.locked([&](ShellFields& f) {
    f.docked = false;
    f.collapsed = false;
    f.hover_since.reset();
    f.may_dock = true;
    f.move_tracked = false;
    f.suppress_until = now + kSuppressAfterRestore;
    return 0;
  });
  if (platform::Window* dock = dock_window()) dock->hide();
  if (!at) return;
  platform::Window* main = main_window();
  if (!main) return;
  auto size = main->outer_size();
  if (!size) return;
  if (auto monitor = main->nearest_monitor()) main->set_outer_position(centred_on(*at, *size, monitor->work_area));
  main->show();
  main->set_focus();
}

// A move away from the edges is recorded for tick() to judge once the window rests. A move that
// touches an edge folds the window away, if snapping is on, it is not yet collapsed and it has
// been off the edges since docking was last disallowed.
void Dock::main_moved(Point outer) {
  const auto now = platform_.now();
  const bool suppressed = state_.locked([&](ShellFields& f) { return f.suppress_until && now < *f.suppress_until; });
  if (suppressed) return;
  platform::Window* main = main_window();
  if (!main) return;
  auto monitor = main->nearest_monitor();
  auto size = main->outer_size();
  if (!monitor || !size) return;
  const Rect window = outer_rect(outer, *size);
  const Rect& work = monitor->work_area;
  const std::optional<DockEdge> collapse = state_.locked([&](ShellFields& f) -> std::optional<DockEdge> {
    // The last place off the edges is passed only while tracking is on, so a rect from before a
    // restore does not influence the result.
    const auto contact = edge_contact(window, work, f.move_tracked ? f.last_off_edge : std::nullopt);
    if (!contact) {
      const EdgeDistance nearest = nearest_edge(window, work);
      f.may_dock = true;
      f.moved_at = now;
      f.edge_candidate = nearest.edge;
      f.candidate_distance = nearest.distance;
      f.move_tracked = true;
      f.last_off_edge = window;
      return std::nullopt;
    }
    if (!f.settings.snap_enabled || f.collapsed || !f.may_dock) return std::nullopt;
    // Uses up the permission, so further move events at the same edge do not start a second
    // collapse.
    f.may_dock = false;
    f.moved_at.reset();
    f.move_tracked = false;
    return contact;
  });
  if (collapse) collapse_to_edge(*collapse);
}

void Dock::hover_start() {
  const auto now = platform_.now();
  // While the ball is dragged it moves under the pointer, which enters it
  // again and again: that is no rest on the ball, and must not give the
  // window back the moment the ball is dropped.
  state_.locked([&](ShellFields& f) {
    if (!f.pressed) f.hover_since = now;
    return 0;
  });
}

void Dock::hover_end() {
  state_.locked([](ShellFields& f) {
    f.hover_since.reset();
    return 0;
  });
}

void Dock::drag_start() {
  // The ball follows the pointer itself rather than the page's deltas: the
  // page measures them in a view that lags the window being moved under it,
  // which made the ball jitter and jump.
  std::optional<Point> grip;
  if (platform::Window* dock = dock_window()) {
    const auto cursor = platform_.cursor_position();
    const auto position = dock->outer_position();
    // The pointer's place within the ball: pointer (510, 310) and ball (500, 300) give (10, 10).
    // When either reading is missing the grip stays empty, and drag_move uses the page's deltas.
    if (cursor && position) grip = Point{cursor->x - position->x, cursor->y - position->y};
  }
  state_.locked([&](ShellFields& f) {
    f.pressed = true;
    f.hover_since.reset();
    f.drag_grip = grip;
    f.drag_moved = false;
    return 0;
  });
}

void Dock::drag_move(int32_t dx, int32_t dy) {
  platform::Window* dock = dock_window();
  if (!dock) return;
  const auto grip = state_.locked([](ShellFields& f) {
    // Marks the press as a real drag; tick() follows the pointer only once this is set.
    f.drag_moved = true;
    return f.drag_grip;
  });
  if (grip && follow_pointer(*dock, *grip)) return;
  auto position = dock->outer_position();
  if (!position) return;
  // Added in 64 bits, since overflow of a signed 32-bit sum is undefined behaviour.
  dock->set_outer_position({static_cast<int32_t>(static_cast<int64_t>(position->x) + dx),
                            static_cast<int32_t>(static_cast<int64_t>(position->y) + dy)});
}

// Puts the ball where the grip lies under the pointer: pointer (600, 400) with grip (10, 10) gives
// (590, 390). False means the pointer could not be read and nothing moved.
bool Dock::follow_pointer(platform::Window& dock, Point grip) {
  const auto cursor = platform_.cursor_position();
  if (!cursor) return false;
  const Point target{static_cast<int32_t>(static_cast<int64_t>(cursor->x) - grip.x),
                     static_cast<int32_t>(static_cast<int64_t>(cursor->y) - grip.y)};
  // Asked again even when it was the last place asked for: a window manager
  // busy with a stream of moves may have dropped that one.
  dock.set_outer_position(target);
  return true;
}

void Dock::drag_end() {
  // The ball stays where the drag left it: the pointer may already be on
  // its way elsewhere when the release arrives.
  state_.locked([](ShellFields& f) {
    // Cleared before the window readings below, which can end the method early. A press left set
    // would block hovering and auto-hide.
    f.drag_grip.reset();
    f.drag_moved = false;
    f.pressed = false;
    f.hover_since.reset();
    return 0;
  });
  platform::Window* dock = dock_window();
  if (!dock) return;
  auto position = dock->outer_position();
  auto size = dock->outer_size();
  auto monitor = dock->nearest_monitor();
  auto scale = dock->scale_factor();
  if (!position || !size || !monitor || !scale) return;
  const Rect ball = outer_rect(*position, *size);
  const Rect& work = monitor->work_area;
  const EdgeDistance drop = drop_edge(ball, work);
  if (drop.distance >= kUndockDistance) {
    // Passes the ball's centre: a 60 by 60 ball at (500, 300) gives (530, 330).
    undock(Point{static_cast<int32_t>(position->x + static_cast<int64_t>(size->width) / 2),
                 static_cast<int32_t>(position->y + static_cast<int64_t>(size->height) / 2)});
    return;
  }
  const int32_t offset = window_offset(drop.edge, *position, *size, work, *scale);
  // The main window's size is read before taking the lock: it is a window
  // operation, which must not run under the lock.
  platform::Window* main = main_window();
  const auto main_size = main ? main->outer_size() : std::nullopt;
  auto [copy, folder] = state_.locked([&](ShellFields& f) {
    f.docked = true;
    f.left_since.reset();
    f.settings.dock.offset = offset;
    f.settings.dock.edge = drop.edge;
    std::optional<PhysicalSize> window_size;
    // The saved size is preferred to the main window's present one. With neither known, saved_rect
    // stays empty.
    if (f.saved_rect)
      window_size =
          PhysicalSize{static_cast<uint32_t>(f.saved_rect->width), static_cast<uint32_t>(f.saved_rect->height)};
    else window_size = main_size;
    if (window_size) {
      // Moves the saved place to match the ball's new spot, so the next restore opens the window
      // beside it.
      const Point beside = beside_ball(drop.edge, offset, *window_size, work);
      f.saved_rect = SavedRect{beside.x, beside.y, static_cast<int32_t>(window_size->width),
                               static_cast<int32_t>(window_size->height)};
    }
    return std::pair{f.settings, f.settings_path};
  });
  save_shell_config(copy, folder);
  show_ball(drop.edge, offset, work, *scale);
}

void Dock::click() {
  // A click ends the press it began with: the page sends no drag end then.
  const bool docked = state_.locked([](ShellFields& f) {
    f.pressed = false;
    f.drag_grip.reset();
    f.drag_moved = false;
    return f.docked;
  });
  // A click while not docked only ends the press.
  if (docked) restore_from_dock();
}

void Dock::tick() {
  auto now = platform_.now();
  enum class Step {
    none,
    undock,
    restore
  } step = state_.locked([&](ShellFields& f) {
    // Both choices are made in one locked step, and at most one action results, with undocking
    // tried first.
    const bool unsuppressed = !f.suppress_until || now >= *f.suppress_until;
    if (passed(f.moved_at, now, kSettleDelay) && unsuppressed) {
      // Cleared whatever the outcome, so each rest after a move is judged once.
      f.moved_at.reset();
      // Undocks only a docked window that is open and came to rest at least kUndockDistance from
      // the nearest edge.
      if (f.settings.snap_enabled && f.edge_candidate && f.candidate_distance >= kUndockDistance && f.docked &&
          !f.collapsed && f.may_dock)
        return Step::undock;
    }
    if (f.collapsed && !f.pressed && passed(f.hover_since, now, kHoverDelay)) {
      // Cleared so that one rest on the ball asks for one restore.
      f.hover_since.reset();
      return Step::restore;
    }
    return Step::none;
  });
  if (step == Step::undock) undock(std::nullopt);
  if (step == Step::restore) restore_from_dock();
  // A dragged ball keeps up with the pointer between the page's reports;
  // not once the button is up: the page's report of the release can come
  // after the pointer has left for elsewhere, and the ball must stay where
  // it was let go.
  const auto grip =
      state_.locked([](ShellFields& f) { return f.pressed && f.drag_moved ? f.drag_grip : std::nullopt; });
  // If the button's state cannot be read it is taken as held, so the ball keeps following until
  // drag_end clears the press.
  if (grip && platform_.primary_button_down().value_or(true)) {
    if (platform::Window* dock = dock_window()) follow_pointer(*dock, *grip);
  }
  auto_hide();
}

void Dock::auto_hide() {
  const auto now = platform_.now();
  const bool armed = state_.locked([&](ShellFields& f) {
    // Holds back while the ball is pressed, after a restore, and shortly after a move, when the
    // pointer may be outside for a moment without having left.
    return f.docked && !f.collapsed && !f.pressed && (!f.suppress_until || now >= *f.suppress_until) &&
           (!f.moved_at || now - *f.moved_at >= kQuietAfterMove) && f.auto_hide_armed;
  });
  if (!armed) return;
  platform::Window* main = main_window();
  if (!main) return;
  auto outer = main->outer_position();
  auto size = main->outer_size();
  auto cursor = platform_.cursor_position();
  if (!outer || !size || !cursor) return;
  const Rect window = outer_rect(*outer, *size);
  // Read again because the window and pointer queries took time, so the leaving time is no earlier
  // than the pointer reading.
  const auto later = platform_.now();
  const std::optional<DockEdge> collapse = state_.locked([&](ShellFields& f) -> std::optional<DockEdge> {
    if (contains(window, *cursor)) {
      // Coming back inside starts the wait over; separate short absences do not add up.
      f.left_since.reset();
      return std::nullopt;
    }
    // The first pass outside gives a difference of zero, so with a non-zero kLeaveDelay it only
    // starts the wait.
    if (!f.left_since) f.left_since = later;
    if (later - *f.left_since >= kLeaveDelay) return f.settings.dock.edge;
    return std::nullopt;
  });
  if (collapse) collapse_to_edge(*collapse);
}

}  // namespace tessel::shell
