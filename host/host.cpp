#include "host/host.h"

#include <algorithm>
#include <system_error>

#include "host/geometry.h"
#include "host/identity.h"
#include "host/shell/shell_config.h"
#include "host/shell/tray_icons.h"
#include "host/shell/tray_menu.h"

namespace tessel::host {

using platform::Status;

bool is_autostart_launch(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), kAutostartArgument) != args.end();
}

Host::Host(platform::Platform& platform, platform::SchemeHandler serve_bundle, std::chrono::milliseconds poll_period)
    : platform_(platform), serve_bundle_(std::move(serve_bundle)), poll_period_(poll_period) {
  register_commands();
}

Host::~Host() {
  // The poller reads the state and the tray: stop it before they go. The
  // event loop has ended by now, so a tick waiting for it returns at once.
  if (poller_) poller_->stop();
}

platform::InstanceRole Host::claim_instance(const std::vector<std::string>& args, const std::string& cwd) {
  // The running instance ignores a second start's arguments: any second
  // start, "--autostart" included, just brings the window back.
  return platform_.claim_single_instance(
      kAppIdentifier, args, cwd, [this](const std::vector<std::string>&, const std::string&) { show_main_window(); });
}

Status Host::create_main_window() {
  platform_.set_scheme_handler(serve_bundle_);
  platform_.set_command_handler([this](const platform::CommandRequest& request, platform::CommandReply reply) {
    commands_.dispatch(request, std::move(reply));
  });
  platform::WindowSpec spec;
  spec.label = kMainWindowLabel;
  spec.title = kProductName;
  spec.page = "index.html";
  spec.width = 323;
  spec.height = 574;
  spec.min_width = kMinStartWidth;
  spec.min_height = design_height(kMinStartWidth);
  spec.zoom = zoom_for_width(323);
  Status status = Status::ok();
  platform_.create_window(spec, &status);
  return status;
}

Status Host::start(const std::vector<std::string>& args) {
  // 1. Services and handlers. The single instance was claimed before the
  // main window existed; the updater joins here with its own settings.
  platform_.register_autostart(kAppIdentifier, kAutostartArgument);

  // 2. Launch mode.
  const bool autostart = is_autostart_launch(args);

  // 3. Settings folder.
  auto folder = platform_.settings_folder(kAppIdentifier);
  if (!folder) return Status::failure(std::string(kRunErrorPrefix) + "cannot resolve the settings folder");
  std::error_code ignored;
  std::filesystem::create_directories(*folder, ignored);

  // 4. Settings, normalised and written back.
  shell::ShellConfig settings = shell::load_shell_config(*folder);

  // 5. The main window.
  platform::Window* main = platform_.window(kMainWindowLabel);
  if (!main) return Status::failure(kMainWindowMissing);
  platform::WindowHandlers handlers;
  handlers.on_moved = [this](platform::Point outer) {
    if (dock_) dock_->main_moved(outer);
  };
  handlers.on_resized = [this](platform::PhysicalSize size) { on_main_resized(size); };
  handlers.on_close_requested = [this] { on_main_close(); };
  main->set_handlers(std::move(handlers));

  // 6–7. Geometry and zoom.
  restore_geometry(*main, settings);
  main->set_zoom(zoom_for_width(settings.window.width));

  // 8. The dock window, hidden on the dock page.
  platform::WindowSpec dock;
  dock.label = kDockWindowLabel;
  dock.title = "Tessel Dock";
  dock.page = "dock.html";
  dock.decorations = false;
  dock.resizable = false;
  dock.transparent = true;
  dock.always_on_top = true;
  dock.skip_taskbar = true;
  dock.shadow = false;
  dock.focus_on_show = false;
  dock.related_label = kMainWindowLabel;
  Status dock_status = Status::ok();
  if (!platform_.create_window(dock, &dock_status))
    return Status::failure(std::string(kRunErrorPrefix) + dock_status.text());

  // 9. Theme, start at log-on and the tray.
  const bool dark = platform_.system_theme_dark();
  const bool autostart_enabled = platform_.autostart_state() == platform::AutostartState::enabled;
  platform::TraySpec tray;
  tray.id = shell::kTrayId;
  tray.tooltip = shell::kTrayTooltip;
  tray.png_image = shell::tray_image(dark);
  tray.items = shell::tray_menu_items(autostart_enabled, settings.snap_enabled);
  tray.on_activate = [this] { show_main_window(); };
  tray.on_menu = [this](const std::string& id) { on_menu(id); };
  Status tray_status = Status::ok();
  tray_ = platform_.create_tray(std::move(tray), &tray_status);
  if (!tray_) return Status::failure(std::string(kRunErrorPrefix) + tray_status.text());

  // 10. The shared shell state.
  shell::ShellFields fields;
  fields.settings = settings;
  fields.settings_path = *folder;
  fields.dark = dark;
  // A window placed at an edge at start (a stored position, the window
  // manager's choice) must not vanish into the ball: like a restored window,
  // it has to be moved off the edges once before touching one collapses it.
  fields.may_dock = false;
  state_ = std::make_unique<shell::ShellState>(std::move(fields), tray_.get());
  dock_ = std::make_unique<shell::Dock>(platform_, *state_);

  // 11. The shell poller.
  poller_ = std::make_unique<shell::ShellPoller>(platform_, *state_, poll_period_);
  if (poll_period_.count() > 0 && !poller_->start()) return Status::failure(kFailedToSpawnThread);

  // 12. Show the window unless started at log-on.
  if (!autostart) {
    main_ever_shown_ = true;
    main->show();
    main->set_focus();
  }
  return Status::ok();
}

