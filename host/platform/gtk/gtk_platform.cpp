/*
 * Joins the GTK helpers into one platform object that owns the event loop, the page scheme, the
 * command bridge and the windows, and forwards its calls to them. Queries and creations that need
 * GTK run on the loop thread through run_and_wait, which writes their results into locals of the
 * waiting caller. The window list is shared between threads under a mutex. The factory at the end
 * sets process-wide options first, then initialises GTK, then builds the object.
 */
#include "host/platform/gtk/gtk_platform.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "host/identity.h"
#include "host/platform/gtk/app_origin.h"
#include "host/platform/gtk/app_scheme.h"
#include "host/platform/gtk/autostart.h"
#include "host/platform/gtk/bridge_script.h"
#include "host/platform/gtk/command_bridge.h"
#include "host/platform/gtk/desktop_monitors.h"
#include "host/platform/gtk/event_loop.h"
#include "host/platform/gtk/external_links.h"
#include "host/platform/gtk/fullscreen_query.h"
#include "host/platform/gtk/monitor_geometry.h"
#include "host/platform/gtk/save_dialog.h"
#include "host/platform/gtk/single_instance.h"
#include "host/platform/gtk/startup_gate.h"
#include "host/platform/gtk/status_icon_tray.h"
#include "host/platform/gtk/system_theme.h"
#include "host/platform/gtk/web_context.h"
#include "host/platform/gtk/web_window.h"
#include "host/platform/gtk/xdg_dirs.h"

namespace tessel::platform {

namespace {

using namespace tessel::platform::gtk;

class GtkPlatform final : public Platform {
 public:
  GtkPlatform() : autostart_(host::kProductName) {}

  // Web views and their context belong to the loop thread, so they are released there. The windows
  // go first because their views use the context. The members follow in reverse order of
  // declaration, which leaves loop_ as the last to go.
  ~GtkPlatform() override {
    loop_.run_and_wait([this] {
      windows_.clear();
      if (context_ != nullptr) g_object_unref(context_);
      context_ = nullptr;
    });
  }

  InstanceRole claim_single_instance(const std::string& app_id, const std::vector<std::string>& args,
                                     const std::string& cwd, HandOverHandler on_hand_over) override {
    auto path = instance_socket_path(app_id);
    if (!path) return InstanceRole::primary;  // nowhere to meet another start
    // The preset stands if the loop does not run the closure.
    InstanceRole role = InstanceRole::primary;
    // A successful claim adds GLib watches, so it runs on the loop thread. The captures by
    // reference hold because this call waits for the closure.
    loop_.run_and_wait([&] { role = instance_.claim(*path, args, cwd, std::move(on_hand_over)); });
    return role;
  }

  std::optional<std::filesystem::path> settings_folder(const std::string& app_id) override {
    return app_folder(config_home(), app_id);
  }

  std::optional<std::filesystem::path> data_folder(const std::string& app_id) override {
    return app_folder(data_home(), app_id);
  }

  // Monotonic time since an arbitrary start: good for measuring intervals, meaningless as a date.
  std::chrono::nanoseconds now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }

  void post(std::function<void()> work) override { loop_.post(std::move(work)); }
  // The bool from run_and_wait is dropped, so a caller cannot tell whether the work ran.
  void run_on_loop(std::function<void()> work) override { loop_.run_and_wait(work); }

  Status run() override {
    int code = loop_.run();
    if (code == 0) return Status::ok();
    return Status::failure("the event loop ended with exit code " + std::to_string(code));
  }

  void quit(int exit_code) override { loop_.quit(exit_code); }
  bool is_loop_thread() const override { return loop_.is_loop_thread(); }

  void set_scheme_handler(SchemeHandler handler) override { scheme_.set_handler(std::move(handler)); }
  void set_command_handler(CommandHandler handler) override { bridge_.set_handler(std::move(handler)); }

  // The hash is taken from the script text itself, so an edit to the script changes both together.
  std::vector<std::string> injected_script_sources() const override { return {csp_hash_source(bridge_script())}; }

  // The result is a borrowed pointer, with ownership staying in windows_. Null comes with a status
  // for a label already in use or a loop that has ended; when WebWindow::create gives no window,
  // the status is left to that call.
  Window* create_window(const WindowSpec& spec, Status* status) override {
    Window* created = nullptr;
    bool ran = loop_.run_and_wait([&] {
      // Held while the window is being built, so nothing called from here may re-enter window() or
      // create_window(): the mutex is not recursive.
      std::lock_guard lock(windows_mutex_);
      if (find_window(spec.label) != nullptr) {
        if (status != nullptr) *status = Status::failure("window exists: " + spec.label);
        return;
      }
      // Made with the first window and then shared by the later ones.
      if (context_ == nullptr) context_ = make_app_web_context(host::kAppIdentifier, scheme_);
      // A related label that matches no window is no error: the new window is simply made without
      // a related view.
      WebWindow* related = spec.related_label.empty() ? nullptr : find_window(spec.related_label);
      WebWindowServices services{loop_, context_, bridge_, [](const std::string& url) { open_external_link(url); },
                                 startup_};
      auto window = WebWindow::create(services, spec, related != nullptr ? related->view() : nullptr, status);
      if (!window) return;
      // Taken before the move, which leaves `window` empty.
      created = window.get();
      windows_.push_back(std::move(window));
      if (status != nullptr) *status = Status::ok();
    });
    // When the closure never ran, nothing inside it could set the status.
    if (!ran && status != nullptr) *status = Status::failure("the event loop has ended");
    return created;
  }

