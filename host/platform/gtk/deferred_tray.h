// A tray icon made a moment after it is asked for. Making a GtkStatusIcon
// holds the event loop for 60-180 ms (measured at start-up), and the main
// page's first frames need that loop: the web process's requests and frames
// reach the window only through it. Until the icon is made, the tray keeps
// what it is told (image, check marks) and applies it then.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "host/platform/gtk/event_loop.h"
#include "host/platform/platform.h"

namespace tessel::platform::gtk {

class DeferredTray final : public Tray {
 public:
  // On the loop thread. Checks the image now, so that a tray that cannot be
  // shown still fails start-up; nothing (with `status` set) then.
  static std::unique_ptr<DeferredTray> create(EventLoop& loop, TraySpec spec, Status* status);
  ~DeferredTray() override;

  // On the loop thread: the icon is made `delay` from now at the latest.
  void make_within(std::chrono::milliseconds delay);
  // Work for the loop that calls make_within(delay); it does nothing once
  // this tray is gone.
  std::function<void()> maker(std::chrono::milliseconds delay) const;

  bool set_image(const std::string& png_image) override;
  bool set_checked(const std::string& item_id, bool checked) override;
  void remove() override;

 private:
  struct Pending;
  explicit DeferredTray(std::shared_ptr<Pending> pending);
  std::shared_ptr<Pending> pending_;
};

}  // namespace tessel::platform::gtk
