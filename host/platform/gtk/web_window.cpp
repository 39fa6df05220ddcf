#include "host/platform/gtk/web_window.h"

#include <cmath>
#include <cstdio>

#include "host/platform/gtk/app_origin.h"
#include "host/platform/gtk/command_bridge.h"
#include "host/platform/gtk/desktop_monitors.h"
#include "host/platform/gtk/fullscreen_query.h"
#include "host/platform/gtk/monitor_geometry.h"
#include "host/platform/gtk/navigation_policy.h"
#include "host/platform/gtk/script_dialogs.h"

namespace tessel::platform::gtk {

namespace {

constexpr double kMaxLogicalSize = 32767;

// Floor division keeps negative coordinates (left or upper monitors) exact.
int logical_coordinate(int32_t physical, int scale) {
  return static_cast<int>(std::floor(static_cast<double>(physical) / scale));
}

std::optional<int> logical_length(double value) {
  if (!std::isfinite(value) || value < 1 || value > kMaxLogicalSize) return std::nullopt;
  return static_cast<int>(std::lround(value));
}

WebKitSettings* make_settings() {
  WebKitSettings* settings = webkit_settings_new();
  // WebKit's copy of console lines, with its security and script errors,
  // goes to standard error; the bridge sends the page's lines to stdout.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // A single-column phone page needs no GPU compositing; without it the web
  // process keeps no GL surfaces and textures (measured here: about 70 MiB
  // less proportional memory, paint time unchanged).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

}  // namespace

WebWindow::WebWindow(EventLoop& loop, StartupGate& startup, std::string label, bool resizable)
    : loop_(loop), startup_(startup), label_(std::move(label)), resizable_(resizable) {}

std::unique_ptr<WebWindow> WebWindow::create(const WebWindowServices& services, const WindowSpec& spec,
                                             WebKitWebView* related, Status* status) {
  auto fail = [&](const std::string& text) -> std::unique_ptr<WebWindow> {
    if (status != nullptr) *status = Status::failure(text);
    return nullptr;
  };
  if (spec.label.empty()) return fail("window label is empty");
  std::optional<int> width = spec.width > 0 ? logical_length(spec.width) : std::optional<int>();
  std::optional<int> height = spec.height > 0 ? logical_length(spec.height) : std::optional<int>();
  if ((spec.width > 0 && !width) || (spec.height > 0 && !height))
    return fail("window size out of range: " + spec.label);
  double zoom = spec.zoom;
  if (!std::isfinite(zoom) || zoom <= 0) return fail("window zoom out of range: " + spec.label);

  std::unique_ptr<WebWindow> self(new WebWindow(services.loop, services.startup, spec.label, spec.resizable));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  self->window_ = window;
  GtkWindow* gtk_window = GTK_WINDOW(window);
  gtk_window_set_title(gtk_window, spec.title.c_str());
  gtk_window_set_decorated(gtk_window, spec.decorations);
  // A fixed size is kept with size hints (below), not gtk_window_set_resizable:
  // GTK sizes a non-resizable window by its content's natural size, which
  // for a web view follows the page's layout.
  gtk_window_set_keep_above(gtk_window, spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(gtk_window, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk_window, spec.skip_taskbar);
  if (!spec.focus_on_show) {
    gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_focus_on_map(gtk_window, FALSE);
    gtk_window_set_accept_focus(gtk_window, FALSE);
  }
  if (spec.transparent) {
    // Without a compositing manager the transparent pixels show black.
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
    if (visual != nullptr) gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(on_draw_transparent), nullptr);
    self->transparent_ = true;
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = make_settings();
  gpointer view_object = related != nullptr
                             ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                            content, "settings", settings, nullptr)
                             : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", services.context,
                                            "user-content-manager", content, "settings", settings, nullptr);
  g_object_unref(settings);
  g_object_unref(content);
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_object);
  self->view_ = view;
  if (spec.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  if (!spec.focus_on_show) gtk_widget_set_can_focus(GTK_WIDGET(view), FALSE);
  services.bridge.attach(content, view, spec.label);
  guard_navigation(view, services.open_external);
  attach_script_dialogs(view, gtk_window);

  // The view requests 200 × 200 unless told otherwise; its request is the
  // window's minimum size.
  int min_width = spec.min_width > 0 ? logical_length(spec.min_width).value_or(1) : 1;
  int min_height = spec.min_height > 0 ? logical_length(spec.min_height).value_or(1) : 1;
  gtk_widget_set_size_request(GTK_WIDGET(view), min_width, min_height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  if (width && height) self->apply_client_size(*width, *height);

  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure_event), self.get());
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), self.get());
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state_event), self.get());
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), self.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), self.get());
  if (spec.transparent) {
    // The page's hover effect changes what it paints on entering and leaving.
    gtk_widget_add_events(window, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(window, "enter-notify-event", G_CALLBACK(on_crossing_event), self.get());
    g_signal_connect(window, "leave-notify-event", G_CALLBACK(on_crossing_event), self.get());
  }

  webkit_web_view_set_zoom_level(view, zoom);
  self->start_page_uri_ = app_page_uri(spec.page);
  if (related != nullptr && !services.startup.is_open()) {
    self->start_page_ticket_ = services.startup.defer([window = self.get()] { window->load_start_page(); });
  } else {
    self->load_start_page();
  }
  // Realized once the load is under way: with the view realized before it,
  // its first draw after the window was mapped waited ≈ 0.5 s for a web
  // process still starting, in about one start in five (without the DMA-BUF
  // renderer; gtk_platform.cpp).
  gtk_widget_realize(window);
  if (spec.visible) self->show();
  return self;
}

