// Start-up work that can wait until the main page is on screen: the tray
// icon and the dock's page. Done at once, they compete with the web
// engine's processes for the machine while those start (on two cores the
// main page's first frame came ≈ 35 ms later); done soon after the first
// load, they held up a signed-in start's live screen instead. Once the
// first page has loaded and had a second to settle, nobody waits for them.
#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace tessel::platform::gtk {

// Loop thread only.
class StartupGate {
 public:
  // Opens `settle` after the first page load finishes, or `give_up` after
  // its creation when no page finishes loading by then; either way at the
  // next moment the loop has nothing more urgent to do.
  StartupGate(std::chrono::milliseconds settle, std::chrono::milliseconds give_up);
  ~StartupGate();
  StartupGate(const StartupGate&) = delete;
  StartupGate& operator=(const StartupGate&) = delete;

  using Ticket = uint64_t;
  // Runs `work` once the gate is open (at once when it is); the ticket
  // cancels it until then.
  Ticket defer(std::function<void()> work);
  void cancel(Ticket ticket);

  // A page finished loading (or failed to): the first one starts the settle time.
  void page_loaded();
  // Runs what waits now.
  void open();
  bool is_open() const { return open_; }

 private:
  static gboolean on_timer(gpointer self);
  static gboolean on_idle(gpointer self);
  void remove_timer();

  std::chrono::milliseconds settle_;
  bool open_ = false;
  bool settling_ = false;
  guint timer_ = 0;  // the timer, then the idle source
  Ticket next_ = 1;
  std::map<Ticket, std::function<void()>> waiting_;  // in the order deferred
};

}  // namespace tessel::platform::gtk