void Host::restore_geometry(platform::Window& main, const shell::ShellConfig& settings) {
  auto scale = main.scale_factor();
  if (!scale || !(*scale > 0)) return;
  const double width = clamp_start_width(settings.window.width);
  const double height = design_height(width);
  main.set_client_size_logical(width, height);
  if (!settings.window.x || !settings.window.y) return;
  // The stored position is the outer corner; the frame adds to the size.
  auto outer = main.outer_size();
  auto client = main.client_size();
  int64_t frame_w = outer && client ? int64_t{outer->width} - client->width : 0;
  int64_t frame_h = outer && client ? int64_t{outer->height} - client->height : 0;
  const int32_t w = to_physical(width * *scale + static_cast<double>(frame_w));
  const int32_t h = to_physical(height * *scale + static_cast<double>(frame_h));
  const platform::Point saved{*settings.window.x, *settings.window.y};
  const platform::Point centre{
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{saved.x} + w / 2, INT32_MIN, INT32_MAX)),
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{saved.y} + h / 2, INT32_MIN, INT32_MAX))};
  auto monitor = platform_.monitor_from_point(centre);
  if (!monitor) return;
  main.set_outer_position(clamp_to_work_area(saved, w, h, monitor->work_area));
}

void Host::on_main_resized(platform::PhysicalSize size) {
  platform::Window* main = platform_.window(kMainWindowLabel);
  if (!main) return;
  auto minimized = main->is_minimized();
  if (!minimized || *minimized || size.width == 0 || size.height == 0) return;
  auto scale = main->scale_factor();
  if (!scale || !(*scale > 0)) return;
  uint32_t max_height = kFallbackMaxHeight;
  if (auto nearest = main->nearest_monitor()) max_height = max_height_of(nearest->work_area.height());
  else if (auto current = main->current_monitor()) max_height = max_height_of(current->bounds.height());
  if (auto target = resize_target(size, *scale, max_height)) main->set_client_size_physical(*target);
}

void Host::on_main_close() {
  save_window_geometry();
  if (auto* main = platform_.window(kMainWindowLabel)) main->hide();
}