void WebWindow::load_start_page() {
  if (start_page_uri_.empty()) return;
  if (start_page_ticket_ != 0) startup_.cancel(start_page_ticket_);
  start_page_ticket_ = 0;
  webkit_web_view_load_uri(view_, start_page_uri_.c_str());
  start_page_uri_.clear();
}

WebWindow::~WebWindow() {
  loop_.run_and_wait([this] {
    if (start_page_ticket_ != 0) startup_.cancel(start_page_ticket_);
    start_page_ticket_ = 0;
    if (fresh_paint_timer_ != 0) g_source_remove(fresh_paint_timer_);
    fresh_paint_timer_ = 0;
    if (window_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
  });
}

template <typename Result>
Result WebWindow::on_loop(Result failed, const std::function<Result()>& work) {
  Result result = failed;
  if (!loop_.run_and_wait([&] { result = work(); })) return failed;
  return result;
}

int WebWindow::scale() const { return window_scale(window_); }

unsigned long WebWindow::x11_window_id() const { return gtk::x11_window_id(window_); }

void WebWindow::remember_frame() {
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window == nullptr || !gtk_widget_get_mapped(window_)) return;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
  int width = gdk_window_get_width(gdk_window);
  int height = gdk_window_get_height(gdk_window);
  insets_ = FrameInsets{origin_x - frame.x, origin_y - frame.y, frame.x + frame.width - (origin_x + width),
                        frame.y + frame.height - (origin_y + height)};
  int s = scale();
  position_ = Point{to_physical(frame.x, s), to_physical(frame.y, s)};
}

Rect WebWindow::outer_rect_physical() {
  Point position = outer_position().value_or(Point{});
  PhysicalSize size = outer_size().value_or(PhysicalSize{});
  return Rect{position.x, position.y, static_cast<int32_t>(position.x + static_cast<int64_t>(size.width)),
              static_cast<int32_t>(position.y + static_cast<int64_t>(size.height))};
}

