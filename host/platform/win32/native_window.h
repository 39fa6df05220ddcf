// A top-level Win32 window as the shell sees it: physical outer position
// and size, client size, DPI scale, monitors, visibility and the move,
// resize and close events. Its content (the web view) is attached by the
// platform; until then zoom and scripts wait for it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "host/platform/platform.h"
#include "host/platform/win32/event_loop.h"

namespace tessel::platform::win32 {

// What fills the client area: the web view, or nothing in tests.
class WindowContent {
 public:
  virtual ~WindowContent() = default;
  virtual void resize(const RECT& client) = 0;
  virtual bool set_zoom(double zoom) = 0;
  virtual bool evaluate_script(const std::string& script) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void focus() = 0;
};

class NativeWindow : public Window {
 public:
  // On the loop thread. Nothing, with the reason in `status`, when the
  // system refuses the window.
  static std::unique_ptr<NativeWindow> create(EventLoop& loop, const WindowSpec& spec, Status* status);
  ~NativeWindow() override;

  HWND handle() const { return window_; }
  const WindowSpec& spec() const { return spec_; }
  void attach(std::unique_ptr<WindowContent> content);
  double zoom() const { return zoom_; }

  const std::string& label() const override { return spec_.label; }
  bool show() override;
  bool hide() override;
  bool set_focus() override;
  bool unminimize() override;
  std::optional<bool> is_minimized() override;
  std::optional<bool> is_visible() override;
  std::optional<double> scale_factor() override;
  std::optional<Point> outer_position() override;
  bool set_outer_position(Point position) override;
  std::optional<PhysicalSize> outer_size() override;
  std::optional<PhysicalSize> client_size() override;
  bool set_client_size_logical(double width, double height) override;
  bool set_client_size_physical(PhysicalSize size) override;
  std::optional<Monitor> current_monitor() override;
  std::optional<Monitor> nearest_monitor() override;
  bool set_zoom(double zoom) override;
  bool evaluate_script(const std::string& script) override;
  void set_handlers(WindowHandlers handlers) override;

 private:
  NativeWindow(EventLoop& loop, WindowSpec spec);
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  // Runs `operation` on the loop thread and waits for its answer.
  template <typename Result>
  Result on_loop(Result failed, const std::function<Result()>& operation);
  // The outer size of a client area of `width` × `height` physical pixels.
  SIZE outer_for_client(LONG width, LONG height);
  WindowHandlers handlers_copy();

  EventLoop& loop_;
  WindowSpec spec_;
  HWND window_ = nullptr;
  std::unique_ptr<WindowContent> content_;
  double zoom_ = 1.0;
  std::mutex handlers_mutex_;
  WindowHandlers handlers_;  // guarded by handlers_mutex_
};

}  // namespace tessel::platform::win32
