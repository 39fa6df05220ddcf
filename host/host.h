// The desktop host: the start-up sequence, the main window's geometry
// rules, close-to-hide, the single-instance hand-over, the tray's actions
// and the exit path, on top of the platform seam.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/platform/platform.h"
#include "host/shell/dock.h"
#include "host/shell/shell_poller.h"
#include "host/shell/shell_state.h"

namespace tessel::host {

inline constexpr const char* kMainWindowMissing = "main window missing";
inline constexpr const char* kFailedToSpawnThread = "failed to spawn thread";
inline constexpr const char* kRunErrorPrefix = "error while running Tessel: ";

// True when any argument (program path excluded) is exactly "--autostart".
bool is_autostart_launch(const std::vector<std::string>& args);

class Host {
 public:
  // `poll_period` is the shell poller's tick; tests shorten it, or pass zero
  // to tick the poller by hand (no thread).
  Host(platform::Platform& platform, platform::SchemeHandler serve_bundle,
       std::chrono::milliseconds poll_period = shell::kPollPeriod);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Before any window exists: become the running instance, or hand the
  // arguments to it. Registers the hand-over handler.
  platform::InstanceRole claim_instance(const std::vector<std::string>& args, const std::string& cwd);

  // The main window as the build's window configuration makes it: hidden.
  platform::Status create_main_window();

  // The start-up sequence. A failure carries the text the host stops with.
  platform::Status start(const std::vector<std::string>& args);

  void show_main_window();
  void save_window_geometry();
  void quit_sequence();
  void exit_host();

  CommandRegistry& commands() { return commands_; }
  shell::ShellState* shell_state() { return state_.get(); }
  shell::ShellPoller* poller() { return poller_.get(); }

 private:
  void register_commands();
  void on_main_resized(platform::PhysicalSize size);
  void on_main_close();
  void on_menu(const std::string& id);
  void restore_geometry(platform::Window& main, const shell::ShellConfig& settings);

  platform::Platform& platform_;
  platform::SchemeHandler serve_bundle_;
  std::chrono::milliseconds poll_period_;
  // A window never shown reports the origin as its position; saving that
  // would move the next normal start into the corner.
  bool main_ever_shown_ = false;
  CommandRegistry commands_;
  std::unique_ptr<platform::Tray> tray_;
  std::unique_ptr<shell::ShellState> state_;
  std::unique_ptr<shell::Dock> dock_;
  std::unique_ptr<shell::ShellPoller> poller_;
};

}  // namespace tessel::host