void WebWindow::apply_client_size(int width, int height) {
  if (!resizable_) {
    GdkGeometry fixed{};
    fixed.min_width = fixed.max_width = width;
    fixed.min_height = fixed.max_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &fixed,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

bool WebWindow::show() {
  return on_loop<bool>(false, [this] {
    load_start_page();  // shown before the start-up gate opened
    // Asked for before the map and again after it: a window manager may map
    // a window it has seen before at its old place (openbox does), and
    // honours a move of a mapped window.
    move_to_position();
    gtk_widget_show(window_);
    move_to_position();
    return true;
  });
}

void WebWindow::move_to_position() {
  if (!position_) return;
  int s = scale();
  gtk_window_move(GTK_WINDOW(window_), logical_coordinate(position_->x, s), logical_coordinate(position_->y, s));
}

bool WebWindow::hide() {
  return on_loop<bool>(false, [this] {
    remember_frame();
    gtk_widget_hide(window_);
    return true;
  });
}

bool WebWindow::set_focus() {
  return on_loop<bool>(false, [this] {
    gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
    return true;
  });
}

bool WebWindow::unminimize() {
  return on_loop<bool>(false, [this] {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return true;
  });
}

std::optional<bool> WebWindow::is_minimized() {
  return on_loop<std::optional<bool>>(std::nullopt, [this] { return iconified_; });
}

std::optional<bool> WebWindow::is_visible() {
  return on_loop<std::optional<bool>>(std::nullopt, [this] { return bool(gtk_widget_get_visible(window_)); });
}

std::optional<double> WebWindow::scale_factor() {
  return on_loop<std::optional<double>>(std::nullopt, [this] { return double(scale()); });
}

std::optional<Point> WebWindow::outer_position() {
  return on_loop<std::optional<Point>>(std::nullopt, [this]() -> std::optional<Point> {
    if (!position_) {
      if (gtk_widget_get_mapped(window_)) {
        remember_frame();
      } else {
        int x = 0;
        int y = 0;
        gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
        int s = scale();
        return Point{to_physical(x, s), to_physical(y, s)};
      }
    }
    return position_;
  });
}

bool WebWindow::set_outer_position(Point position) {
  return on_loop<bool>(false, [this, position] {
    position_ = position;
    int s = scale();
    const int x = logical_coordinate(position.x, s);
    const int y = logical_coordinate(position.y, s);
    gtk_window_move(GTK_WINDOW(window_), x, y);
    // GTK drops a move to the place it last asked for, even when the window
    // manager has not got there yet (fast drags of the ball left it a step
    // behind the pointer): ask the window system directly as well.
    if (gtk_widget_get_mapped(window_)) gdk_window_move(gtk_widget_get_window(window_), x, y);
    return true;
  });
}

std::optional<PhysicalSize> WebWindow::outer_size() {
  return on_loop<std::optional<PhysicalSize>>(std::nullopt, [this] {
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    if (gtk_widget_get_mapped(window_)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gtk_widget_get_window(window_), &frame);
      width = frame.width;
      height = frame.height;
    } else {
      width += insets_.left + insets_.right;
      height += insets_.top + insets_.bottom;
    }
    int s = scale();
    return PhysicalSize{static_cast<uint32_t>(std::max(0, to_physical(width, s))),
                        static_cast<uint32_t>(std::max(0, to_physical(height, s)))};
  });
}

std::optional<PhysicalSize> WebWindow::client_size() {
  return on_loop<std::optional<PhysicalSize>>(std::nullopt, [this] {
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    int s = scale();
    return PhysicalSize{static_cast<uint32_t>(std::max(0, to_physical(width, s))),
                        static_cast<uint32_t>(std::max(0, to_physical(height, s)))};
  });
}

bool WebWindow::set_client_size_logical(double width, double height) {
  std::optional<int> w = logical_length(width);
  std::optional<int> h = logical_length(height);
  if (!w || !h) return false;
  return on_loop<bool>(false, [this, w, h] {
    apply_client_size(*w, *h);
    return true;
  });
}

bool WebWindow::set_client_size_physical(PhysicalSize size) {
  return on_loop<bool>(false, [this, size] {
    int s = scale();
    std::optional<int> w = logical_length(static_cast<double>(size.width) / s);
    std::optional<int> h = logical_length(static_cast<double>(size.height) / s);
    if (!w || !h) return false;
    apply_client_size(*w, *h);
    return true;
  });
}

std::optional<Monitor> WebWindow::current_monitor() {
  return on_loop<std::optional<Monitor>>(
      std::nullopt, [this] { return monitor_overlapping(list_monitors(), outer_rect_physical()); });
}

std::optional<Monitor> WebWindow::nearest_monitor() {
  return on_loop<std::optional<Monitor>>(
      std::nullopt, [this] { return monitor_nearest_window(list_monitors(), outer_rect_physical()); });
}

bool WebWindow::set_zoom(double zoom) {
  if (!std::isfinite(zoom) || zoom <= 0) return false;
  return on_loop<bool>(false, [this, zoom] {
    webkit_web_view_set_zoom_level(view_, zoom);
    return true;
  });
}

bool WebWindow::evaluate_script(const std::string& script) {
  return on_loop<bool>(false, [this, &script] {
    if (page_loaded_) {
      run_script(script);
    } else {
      // Bounded: a page that never finishes loading must not grow this.
      constexpr size_t kMaxWaiting = 64;
      if (waiting_scripts_.size() == kMaxWaiting) waiting_scripts_.erase(waiting_scripts_.begin());
      waiting_scripts_.push_back(script);
    }
    return true;
  });
}

void WebWindow::run_script(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  schedule_fresh_paint(150);
}

void WebWindow::schedule_fresh_paint(guint delay_ms) {
  if (!transparent_) return;
  if (fresh_paint_timer_ != 0) g_source_remove(fresh_paint_timer_);
  if (fresh_paint_shrunk_) {
    fresh_paint_shrunk_ = false;
    gtk_widget_queue_resize(GTK_WIDGET(view_));
  }
  fresh_paint_timer_ = g_timeout_add(delay_ms, on_fresh_paint_step, this);
}

gboolean WebWindow::on_fresh_paint_step(gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  GtkWidget* view = GTK_WIDGET(window->view_);
  if (window->fresh_paint_shrunk_) {
    window->fresh_paint_shrunk_ = false;
    window->fresh_paint_timer_ = 0;
    gtk_widget_queue_resize(view);  // back to the window's size
    return G_SOURCE_REMOVE;
  }
  GtkAllocation allocation;
  gtk_widget_get_allocation(view, &allocation);
  if (!gtk_widget_get_mapped(view) || allocation.height < 2) {
    window->fresh_paint_timer_ = 0;
    return G_SOURCE_REMOVE;
  }
  allocation.height -= 1;
  gtk_widget_size_allocate(view, &allocation);
  window->fresh_paint_shrunk_ = true;
  // Long enough for the web process to paint at the new size.
  window->fresh_paint_timer_ = g_timeout_add(100, on_fresh_paint_step, self);
  return G_SOURCE_REMOVE;
}

gboolean WebWindow::on_crossing_event(GtkWidget*, GdkEventCrossing*, gpointer self) {
  // After the page's 0.12 s hover transition.
  static_cast<WebWindow*>(self)->schedule_fresh_paint(250);
  return FALSE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    window->page_loaded_ = false;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    window->page_loaded_ = true;
    window->startup_.page_loaded();
    // In order, as sent; a script may send more (they run at once now).
    std::vector<std::string> waiting;
    waiting.swap(window->waiting_scripts_);
    for (const std::string& script : waiting) window->run_script(script);
  }
}

