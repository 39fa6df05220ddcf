// A GtkWindow holding one WebKitWebView, behind the platform's Window.
// Public methods run on the event loop (and wait there from other threads);
// the GTK objects are only touched on the loop thread.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/platform/gtk/event_loop.h"
#include "host/platform/gtk/reload_budget.h"
#include "host/platform/gtk/startup_gate.h"
#include "host/platform/platform.h"

namespace tessel::platform::gtk {

class CommandBridge;

struct WebWindowServices {
  EventLoop& loop;
  WebKitWebContext* context;
  CommandBridge& bridge;
  std::function<void(const std::string&)> open_external;
  // Told of every finished load; holds a related window's first load (see create).
  StartupGate& startup;
};

class WebWindow final : public Window {
 public:
  // On the loop thread. `related` shares its web process when not null;
  // such a window's page then waits for the start-up gate (or its first
  // show), so that it does not hold up the other window's first page in
  // that one process.
  static std::unique_ptr<WebWindow> create(const WebWindowServices& services, const WindowSpec& spec,
                                           WebKitWebView* related, Status* status);
  ~WebWindow() override;

  const std::string& label() const override { return label_; }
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

  // Loop thread only.
  WebKitWebView* view() const { return view_; }
  unsigned long x11_window_id() const;

 private:
  struct FrameInsets {
    int left = 0, top = 0, right = 0, bottom = 0;  // logical
  };

  WebWindow(EventLoop& loop, StartupGate& startup, std::string label, bool resizable);

  template <typename Result>
  Result on_loop(Result failed, const std::function<Result()>& work);

  // Loop-thread helpers.
  int scale() const;
  Rect outer_rect_physical();
  void remember_frame();
  void apply_client_size(int width, int height);
  void move_to_position();
  void on_configure(const GdkEventConfigure& event);

  static gboolean on_configure_event(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_draw_transparent(GtkWidget*, cairo_t* cr, gpointer);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_crossing_event(GtkWidget*, GdkEventCrossing*, gpointer self);
  static gboolean on_fresh_paint_step(gpointer self);
  void schedule_fresh_paint(guint delay_ms);
  void run_script(const std::string& script);
  void load_start_page();

  EventLoop& loop_;
  StartupGate& startup_;
  const std::string label_;
  const bool resizable_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WindowHandlers handlers_;
  bool iconified_ = false;
  // GTK may report stale positions for hidden windows: the last known outer
  // position (physical) is kept here, from our moves and configure events.
  std::optional<Point> position_;
  FrameInsets insets_;
  std::optional<Point> reported_position_;
  std::optional<PhysicalSize> reported_size_;
  // WebKit paints a transparent view over what it painted before instead of
  // replacing it (a ball moved to another edge kept its old shape too); a
  // new size makes it paint afresh, so after a change the view is shrunk by
  // a pixel for a moment.
  bool transparent_ = false;
  guint fresh_paint_timer_ = 0;
  bool fresh_paint_shrunk_ = false;
  // Scripts sent while the page loads wait for it: the page's functions
  // (e.g. the dock page's applyDock) do not exist before its scripts ran.
  bool page_loaded_ = false;
  std::vector<std::string> waiting_scripts_;
  // The first page while it waits for the start-up gate.
  std::string start_page_uri_;
  StartupGate::Ticket start_page_ticket_ = 0;
  // At most three reloads a minute after the web process died.
  ReloadBudget crash_reloads_{3, std::chrono::minutes(1)};
};

}  // namespace tessel::platform::gtk