  // The lock covers the lookup only. The pointer stays valid afterwards because windows_ gives up
  // its entries only in the destructor.
  Window* window(std::string_view label) override {
    std::lock_guard lock(windows_mutex_);
    return find_window(label);
  }

  bool open_external(const std::string& url) override { return open_external_link(url); }

  // There is no switch to the loop thread here, so the caller must already be on it. An unknown
  // parent label gives a dialog without a parent. The lock ends before the dialog is shown, so it
  // is not held while `done` may run.
  void choose_save_path(const std::string& parent_label, const std::string& suggested_name,
                        std::function<void(std::optional<std::filesystem::path>)> done) override {
    GtkWindow* parent = nullptr;
    {
      std::lock_guard lock(windows_mutex_);
      if (WebWindow* window = find_window(parent_label)) {
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(window->view()));
        // For a widget outside any window, GTK returns the topmost widget it finds, which need not
        // be a window.
        if (GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
      }
    }
    show_save_dialog(parent, suggested_name, std::move(done));
  }

  // Nothing when there is no usable monitor or when the loop did not run the query; the two cases
  // look the same to the caller.
  std::optional<Monitor> monitor_from_point(Point point) override {
    std::optional<Monitor> monitor;
    loop_.run_and_wait([&] { monitor = monitor_nearest_point(list_monitors(), point); });
    return monitor;
  }

  std::optional<Point> cursor_position() override {
    std::optional<Point> position;
    loop_.run_and_wait([&] { position = pointer_position(); });
    return position;
  }

  std::optional<bool> primary_button_down() override {
    std::optional<bool> down;
    // The qualifier is needed: the member of the same name would otherwise hide the free function.
    loop_.run_and_wait([&] { down = gtk::primary_button_down(); });
    return down;
  }

  std::unique_ptr<Tray> create_tray(TraySpec spec, Status* status) override {
    std::unique_ptr<Tray> tray;
    // Starts as a failure that survives only if the closure never runs. Inside, it becomes ok
    // first, and the tray maker can overwrite it with its own error.
    Status result = Status::failure("the event loop has ended");
    loop_.run_and_wait([&] {
      result = Status::ok();
      tray = make_status_icon_tray(loop_, startup_, std::move(spec), &result);
    });
    if (status != nullptr) *status = result;
    return tray;
  }

  void register_autostart(const std::string& app_id, const std::string& launch_argument) override {
    autostart_.register_entry(app_id, launch_argument);
  }
  AutostartState autostart_state() override { return autostart_.state(); }
  bool enable_autostart() override { return autostart_.enable(); }
  bool disable_autostart() override { return autostart_.disable(); }

  bool system_theme_dark() override {
    bool dark = false;
    loop_.run_and_wait([&] { dark = desktop_prefers_dark(); });
    return dark;
  }

  bool fullscreen_app_running() override {
    bool fullscreen = false;
    // Our own X11 window ids are collected first, so that a fullscreen window of this app can be
    // told from a foreign one. The lock is released before the desktop is queried.
    loop_.run_and_wait([&] {
      std::vector<unsigned long> own;
      {
        std::lock_guard lock(windows_mutex_);
        for (const auto& window : windows_) own.push_back(window->x11_window_id());
      }
      fullscreen = foreign_fullscreen_window_active(own);
    });
    return fullscreen;
  }

 private:
  // The caller must hold windows_mutex_. Labels are unique because create_window refuses a second
  // use, so the first match is the only one.
  WebWindow* find_window(std::string_view label) {
    for (const auto& window : windows_)
      if (window->label() == label) return window.get();
    return nullptr;
  }

  // Declared first because bridge_ takes it at construction, and so that it outlives the members
  // below.
  EventLoop loop_;
  // Open a second after the main page's first load (its first screens are
  // then shown), at the latest 5 s after the start.
  StartupGate startup_{std::chrono::seconds(1), std::chrono::seconds(5)};
  AppScheme scheme_;
  CommandBridge bridge_{loop_};
  WebKitWebContext* context_ = nullptr;  // loop thread
  std::mutex windows_mutex_;
  std::vector<std::unique_ptr<WebWindow>> windows_;  // guarded by windows_mutex_
  SingleInstance instance_;                          // loop thread
  Autostart autostart_;
};

}  // namespace

// The order matters: GDK reads the allowed backends when it opens the display, so the choice must
// come before gtk_init_check.
std::unique_ptr<Platform> make_gtk_platform(int& argc, char**& argv) {
  // Tests read page console lines from our standard output, often a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Windows are placed by the host, which Wayland does not allow.
  gdk_set_allowed_backends("x11");
  // The views paint without the GPU (web_window.cpp), so WebKit's DMA-BUF
  // renderer has nothing to share; set up, it loads the GL driver and makes
  // its contexts in this process before the first page can load (measured
  // here: the first frame ≈ 40 ms later). Read by WebKit when the first view
  // is made, and by the web processes, which inherit it; a value the user
  // set is kept.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // Unlike gtk_init, this reports a display that cannot be opened instead of ending the process.
  // It also removes the options GTK recognises from argc and argv.
  if (!gtk_init_check(&argc, &argv)) return nullptr;
  return std::make_unique<GtkPlatform>();
}

}  // namespace tessel::platform