void WebWindow::set_handlers(WindowHandlers handlers) {
  loop_.run_and_wait([this, &handlers] { handlers_ = std::move(handlers); });
}

void WebWindow::on_configure(const GdkEventConfigure& event) {
  int s = scale();
  remember_frame();
  PhysicalSize size{static_cast<uint32_t>(std::max(0, to_physical(event.width, s))),
                    static_cast<uint32_t>(std::max(0, to_physical(event.height, s)))};
  // Copies: a handler may replace the handlers while it runs.
  if (position_ && position_ != reported_position_) {
    reported_position_ = position_;
    if (auto on_moved = handlers_.on_moved) on_moved(*position_);
  }
  if (size != reported_size_) {
    reported_size_ = size;
    if (auto on_resized = handlers_.on_resized) on_resized(size);
  }
}

gboolean WebWindow::on_configure_event(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  static_cast<WebWindow*>(self)->on_configure(*event);
  return FALSE;
}

gboolean WebWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  // The close is always prevented; the handler decides what closing means.
  if (auto on_close = static_cast<WebWindow*>(self)->handlers_.on_close_requested) on_close();
  return TRUE;
}

gboolean WebWindow::on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<WebWindow*>(self)->iconified_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

gboolean WebWindow::on_draw_transparent(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

void WebWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // A dead web process leaves a blank window: load the page again, unless
  // the page keeps killing it.
  auto* window = static_cast<WebWindow*>(self);
  const bool reload = window->crash_reloads_.take(ReloadBudget::Clock::now());
  std::printf("[platform] web process of window %s ended (%s); %s\n", window->label_.c_str(),
              reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory",
              reload ? "reloading" : "not reloading again: it ended too often within a minute");
  std::fflush(stdout);
  if (reload) webkit_web_view_reload(view);
}

}  // namespace tessel::platform::gtk
