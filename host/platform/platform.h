// The one seam between the host's shell logic and the desktop it runs on.
//
// Everything above this header (start-up, geometry, settings, dock, tray
// actions, updater wiring) sees only these types. Implementations: gtk/
// (Linux, GTK 3 + WebKitGTK on X11) and sim/ (an in-memory desktop for
// tests). No exception crosses this boundary: operations report failure by
// their return value (an empty optional, false, or a Status).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel::platform {

// Physical pixels in virtual-screen coordinates unless a name says logical.
struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// Edges as on Windows: right and bottom are exclusive.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Monitor {
  Rect bounds;
  Rect work_area;  // bounds without task bars and docked panels
  double scale = 1.0;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// A failure with the text a user or a log should see; ok() carries none.
class Status {
 public:
  static Status ok() { return Status(); }
  static Status failure(std::string text) { return Status(std::move(text)); }
  bool is_ok() const { return !failed_; }
  const std::string& text() const { return text_; }

 private:
  Status() = default;
  explicit Status(std::string text) : failed_(true), text_(std::move(text)) {}
  bool failed_ = false;
  std::string text_;
};

struct WindowSpec {
  std::string label;
  std::string title;
  std::string page;  // path inside the app origin, e.g. "index.html"
  double width = 0;  // logical client size; 0 = platform default
  double height = 0;
  double min_width = 0;  // logical; 0 = none
  double min_height = 0;
  double zoom = 1.0;  // web view zoom applied before the page loads
  bool visible = false;
  bool decorations = true;
  bool resizable = true;
  bool transparent = false;  // window and web view; only the page paints
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool focus_on_show = true;
  std::string related_label;  // share this window's web process when set
};

struct WindowHandlers {
  std::function<void(Point outer_position)> on_moved;
  std::function<void(PhysicalSize client_size)> on_resized;
  // The platform always prevents the close itself; the handler decides.
  std::function<void()> on_close_requested;
};

// A top-level window with one web view. Methods may be called from any
// thread: implementations run them on the event loop and wait for the result.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual bool show() = 0;
  virtual bool hide() = 0;
  virtual bool set_focus() = 0;
  virtual bool unminimize() = 0;
  virtual std::optional<bool> is_minimized() = 0;
  virtual std::optional<bool> is_visible() = 0;

  virtual std::optional<double> scale_factor() = 0;
  virtual std::optional<Point> outer_position() = 0;
  virtual bool set_outer_position(Point position) = 0;
  virtual std::optional<PhysicalSize> outer_size() = 0;
  virtual std::optional<PhysicalSize> client_size() = 0;
  virtual bool set_client_size_logical(double width, double height) = 0;
  virtual bool set_client_size_physical(PhysicalSize size) = 0;

  // The monitor the window is on, and the one nearest to it (never none
  // while any monitor exists).
  virtual std::optional<Monitor> current_monitor() = 0;
  virtual std::optional<Monitor> nearest_monitor() = 0;

  virtual bool set_zoom(double zoom) = 0;
  virtual bool evaluate_script(const std::string& script) = 0;

  virtual void set_handlers(WindowHandlers handlers) = 0;
};

// One response of the app origin's scheme handler.
struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// `path` is the request path as sent (still percent-encoded, no query).
using SchemeHandler = std::function<SchemeResponse(std::string_view path)>;

struct CommandRequest {
  std::string window_label;
  std::string command;
  std::string args_json;  // the JSON text the page passed
};

// Answer exactly once: ok with a JSON text, or a rejection whose payload is
// `command_rejection(kind, message)` (host/platform/command_rejection.h).
using CommandReply = std::function<void(bool ok, const std::string& payload)>;

// Called on the event loop, and only for pages of the app origin.
using CommandHandler = std::function<void(const CommandRequest&, CommandReply)>;

struct TrayItem {
  std::string id;
  std::string text;
  bool checkable = false;
  bool checked = false;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::string png_image;  // PNG bytes
  std::vector<TrayItem> items;
  std::function<void()> on_activate;  // left click or double click
  std::function<void(const std::string& item_id)> on_menu;
};

class Tray {
 public:
  virtual ~Tray() = default;
  virtual bool set_image(const std::string& png_image) = 0;
  virtual bool set_checked(const std::string& item_id, bool checked) = 0;
  virtual void remove() = 0;
};

enum class AutostartState { enabled, disabled, failed };

enum class InstanceRole {
  primary,           // this process is the running instance
  handed_over,       // another instance took our arguments; exit now
  hand_over_failed,  // another instance runs but did not answer in time
};

using HandOverHandler = std::function<void(std::vector<std::string> args, std::string cwd)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // Process and event loop.
  virtual InstanceRole claim_single_instance(const std::string& app_id, const std::vector<std::string>& args,
                                             const std::string& cwd, HandOverHandler on_hand_over) = 0;
  virtual std::optional<std::filesystem::path> settings_folder(const std::string& app_id) = 0;
  // Where the app keeps larger per-user data (web storage, downloaded
  // bundles); none when the platform has no such folder.
  virtual std::optional<std::filesystem::path> data_folder(const std::string& app_id) = 0;
  virtual std::chrono::nanoseconds now() = 0;  // monotonic
  virtual void post(std::function<void()> work) = 0;
  // Runs `work` on the event loop and waits for it; inline on the loop thread.
  virtual void run_on_loop(std::function<void()> work) = 0;
  virtual Status run() = 0;  // until quit()
  virtual void quit(int exit_code) = 0;
  virtual bool is_loop_thread() const = 0;

  // Windows and web content.
  virtual void set_scheme_handler(SchemeHandler handler) = 0;
  virtual void set_command_handler(CommandHandler handler) = 0;
  // Sources ("'sha256-…'") of the scripts the platform injects, for the CSP.
  virtual std::vector<std::string> injected_script_sources() const = 0;
  virtual Window* create_window(const WindowSpec& spec, Status* status) = 0;
  virtual Window* window(std::string_view label) = 0;
  virtual bool open_external(const std::string& url) = 0;
  // A native save dialog over the window `parent_label`, suggesting
  // `suggested_name`. Returns at once; `done` runs later on the event loop
  // with the chosen path, or none when the user cancelled. Loop thread only.
  virtual void choose_save_path(const std::string& parent_label, const std::string& suggested_name,
                                std::function<void(std::optional<std::filesystem::path>)> done) = 0;

  // Desktop.
  virtual std::optional<Monitor> monitor_from_point(Point point) = 0;  // nearest
  virtual std::optional<Point> cursor_position() = 0;
  // Whether the primary pointer button is held now; none where unknown.
  virtual std::optional<bool> primary_button_down() { return std::nullopt; }
  virtual std::unique_ptr<Tray> create_tray(TraySpec spec, Status* status) = 0;

  // Start at log-on, registered with the one launch argument.
  virtual void register_autostart(const std::string& app_id, const std::string& launch_argument) = 0;
  virtual AutostartState autostart_state() = 0;
  virtual bool enable_autostart() = 0;
  virtual bool disable_autostart() = 0;

  virtual bool system_theme_dark() = 0;       // unreadable counts as light
  virtual bool fullscreen_app_running() = 0;  // failure counts as no
};

}  // namespace tessel::platform
