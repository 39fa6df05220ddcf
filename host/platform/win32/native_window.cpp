/*
 * Creates a top-level window, answers the shell's questions about it and reports its events. Most
 * public operations go through on_loop, which runs them on the loop thread and returns a failure
 * value when the window is gone. Window messages travel the other way: window_proc finds the
 * object in the window's user data, and handle_message resizes or focuses the content and calls
 * the shell's handlers. Content may be attached after the window exists, so attach hands it the
 * current size, zoom and visibility. Sizes are converted from logical to physical pixels and then
 * grown by the frame before they reach the system.
 */
#include "host/platform/win32/native_window.h"

#include <dwmapi.h>

#include <cmath>
#include <limits>

#include "host/platform/win32/monitors.h"
#include "host/platform/win32/wide_text.h"

namespace tessel::platform::win32 {
namespace {

constexpr const wchar_t* kClassName = L"TesselWindow";

// Rounds halves away from zero: 335 at scale 1.5 is 502.5 and gives 503. NaN becomes 0 and values
// beyond the range of LONG are clamped, because casting them directly would be undefined.
LONG to_physical(double logical, double scale) {
  const double value = std::round(logical * scale);
  if (std::isnan(value)) return 0;
  if (value >= std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  if (value <= std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(value);
}

// Without decorations `resizable` has no effect. With them, a fixed-size window loses the sizing
// border and the maximize box but keeps its caption, system menu and minimize box.
DWORD style_of(const WindowSpec& spec) {
  if (!spec.decorations) return WS_POPUP | WS_CLIPCHILDREN;
  DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  if (!spec.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  return style;
}

DWORD ex_style_of(const WindowSpec& spec) {
  DWORD style = 0;
  if (spec.skip_taskbar) style |= WS_EX_TOOLWINDOW;
  if (spec.always_on_top) style |= WS_EX_TOPMOST;
  if (!spec.focus_on_show) style |= WS_EX_NOACTIVATE;
  return style;
}

// The per-DPI function is looked up once, on the first call, and the result is kept. Where the
// system lacks it, the fallback ignores `dpi` and sizes the frame for the system DPI. FALSE means
// that the window has no menu bar.
BOOL adjust_for_dpi(RECT* rect, DWORD style, DWORD ex_style, UINT dpi) {
  using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = reinterpret_cast<AdjustFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (adjust) return adjust(rect, style, FALSE, ex_style, dpi);
  return AdjustWindowRectEx(rect, style, FALSE, ex_style);
}

// The primary monitor has its top-left corner at the origin, so this is its scale. It serves
// before a window exists whose own scale could be asked.
double system_scale() {
  if (auto monitor = monitor_nearest_point({0, 0})) return monitor->scale;
  return 1.0;
}

}  // namespace

// zoom_ reads from spec_, not from the parameter, which has been moved from by then. This needs
// spec_ to stay declared before zoom_. The loop is held by reference and must outlive the window.
NativeWindow::NativeWindow(EventLoop& loop, WindowSpec spec) : loop_(loop), spec_(std::move(spec)), zoom_(spec_.zoom) {}

std::unique_ptr<NativeWindow> NativeWindow::create(EventLoop& loop, const WindowSpec& spec, Status* status) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  window_class.lpszClassName = kClassName;
  // For a second window this call fails because the class name is taken, and the earlier
  // registration serves; the result is therefore not checked.
  RegisterClassExW(&window_class);

  // The object comes first because its address is passed to CreateWindowExW. Until that call
  // returns, window_ is null and window_proc gives the creation messages to the default handling.
  std::unique_ptr<NativeWindow> window(new NativeWindow(loop, spec));
  const DWORD style = style_of(spec);
  const DWORD ex_style = ex_style_of(spec);
  const double scale = system_scale();
  int width = CW_USEDEFAULT;
  int height = CW_USEDEFAULT;
  // Both sides must be positive, otherwise the system picks the size. For example, 800 × 600 at
  // scale 1.5 becomes a client area of 1200 × 900, to which the frame for 144 DPI is added.
  if (spec.width > 0 && spec.height > 0) {
    RECT rect{0, 0, to_physical(spec.width, scale), to_physical(spec.height, scale)};
    adjust_for_dpi(&rect, style, ex_style, static_cast<UINT>(std::lround(scale * 96)));
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
  }
  // Pop-up windows have no system default position.
  const int x = spec.decorations ? CW_USEDEFAULT : 0;
  const int y = spec.decorations ? CW_USEDEFAULT : 0;
  // CW_USEDEFAULT works only for overlapped windows and would give a pop-up a size of zero.
  if (!spec.decorations && width == CW_USEDEFAULT) width = height = 100;
  window->window_ = CreateWindowExW(ex_style, kClassName, to_wide(spec.title).c_str(), style, x, y, width, height,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), window.get());
  // Returning here destroys the half-built object; its destructor skips the null handle.
  if (!window->window_) {
    if (status) *status = Status::failure("the window \"" + spec.label + "\" could not be created");
    return nullptr;
  }
  if (spec.transparent) {
    // The frame's glass over the whole client area: where the page paints
    // nothing, the desktop shows through.
    const MARGINS margins{-1, -1, -1, -1};
    DwmExtendFrameIntoClientArea(window->window_, &margins);
  }
  // The shadow belongs to the frame that the desktop window manager draws, so that rendering is
  // switched off as a whole. A pop-up has no such frame.
  if (!spec.shadow && spec.decorations) {
    const DWMNCRENDERINGPOLICY policy = DWMNCRP_DISABLED;
    DwmSetWindowAttribute(window->window_, DWMWA_NCRENDERING_POLICY, &policy, sizeof policy);
  }
  if (status) *status = Status::ok();
  return window;
}

// The content goes first, while its parent window still exists. Clearing the user data then keeps
// the messages sent by DestroyWindow away from an object that is being destroyed. DestroyWindow
// works only on the thread that created the window, so the object must die on the loop thread.
NativeWindow::~NativeWindow() {
  content_.reset();
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

// Brings the content up to date with whatever happened before it arrived. Passing null just drops
// the old content. content_ is touched directly, not through on_loop, so this must be called on
// the loop thread.
void NativeWindow::attach(std::unique_ptr<WindowContent> content) {
  content_ = std::move(content);
  if (!content_) return;
  RECT client{};
  GetClientRect(window_, &client);
  content_->resize(client);
  content_->set_zoom(zoom_);
  content_->set_visible(IsWindowVisible(window_) != FALSE);
}

// The window is checked on the loop thread, just before the operation, because it may have gone
// while the request waited. The lambda refers to locals of this call, so it relies on run_and_wait
// not running it after returning.
template <typename Result>
Result NativeWindow::on_loop(Result failed, const std::function<Result()>& operation) {
  Result result = failed;
  if (!loop_.run_and_wait([&] { result = window_ && IsWindow(window_) ? operation() : failed; })) return failed;
  return result;
}

// Handlers are called from a copy, with the mutex released, so that a handler may itself call
// set_handlers without a deadlock.
WindowHandlers NativeWindow::handlers_copy() {
  std::lock_guard lock(handlers_mutex_);
  return handlers_;
}

// An event already being delivered holds its own copy and may still call the old handlers after
// this returns.
void NativeWindow::set_handlers(WindowHandlers handlers) {
  std::lock_guard lock(handlers_mutex_);
  handlers_ = std::move(handlers);
}

bool NativeWindow::show() {
  return on_loop<bool>(false, [this] {
    // ShowWindow returns whether the window was visible before, not whether it succeeded, so its
    // result is ignored.
    ShowWindow(window_, spec_.focus_on_show ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (content_) content_->set_visible(true);
    return true;
  });
}

bool NativeWindow::hide() {
  return on_loop<bool>(false, [this] {
    ShowWindow(window_, SW_HIDE);
    if (content_) content_->set_visible(false);
    return true;
  });
}

bool NativeWindow::set_focus() {
  return on_loop<bool>(false, [this] {
    // A window of a background process may only flash in the taskbar; the
    // user's click on the tray icon gives this process the right to come
    // to the front.
    SetForegroundWindow(window_);
    // When the window already has the keyboard focus, SetFocus sends no WM_SETFOCUS, so the
    // content is focused explicitly. True does not promise that the system granted the foreground.
    SetFocus(window_);
    if (content_) content_->focus();
    return true;
  });
}

bool NativeWindow::unminimize() {
  return on_loop<bool>(false, [this] {
    // The check matters because SW_RESTORE would also shrink a maximized window.
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    return true;
  });
}

std::optional<bool> NativeWindow::is_minimized() {
  return on_loop<std::optional<bool>>(std::nullopt, [this] { return std::optional<bool>(IsIconic(window_) != FALSE); });
}

std::optional<bool> NativeWindow::is_visible() {
  return on_loop<std::optional<bool>>(std::nullopt,
                                      [this] { return std::optional<bool>(IsWindowVisible(window_) != FALSE); });
}

std::optional<double> NativeWindow::scale_factor() {
  return on_loop<std::optional<double>>(std::nullopt, [this] { return window_scale(window_); });
}

std::optional<Point> NativeWindow::outer_position() {
  return on_loop<std::optional<Point>>(std::nullopt, [this]() -> std::optional<Point> {
    RECT rect{};
    if (!GetWindowRect(window_, &rect)) return std::nullopt;
    return Point{rect.left, rect.top};
  });
}

bool NativeWindow::set_outer_position(Point position) {
  return on_loop<bool>(false, [this, position] {
    return SetWindowPos(window_, nullptr, position.x, position.y, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER) != FALSE;
  });
}

std::optional<PhysicalSize> NativeWindow::outer_size() {
  return on_loop<std::optional<PhysicalSize>>(std::nullopt, [this]() -> std::optional<PhysicalSize> {
    RECT rect{};
    if (!GetWindowRect(window_, &rect)) return std::nullopt;
    // The clamp keeps a negative difference from turning into a huge unsigned number.
    return PhysicalSize{static_cast<uint32_t>(std::max<LONG>(0, rect.right - rect.left)),
                        static_cast<uint32_t>(std::max<LONG>(0, rect.bottom - rect.top))};
  });
}

std::optional<PhysicalSize> NativeWindow::client_size() {
  return on_loop<std::optional<PhysicalSize>>(std::nullopt, [this]() -> std::optional<PhysicalSize> {
    RECT rect{};
    if (!GetClientRect(window_, &rect)) return std::nullopt;
    // A client rectangle starts at (0, 0), so right and bottom are its width and height.
    return PhysicalSize{static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom)};
  });
}

// Uses the styles the window has now, not those in the spec. The frame grows the rectangle to the
// left and top too, so the size is a difference: left -8 and right 808 make 816.
SIZE NativeWindow::outer_for_client(LONG width, LONG height) {
  RECT rect{0, 0, width, height};
  const auto scale = window_scale(window_).value_or(1.0);
  adjust_for_dpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)),
                 static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)),
                 static_cast<UINT>(std::lround(scale * 96)));
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// The scale is that of the monitor the window is on now: 400 × 300 at 1.5 asks for a client area
// of 600 × 450 physical pixels.
bool NativeWindow::set_client_size_logical(double width, double height) {
  return on_loop<bool>(false, [this, width, height] {
    const double scale = window_scale(window_).value_or(1.0);
    const SIZE outer = outer_for_client(to_physical(width, scale), to_physical(height, scale));
    return SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER) != FALSE;
  });
}

