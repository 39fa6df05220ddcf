// The tray icon in the notification area with its context menu: a left
// click (button released) or a double click activates, the right button
// opens the menu. The icon comes back when the taskbar is re-created
// (Explorer restarted).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "host/platform/platform.h"

namespace tessel::platform::win32 {

class NotifyTray : public Tray {
 public:
  // On the loop thread. Nothing, with the reason in `status`, when the
  // image does not decode or the shell refuses the icon.
  static std::unique_ptr<NotifyTray> create(TraySpec spec, Status* status);
  ~NotifyTray() override;

  bool set_image(const std::string& png_image) override;
  bool set_checked(const std::string& item_id, bool checked) override;
  void remove() override;

  // The window that receives the icon's notifications, the message they
  // arrive as, and the menu; tests drive the icon through them.
  HWND message_window() const { return window_; }
  static constexpr UINT kCallbackMessage = WM_APP + 10;
  HMENU menu() const { return menu_; }
  // The menu command id of an item; 0 for an unknown id.
  UINT command_of(const std::string& item_id) const;

 private:
  explicit NotifyTray(TraySpec spec);
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  bool add_icon();
  void open_menu();
  NOTIFYICONDATAW icon_data(UINT flags) const;

  TraySpec spec_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HICON icon_ = nullptr;
  UINT taskbar_created_ = 0;
  bool added_ = false;
};

}  // namespace tessel::platform::win32
