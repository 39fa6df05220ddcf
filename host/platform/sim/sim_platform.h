// An in-memory desktop for tests: monitors with work areas and scale
// factors, windows with frames, a cursor, a tray, a manual clock and an
// event loop that runs posted work when the test asks. Deterministic and
// single-threaded unless a test starts threads of its own.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "host/platform/platform.h"

namespace tessel::platform::sim {

struct SimWindowState {
  WindowSpec spec;
  Point position;       // outer top-left, physical
  PhysicalSize client;  // physical
  int32_t frame_left = 0, frame_top = 0, frame_right = 0, frame_bottom = 0;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  double zoom = 1.0;
  std::vector<std::string> scripts;  // evaluated scripts, in order
  bool fail_scale = false;           // scale_factor() reports failure
  bool fail_operations = false;      // every setter reports failure
};

class SimPlatform;

// A window of the simulated desktop; its state is open to the test.
class SimWindow : public Window {
 public:
  SimWindow(SimPlatform& platform, SimWindowState state);

  SimWindowState& state() { return state_; }
  WindowHandlers& handlers() { return handlers_; }

  const std::string& label() const override { return state_.spec.label; }
  bool show() override;
  bool hide() override;
  bool set_focus() override;
  bool unminimize() override;
  std::optional<bool> is_minimized() override { return state_.minimized; }
  std::optional<bool> is_visible() override { return state_.visible; }
  std::optional<double> scale_factor() override;
  std::optional<Point> outer_position() override { return state_.position; }
  bool set_outer_position(Point position) override;
  std::optional<PhysicalSize> outer_size() override;
  std::optional<PhysicalSize> client_size() override { return state_.client; }
  bool set_client_size_logical(double width, double height) override;
  bool set_client_size_physical(PhysicalSize size) override;
  std::optional<Monitor> current_monitor() override;
  std::optional<Monitor> nearest_monitor() override;
  bool set_zoom(double zoom) override;
  bool evaluate_script(const std::string& script) override;
  void set_handlers(WindowHandlers handlers) override { handlers_ = std::move(handlers); }

 private:
  Point centre();

  SimPlatform& platform_;
  SimWindowState state_;
  WindowHandlers handlers_;
};

class SimPlatform : public Platform {
 public:
  SimPlatform();
  ~SimPlatform() override;

  // --- test controls ---
  void add_monitor(const Monitor& monitor);
  void clear_monitors();
  void set_cursor(std::optional<Point> cursor) { cursor_ = cursor; }
  void set_primary_button_down(std::optional<bool> down) { primary_button_down_ = down; }
  void advance(std::chrono::nanoseconds by) { now_ += by; }
  void set_settings_folder(std::optional<std::filesystem::path> folder) { settings_folder_ = std::move(folder); }
  void set_theme_dark(bool dark) { dark_ = dark; }
  void set_fullscreen(bool fullscreen) { fullscreen_ = fullscreen; }
  void set_autostart_state(AutostartState state) { autostart_ = state; }
  void set_autostart_fails(bool fails) { autostart_fails_ = fails; }
  void set_fail_window_creation(std::string label) { fail_window_label_ = std::move(label); }
  void set_fail_tray(bool fail) { fail_tray_ = fail; }
  // Another instance already runs: claims hand over (or time out).
  void set_other_instance(std::optional<InstanceRole> role) { other_instance_ = role; }
  // Delivers a second start's hand-over to the running (this) instance.
  void simulate_second_start(std::vector<std::string> args, std::string cwd);
  // Runs posted work until the queue is empty; returns how many ran.
  size_t run_pending();
  SimWindowState* state_of(std::string_view label);
  SimWindow* sim_window(std::string_view label);
  // Sends a command as a page of `label` would; returns {ok, payload}.
  std::pair<bool, std::string> invoke(std::string_view label, const std::string& command, const std::string& args_json);
  SchemeResponse fetch(std::string_view path);

  struct TrayRecord {
    TraySpec spec;
    bool removed = false;
    std::string image;
  };
  TrayRecord* tray() { return tray_.get(); }
  std::optional<int> exit_code() const { return exit_code_; }
  std::vector<std::string> opened_urls;
  // What the next save dialogs answer (none: cancelled), and what they were asked.
  std::optional<std::filesystem::path> save_dialog_answer;
  std::vector<std::string> save_dialog_requests;    // "parent: suggested name"
  std::vector<std::string> autostart_registration;  // app id, argument

  // --- Platform ---
  InstanceRole claim_single_instance(const std::string& app_id, const std::vector<std::string>& args,
                                     const std::string& cwd, HandOverHandler on_hand_over) override;
  std::optional<std::filesystem::path> settings_folder(const std::string& app_id) override;
  std::optional<std::filesystem::path> data_folder(const std::string& app_id) override {
    return settings_folder(app_id);
  }
  std::chrono::nanoseconds now() override { return now_; }
  void post(std::function<void()> work) override;
  void run_on_loop(std::function<void()> work) override;
  Status run() override;
  void quit(int exit_code) override;
  bool is_loop_thread() const override { return true; }

  void set_scheme_handler(SchemeHandler handler) override { scheme_ = std::move(handler); }
  void set_command_handler(CommandHandler handler) override { commands_ = std::move(handler); }
  std::vector<std::string> injected_script_sources() const override { return {"'sha256-sim'"}; }
  Window* create_window(const WindowSpec& spec, Status* status) override;
  Window* window(std::string_view label) override;
  bool open_external(const std::string& url) override;
  void choose_save_path(const std::string& parent_label, const std::string& suggested_name,
                        std::function<void(std::optional<std::filesystem::path>)> done) override;

  std::optional<Monitor> monitor_from_point(Point point) override;
  std::optional<Point> cursor_position() override { return cursor_; }
  std::optional<bool> primary_button_down() override { return primary_button_down_; }
  std::unique_ptr<Tray> create_tray(TraySpec spec, Status* status) override;

  void register_autostart(const std::string& app_id, const std::string& launch_argument) override;
  AutostartState autostart_state() override { return autostart_; }
  bool enable_autostart() override;
  bool disable_autostart() override;
  bool system_theme_dark() override { return dark_; }
  bool fullscreen_app_running() override { return fullscreen_; }

 private:
  friend class SimWindow;
  std::vector<Monitor> monitors_;
  std::map<std::string, std::unique_ptr<SimWindow>, std::less<>> windows_;
  std::optional<Point> cursor_;
  std::optional<bool> primary_button_down_;
  std::chrono::nanoseconds now_{1'000'000'000};
  std::optional<std::filesystem::path> settings_folder_;
  bool dark_ = false;
  bool fullscreen_ = false;
  AutostartState autostart_ = AutostartState::disabled;
  bool autostart_fails_ = false;
  std::string fail_window_label_;
  bool fail_tray_ = false;
  std::optional<InstanceRole> other_instance_;
  HandOverHandler hand_over_;
  std::deque<std::function<void()>> queue_;
  std::recursive_mutex loop_mutex_;
  SchemeHandler scheme_;
  CommandHandler commands_;
  std::shared_ptr<TrayRecord> tray_;
  std::optional<int> exit_code_;
};

}  // namespace tessel::platform::sim