bool NativeWindow::set_client_size_physical(PhysicalSize size) {
  // Larger values would turn negative when cast to LONG; they are refused without troubling the
  // loop.
  if (size.width > static_cast<uint32_t>(std::numeric_limits<LONG>::max()) ||
      size.height > static_cast<uint32_t>(std::numeric_limits<LONG>::max()))
    return false;
  return on_loop<bool>(false, [this, size] {
    const SIZE outer = outer_for_client(static_cast<LONG>(size.width), static_cast<LONG>(size.height));
    return SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER) != FALSE;
  });
}

std::optional<Monitor> NativeWindow::current_monitor() {
  return on_loop<std::optional<Monitor>>(std::nullopt, [this] { return monitor_of_window(window_); });
}

std::optional<Monitor> NativeWindow::nearest_monitor() {
  return on_loop<std::optional<Monitor>>(std::nullopt, [this] { return monitor_nearest_window(window_); });
}

bool NativeWindow::set_zoom(double zoom) {
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(zoom > 0) || !std::isfinite(zoom)) return false;
  return on_loop<bool>(false, [this, zoom] {
    // Stored even without content, since attach applies it later; that case counts as success. The
    // stored value also stays when the content refuses it.
    zoom_ = zoom;
    return content_ ? content_->set_zoom(zoom) : true;
  });
}

