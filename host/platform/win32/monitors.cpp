/*
 * Answers questions about monitors, scaling and the pointer, and sets the process's DPI awareness.
 * The monitor lookups all pass through describe_monitor, which turns a handle into bounds, work
 * area and scale, or nothing when the handle is null or the query fails. Newer DPI functions are
 * looked up at run time, with older calls as fallbacks.
 */
#include "host/platform/win32/monitors.h"

#include <shellscalingapi.h>

namespace tessel::platform::win32 {
namespace {

Rect to_rect(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

template <typename Function>
Function system_function(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  // The loaded module is never freed, so the returned function pointer stays valid for the life of
  // the process.
  if (!handle) handle = LoadLibraryW(module);
  if (!handle) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

double monitor_scale(HMONITOR monitor) {
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
  static const auto get_dpi = system_function<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  // 96 DPI is scale 1.0, so 144 gives 1.5. If this call is absent or fails, the screen's DPI is
  // used, and 1.0 if that fails as well.
  if (get_dpi && SUCCEEDED(get_dpi(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x > 0) return dpi_x / 96.0;
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  // A monitor that cannot be described is left out, and returning TRUE keeps the enumeration
  // going.
  if (auto described = describe_monitor(monitor)) reinterpret_cast<std::vector<Monitor>*>(data)->push_back(*described);
  return TRUE;
}

}  // namespace

// Tries the most capable mode first and falls through when a function is absent or refuses.
// Windows expects this before the process creates its first window.
void become_dpi_aware() {
  using SetContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  if (auto set_context = system_function<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
    if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) return;
  }
  using SetAwarenessFn = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
  if (auto set_awareness = system_function<SetAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
    if (SUCCEEDED(set_awareness(PROCESS_PER_MONITOR_DPI_AWARE))) return;
  }
  SetProcessDPIAware();
}

std::optional<Monitor> describe_monitor(HMONITOR monitor) {
  if (!monitor) return std::nullopt;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return std::nullopt;
  return Monitor{to_rect(info.rcMonitor), to_rect(info.rcWork), monitor_scale(monitor)};
}

std::optional<Monitor> monitor_nearest_point(Point point) {
  return describe_monitor(MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONEAREST));
}

std::optional<Monitor> monitor_nearest_window(HWND window) {
  if (!window) return std::nullopt;
  return describe_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

std::optional<Monitor> monitor_of_window(HWND window) {
  if (!window) return std::nullopt;
  // Unlike monitor_nearest_window, a window that lies on no monitor yields a null handle and so
  // nothing.
  return describe_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONULL));
}

std::vector<Monitor> all_monitors() {
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

std::optional<double> window_scale(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi = system_function<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (!window || !IsWindow(window)) return std::nullopt;
  // The window's own DPI is preferred; without it, the scale of the nearest monitor stands in.
  if (get_dpi) {
    if (const UINT dpi = get_dpi(window); dpi > 0) return dpi / 96.0;
  }
  return monitor_scale(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

std::optional<Point> cursor_position() {
  POINT point{};
  if (!GetCursorPos(&point)) return std::nullopt;
  return Point{point.x, point.y};
}

bool primary_button_down() {
  // GetAsyncKeyState reads the physical buttons; the primary one is the
  // right one when the user swapped them.
  const int button = GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_RBUTTON : VK_LBUTTON;
  // The high bit means the button is down now; the other bits are ignored.
  return (GetAsyncKeyState(button) & 0x8000) != 0;
}

}  // namespace tessel::platform::win32
