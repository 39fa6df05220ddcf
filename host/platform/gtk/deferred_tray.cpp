/*
 * Keeps a tray's description until its icon is made, then forwards to the real tray. Everything
 * lives in a shared Pending, changed on the loop thread: make_within sets a timer, and the timer
 * calls make. Before that, set_image and set_checked edit the stored spec, so the icon starts out
 * with the latest state. Calls from other threads go through run_and_wait, and `removed` stops an
 * icon from being made after removal.
 */
#include "host/platform/gtk/deferred_tray.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "host/platform/gtk/status_icon_tray.h"

namespace tessel::platform::gtk {

// Loop thread only. Timers hold it weakly: a tray gone meanwhile is not made.
struct DeferredTray::Pending {
  using Clock = std::chrono::steady_clock;

  Pending(EventLoop& event_loop, TraySpec tray_spec) : loop(event_loop), spec(std::move(tray_spec)) {}

  // Zero means no timer is set; GLib complains when asked to remove source 0.
  void cancel_timer() {
    if (timer != 0) g_source_remove(timer);
    timer = 0;
  }

  void make() {
    cancel_timer();
    if (made || removed) return;
    // Set before the attempt, so a failed one is not repeated; `tray` then stays null and later
    // changes return false.
    made = true;
    Status status = Status::ok();
    tray = make_status_icon_tray(loop, spec, &status);
    // The image was checked when the tray was asked for; not expected.
    if (!tray) std::fprintf(stderr, "[platform] the tray icon could not be made: %s\n", status.text().c_str());
  }

  static void make_within(const std::shared_ptr<Pending>& self, std::chrono::milliseconds delay) {
    if (self->made || self->removed) return;
    const Clock::time_point due = Clock::now() + delay;
    // The earliest deadline wins: with a timer due in 50 ms, a request for 200 ms changes nothing,
    // while one for 10 ms replaces it.
    if (self->timer != 0 && self->due <= due) return;  // an earlier one stands
    self->cancel_timer();
    self->due = due;
    self->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          if (auto alive = static_cast<std::weak_ptr<Pending>*>(data)->lock()) {
            // Cleared first, or make would remove the very source that is running now; the return
            // value below removes it instead.
            alive->timer = 0;
            alive->make();
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<Pending>(self), [](gpointer data) { delete static_cast<std::weak_ptr<Pending>*>(data); });
  }

  EventLoop& loop;
  TraySpec spec;
  std::unique_ptr<Tray> tray;
  guint timer = 0;
  Clock::time_point due;
  bool made = false;
  bool removed = false;
};

std::unique_ptr<DeferredTray> DeferredTray::create(EventLoop& loop, TraySpec spec, Status* status) {
  std::string error;
  // Checked before `spec` is moved into the shared state, so a bad image leaves nothing to undo.
  if (!tray_image_decodes(spec.png_image, &error)) {
    if (status != nullptr) *status = Status::failure("tray image: " + error);
    return nullptr;
  }
  return std::unique_ptr<DeferredTray>(new DeferredTray(std::make_shared<Pending>(loop, std::move(spec))));
}

DeferredTray::DeferredTray(std::shared_ptr<Pending> pending) : pending_(std::move(pending)) {}

DeferredTray::~DeferredTray() {
  // The local copy keeps the state alive for the closure, and the real tray is destroyed on the
  // loop thread.
  auto pending = pending_;
  pending->loop.run_and_wait([pending] {
    pending->removed = true;
    pending->cancel_timer();
    pending->tray.reset();
  });
}

void DeferredTray::make_within(std::chrono::milliseconds delay) { Pending::make_within(pending_, delay); }

std::function<void()> DeferredTray::maker(std::chrono::milliseconds delay) const {
  return [weak = std::weak_ptr<Pending>(pending_), delay] {
    if (auto pending = weak.lock()) Pending::make_within(pending, delay);
  };
}

bool DeferredTray::set_image(const std::string& png_image) {
  // Stays false if run_and_wait refuses because the loop is stopping.
  bool done = false;
  auto pending = pending_;
  pending->loop.run_and_wait([&] {
    if (pending->tray) {
      done = pending->tray->set_image(png_image);
    } else if (!pending->made && !pending->removed) {
      std::string error;
      if (!tray_image_decodes(png_image, &error)) return;  // keeps the old image, as a made tray does
      pending->spec.png_image = png_image;
      done = true;
    }
  });
  return done;
}

bool DeferredTray::set_checked(const std::string& item_id, bool checked) {
  bool done = false;
  auto pending = pending_;
  pending->loop.run_and_wait([&] {
    if (pending->tray) {
      done = pending->tray->set_checked(item_id, checked);
      return;
    }
    if (pending->made || pending->removed) return;
    // Goes through all items, so duplicates of an id are all updated; an unknown or non-checkable
    // id returns false.
    for (TrayItem& item : pending->spec.items) {
      if (item.id != item_id || !item.checkable) continue;
      item.checked = checked;
      done = true;
    }
  });
  return done;
}

void DeferredTray::remove() {
  auto pending = pending_;
  pending->loop.run_and_wait([pending] {
    // Set even when no icon exists yet, so a later make_within or timer does nothing.
    pending->removed = true;
    pending->cancel_timer();
    if (pending->tray) pending->tray->remove();
  });
}

}  // namespace tessel::platform::gtk