void Host::show_main_window() {
  // While docked the window belongs to its edge: it comes back beside the ball.
  if (state_ && dock_ && state_->locked([](shell::ShellFields& f) { return f.docked; })) {
    dock_->restore_from_dock();
    return;
  }
  platform::Window* main = platform_.window(kMainWindowLabel);
  if (!main) return;
  if (dock_) dock_->main_shown_again();
  main_ever_shown_ = true;
  main->unminimize();
  main->show();
  main->set_focus();
}

void Host::save_window_geometry() {
  platform::Window* main = platform_.window(kMainWindowLabel);
  if (!main || !state_) return;
  auto scale = main->scale_factor();
  // The client width, not the outer one: start-up applies the stored width
  // to the client area, so saving the frame too would widen the window by
  // its frame at every restart.
  auto client = main->client_size();
  auto position = main->outer_position();
  if (!scale || !(*scale > 0) || !client || !position) return;
  const double width = saved_width(client->width, *scale);
  const bool keep_position = !main_ever_shown_;
  auto [copy, folder] = state_->locked([&](shell::ShellFields& f) {
    f.settings.window.width = width;
    f.settings.window.height = design_height(width);
    f.settings.window_width = width;
    if (f.collapsed && f.saved_rect) {
      // Hidden in the ball: its place is flush at the edge.
      f.settings.window.x = f.saved_rect->x;
      f.settings.window.y = f.saved_rect->y;
    } else if (!keep_position) {
      f.settings.window.x = position->x;
      f.settings.window.y = position->y;
    }
    return std::pair{f.settings, f.settings_path};
  });
  shell::save_shell_config(copy, folder);
}

void Host::on_menu(const std::string& id) {
  if (id == shell::kMenuShow) {
    show_main_window();
  } else if (id == shell::kMenuAutostart) {
    if (state_) shell::toggle_autostart(platform_, *state_);
  } else if (id == shell::kMenuSnap) {
    if (state_) shell::toggle_snap(*state_);
  } else if (id == shell::kMenuQuit) {
    quit_sequence();
  }
}

void Host::quit_sequence() {
  if (auto* dock = platform_.window(kDockWindowLabel)) dock->hide();
  if (auto* main = platform_.window(kMainWindowLabel)) {
    save_window_geometry();
    main->hide();
  }
  if (state_) {
    auto [copy, folder] = state_->locked([](shell::ShellFields& f) { return std::pair{f.settings, f.settings_path}; });
    shell::save_shell_config(copy, folder);
    state_->forget_tray();
  }
  if (tray_) tray_->remove();
  exit_host();
}

void Host::exit_host() {
  // This runs on the event loop, which a tick of the poller may be waiting
  // for: only signal it here; quitting the loop releases such a wait, and
  // the thread is joined once the loop has ended (~Host).
  if (poller_) poller_->request_stop();
  platform_.quit(0);
}

void Host::register_commands() {
  // The dock page's commands; before the shell state exists they do nothing.
  const auto on_dock = [this](void (shell::Dock::*operation)()) {
    return [this, operation](const CommandContext&, const nlohmann::json&) {
      if (dock_) ((*dock_).*operation)();
      return CommandResult(nullptr);
    };
  };
  commands_.add_sync("dock_hover_start", {}, on_dock(&shell::Dock::hover_start));
  commands_.add_sync("dock_hover_end", {}, on_dock(&shell::Dock::hover_end));
  commands_.add_sync("dock_drag_start", {}, on_dock(&shell::Dock::drag_start));
  commands_.add_sync("dock_drag_end", {}, on_dock(&shell::Dock::drag_end));
  commands_.add_sync("dock_click", {}, on_dock(&shell::Dock::click));
  commands_.add_sync("dock_drag_move", {{"dx", ArgType::int32}, {"dy", ArgType::int32}},
                     [this](const CommandContext&, const nlohmann::json& args) {
                       if (dock_) dock_->drag_move(args.at("dx").get<int32_t>(), args.at("dy").get<int32_t>());
                       return CommandResult(nullptr);
                     });
  commands_.add_sync("plugin:app|version", {},
                     [](const CommandContext&, const nlohmann::json&) { return CommandResult(kHostVersion); });
}

}  // namespace tessel::host
