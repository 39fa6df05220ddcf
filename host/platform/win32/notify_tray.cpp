/*
 * Keeps an icon in the notification area, with a hidden window that receives its events. The shell
 * sends mouse events to that window as kCallbackMessage; they either activate or open the menu,
 * whose choice returns as WM_COMMAND. Menu commands are positions in spec_.items plus an offset,
 * so the order of the items must not change after create. added_ records whether the shell holds
 * the icon, and decides whether remove and set_image need to talk to it.
 */
#include "host/platform/win32/notify_tray.h"

#include <shellapi.h>

#include "host/platform/win32/png_icon.h"
#include "host/platform/win32/wide_text.h"

namespace tessel::platform::win32 {
namespace {

constexpr const wchar_t* kClassName = L"TesselTrayWindow";
constexpr UINT kIconId = 1;
// Item i has command 100 + i, so the third item is 102. Starting above zero leaves 0 free to mean
// an unknown item.
constexpr UINT kFirstCommand = 100;

}  // namespace

NotifyTray::NotifyTray(TraySpec spec) : spec_(std::move(spec)) {}

std::unique_ptr<NotifyTray> NotifyTray::create(TraySpec spec, Status* status) {
  auto fail = [status](std::string text) -> std::unique_ptr<NotifyTray> {
    if (status) *status = Status::failure(std::move(text));
    return nullptr;
  };
  // From here on, any failure destroys the partly built tray, and the destructor releases just the
  // handles that were obtained.
  std::unique_ptr<NotifyTray> tray(new NotifyTray(std::move(spec)));
  tray->icon_ = icon_from_png(tray->spec_.png_image);
  if (!tray->icon_) return fail("the tray image could not be decoded");

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
  // A hidden top-level window, not a message-only one: only top-level
  // windows hear the taskbar's "TaskbarCreated" broadcast.
  tray->window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
  if (!tray->window_) return fail("the tray's window could not be created");
  // The pointer stays valid when the unique_ptr is moved to the caller, as the object itself does
  // not move.
  SetWindowLongPtrW(tray->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tray.get()));
  tray->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");

  tray->menu_ = CreatePopupMenu();
  if (!tray->menu_) return fail("the tray menu could not be created");
  UINT command = kFirstCommand;
  for (const TrayItem& item : tray->spec_.items) {
    UINT flags = MF_STRING | MF_ENABLED;
    if (item.checkable) flags |= item.checked ? MF_CHECKED : MF_UNCHECKED;
    if (!AppendMenuW(tray->menu_, flags, command++, to_wide(item.text).c_str()))
      return fail("the tray menu could not be created");
  }
  // The icon is added last, so that no click can arrive before the menu exists.
  if (!tray->add_icon()) return fail("the notification area refused the tray icon");
  if (status) *status = Status::ok();
  return tray;
}

// The shell must let go of the icon before the window it reports to is destroyed. DestroyWindow
// requires the thread that created the window.
NotifyTray::~NotifyTray() {
  remove();
  if (menu_) DestroyMenu(menu_);
  if (window_) DestroyWindow(window_);
  if (icon_) DestroyIcon(icon_);
}

// The window and kIconId together identify the icon to the shell. `flags` says which of the other
// fields count, so all of them can be filled in every time. A long tooltip is cut to fit, with its
// terminator.
NOTIFYICONDATAW NotifyTray::icon_data(UINT flags) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = flags;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon_;
  lstrcpynW(data.szTip, to_wide(spec_.tooltip).c_str(), ARRAYSIZE(data.szTip));
  return data;
}

bool NotifyTray::add_icon() {
  NOTIFYICONDATAW data = icon_data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  return added_;
}

// With duplicate ids the first item wins.
UINT NotifyTray::command_of(const std::string& item_id) const {
  for (size_t i = 0; i < spec_.items.size(); ++i)
    if (spec_.items[i].id == item_id) return kFirstCommand + static_cast<UINT>(i);
  return 0;
}

bool NotifyTray::set_image(const std::string& png_image) {
  HICON icon = icon_from_png(png_image);
  if (!icon) return false;  // the old image stays
  HICON old = icon_;
  icon_ = icon;
  // The old icon is destroyed only once the shell has accepted the new one; on refusal the old one
  // is put back. While no icon is shown, the new image is just stored.
  NOTIFYICONDATAW data = icon_data(NIF_ICON);
  if (added_ && !Shell_NotifyIconW(NIM_MODIFY, &data)) {
    icon_ = old;
    DestroyIcon(icon);
    return false;
  }
  if (old) DestroyIcon(old);
  return true;
}

bool NotifyTray::set_checked(const std::string& item_id, bool checked) {
  const UINT command = command_of(item_id);
  if (command == 0 || !menu_) return false;
  // CheckMenuItem returns the previous state, or -1 when the menu has no such command. The menu
  // alone holds the new state; spec_ is not updated.
  return CheckMenuItem(menu_, command, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED)) != static_cast<DWORD>(-1);
}

// Repeated calls do nothing. Deleting needs just the icon's identity, hence no flags.
void NotifyTray::remove() {
  if (!added_) return;
  NOTIFYICONDATAW data = icon_data(0);
  Shell_NotifyIconW(NIM_DELETE, &data);
  added_ = false;
}

void NotifyTray::open_menu() {
  POINT point{};
  GetCursorPos(&point);
  // Without the foreground the menu would not close on a click elsewhere;
  // the WM_NULL afterwards lets a second right click open it again.
  SetForegroundWindow(window_);
  // Blocks until the menu closes, while messages continue to be handled. The choice arrives
  // separately as WM_COMMAND. The menu opens upwards from the pointer.
  TrackPopupMenuEx(menu_, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, point.x, point.y, window_, nullptr);
  PostMessageW(window_, WM_NULL, 0, 0);
}

LRESULT CALLBACK NotifyTray::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<NotifyTray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) return self->handle(message, wparam, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT NotifyTray::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kCallbackMessage) {
    switch (LOWORD(lparam)) {
      case WM_LBUTTONUP:
      case WM_LBUTTONDBLCLK:
        if (spec_.on_activate) spec_.on_activate();
        break;
      case WM_RBUTTONUP: open_menu(); break;
      default: break;
    }
    return 0;
  }
  // A zero high word marks a menu choice. The lower bound is tested first because the unsigned
  // subtraction would wrap around for smaller commands.
  if (message == WM_COMMAND && HIWORD(wparam) == 0) {
    const UINT command = LOWORD(wparam);
    if (command >= kFirstCommand && command - kFirstCommand < spec_.items.size() && spec_.on_menu)
      spec_.on_menu(spec_.items[command - kFirstCommand].id);
    return 0;
  }
  // The new taskbar knows nothing of the old icon, so it is added afresh. The zero test matters if
  // registering the message failed: the WM_NULL that open_menu posts is message 0 and would match.
  if (taskbar_created_ != 0 && message == taskbar_created_) {
    added_ = false;
    add_icon();
    return 0;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace tessel::platform::win32