bool NativeWindow::evaluate_script(const std::string& script) {
  // Without content the result is false and the script is not kept for later.
  return on_loop<bool>(false, [this, &script] { return content_ ? content_->evaluate_script(script) : false; });
}

// WM_NCCREATE carries the pointer given to CreateWindowExW. Messages before it find no user data,
// and those during creation find window_ still null; both get the default handling.
LRESULT CALLBACK NativeWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && self->window_ == window) return self->handle_message(message, wparam, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT NativeWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // The default handling would destroy the window, so it is skipped even when no handler is set.
    case WM_CLOSE:
      // The close is always prevented; the handler decides what happens.
      if (auto handlers = handlers_copy(); handlers.on_close_requested) handlers.on_close_requested();
      return 0;
    // The message itself carries the client area's position; the window rectangle is read so that
    // the handler gets the same point as outer_position.
    case WM_MOVE: {
      RECT rect{};
      if (GetWindowRect(window_, &rect)) {
        if (auto handlers = handlers_copy(); handlers.on_moved) handlers.on_moved(Point{rect.left, rect.top});
      }
      return 0;
    }
    case WM_SIZE: {
      RECT client{};
      GetClientRect(window_, &client);
      if (content_) content_->resize(client);
      if (auto handlers = handlers_copy(); handlers.on_resized)
        handlers.on_resized(PhysicalSize{static_cast<uint32_t>(client.right), static_cast<uint32_t>(client.bottom)});
      return 0;
    }
    // The spec's minimum is a logical client size, while the system wants a physical outer one. It
    // is worked out anew for each message, so it follows the DPI. Each axis counts alone: with
    // only min_width set, the height limit stays the system's.
    case WM_GETMINMAXINFO: {
      if (spec_.min_width > 0 || spec_.min_height > 0) {
        const double scale = window_scale(window_).value_or(1.0);
        const SIZE outer = outer_for_client(to_physical(spec_.min_width, scale), to_physical(spec_.min_height, scale));
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        if (spec_.min_width > 0) info->ptMinTrackSize.x = outer.cx;
        if (spec_.min_height > 0) info->ptMinTrackSize.y = outer.cy;
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // The system's suggestion keeps the window's logical size on the
      // monitor it moved to; the shell's resize rule then takes over.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // This call brings on WM_MOVE and WM_SIZE as needed, through which the content and the
      // handlers learn of the change.
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      // The click still reaches the window, but does not activate it.
      if (!spec_.focus_on_show) return MA_NOACTIVATE;
      break;
    case WM_SETFOCUS:
      if (content_) content_->focus();
      return 0;
    // The class has no background brush, so erasing is done here. A transparent window is left
    // unpainted to keep the glass visible; returning 1 reports the erasing as done in both cases.
    case WM_ERASEBKGND:
      if (spec_.transparent) return 1;
      {
        RECT client{};
        GetClientRect(window_, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      }
      return 1;
    default: break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace tessel::platform::win32
