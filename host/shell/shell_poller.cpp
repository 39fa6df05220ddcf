/*
 * Wakes once per period on a background thread, advances the dock and, on some ticks, follows
 * full-screen apps and the system theme. The two checks ask the platform first, compare and update
 * the shared fields under the state lock, and touch windows or the tray only after it is released.
 * Stopping goes through a separate flag with its own mutex.
 */
#include "host/shell/shell_poller.h"

#include "host/identity.h"
#include "host/shell/tray_icons.h"

namespace tessel::shell {

ShellPoller::ShellPoller(platform::Platform& platform, ShellState& state, std::chrono::milliseconds period)
    : platform_(platform), state_(state), dock_(platform, state), period_(period) {}

ShellPoller::~ShellPoller() { stop(); }

bool ShellPoller::start() {
  try {
    thread_ = std::thread([this] { run(); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void ShellPoller::request_stop() {
  {
    // Setting the flag under the mutex keeps the notification from falling between the waiter's
    // test and its sleep.
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

void ShellPoller::stop() {
  request_stop();
  // A thread cannot join itself, so a stop from within a tick only sets the flag. A repeated stop
  // finds nothing to join.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void ShellPoller::run() {
  uint64_t number = 0;
  while (true) {
    {
      MutexLock lock(mutex_);
      // A stop ends the wait at once instead of after the period. The lock is released before the
      // tick, so request_stop never has to wait for one.
      if (wake_.wait_for(lock, period_, [this]() TESSEL_REQUIRES(mutex_) { return stopping_; })) return;
    }
    tick(++number);
  }
}

void ShellPoller::tick(uint64_t number) {
  dock_.tick();
  // With the default 80 ms period this is about every 480 ms, and the theme check every 960 ms.
  if (number % kFullscreenEveryTicks == 0) fullscreen_check();
  if (number % kThemeEveryTicks == 0) theme_check();
}

void ShellPoller::fullscreen_check() {
  const bool fullscreen = platform_.fullscreen_app_running();
  enum class Action {
    none,
    hide,
    show
  } action = state_.locked([&](ShellFields& f) {
    if (fullscreen) {
      if (f.collapsed && !f.ball_hidden_fullscreen) {
        f.ball_hidden_fullscreen = true;
        return Action::hide;
      }
    } else if (f.ball_hidden_fullscreen) {
      f.ball_hidden_fullscreen = false;
      // If the window was restored during full screen, the ball is no longer wanted: the flag is
      // cleared and nothing is shown.
      return f.collapsed ? Action::show : Action::none;
    }
    return Action::none;
  });
  if (action == Action::none) return;
  if (auto* dock = platform_.window(host::kDockWindowLabel)) {
    if (action == Action::hide) dock->hide();
    else dock->show();
  }
}

void ShellPoller::theme_check() {
  const bool dark = platform_.system_theme_dark();
  const bool changed = state_.locked([&](ShellFields& f) {
    if (f.dark == dark) return false;
    f.dark = dark;
    return true;
  });
  if (!changed) return;
  if (auto* tray = state_.tray()) tray->set_image(tray_image(dark));
  if (auto* dock = platform_.window(host::kDockWindowLabel)) dock->evaluate_script(theme_script(dark));
}

std::string theme_script(bool dark) {
  // See dock_script: the page may not have started yet.
  const std::string theme = dark ? "dark" : "light";
  // Merging keeps fields already stored, such as the edge; the stored theme serves a page that
  // starts later, the call one already running.
  return "window.__dockState = Object.assign(window.__dockState || {}, {theme: '" + theme +
         "'}); if (window.applyTheme) window.applyTheme('" + theme + "')";
}

}  // namespace tessel::shell
