// A tray icon made a moment after it is asked for. Making a GtkStatusIcon
// holds the event loop for 70-180 ms (measured at start-up), which the main
// page's first frames need: the web process's frames reach the window only
// through the loop. Until it is made, the tray keeps what it is told (image,
// check marks) and applies it then.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/platform/gtk/event_loop.h"
#include "host/platform/platform.h"

namespace tessel::platform::gtk {

class DeferredTray final : public Tray {
 public:
  // On the loop thread. Checks the image now, so that a tray that cannot be
  // made still fails start-up; nothing (with `status` set) then.
  static std::unique_ptr<DeferredTray> create(EventLoop& loop, TraySpec spec, Status* status);
  ~DeferredTray() override;

  // Work for the loop that makes the tray `delay_ms` later; it does nothing
  // once this tray is gone.
  std::function<void()> maker(unsigned delay_ms) const;

  bool set_image(const std::string& png_image) override;
  bool set_checked(const std::string& item_id, bool checked) override;
  void remove() override;

 private:
  struct Inner;
  explicit DeferredTray(std::shared_ptr<Inner> inner);
  std::shared_ptr<Inner> inner_;
};

}  // namespace tessel::platform::gtk
