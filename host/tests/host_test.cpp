// The start-up sequence, window rules, tray actions and command channel of
// the host, on the in-memory desktop.
#include "host/host.h"
#include "host/tests/host_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "host/identity.h"
#include "host/platform/sim/sim_platform.h"
#include "host/shell/shell_config.h"

namespace tessel::host {
namespace {

namespace fs = std::filesystem;
using platform::AutostartState;
using platform::PhysicalSize;
using platform::Point;

// With no settings file the defaults apply: width 323, height 574 and a zoom of 323 / 405, about
// 0.798. The dock exists from the start but stays hidden, and its flags keep it from taking focus
// or a task bar entry.
TEST_F(HostTest, DefaultStartOpensTheMainWindowAtItsDesignSize) {
  ASSERT_TRUE(start().is_ok());
  EXPECT_EQ(main().client, (PhysicalSize{323, 574}));
  EXPECT_NEAR(main().zoom, 323.0 / 405.0, 1e-12);
  EXPECT_TRUE(main().visible);
  EXPECT_TRUE(main().focused);
  EXPECT_EQ(main().spec.title, "Tessel");
  EXPECT_EQ(main().spec.page, "index.html");
  EXPECT_EQ(main().position, (Point{100, 100}));  // the platform's default place

  auto* dock = sim_.state_of(kDockWindowLabel);
  ASSERT_NE(dock, nullptr);
  EXPECT_FALSE(dock->visible);
  EXPECT_EQ(dock->spec.page, "dock.html");
  EXPECT_EQ(dock->spec.title, "Tessel Dock");
  EXPECT_TRUE(dock->spec.transparent && dock->spec.always_on_top && dock->spec.skip_taskbar);
  EXPECT_FALSE(dock->spec.decorations || dock->spec.resizable || dock->spec.focus_on_show);

  ASSERT_NE(sim_.tray(), nullptr);
  EXPECT_EQ(sim_.tray()->spec.id, "tessel-tray");
  EXPECT_EQ(sim_.tray()->spec.tooltip, "Tessel");
  std::vector<std::string> texts;
  // Collected into a list so that one comparison covers the texts, their number and their order.
  for (const auto& item : sim_.tray()->spec.items) texts.push_back(item.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"显示主窗口", "开机启动", "边缘吸附", "退出"}));
  EXPECT_EQ(sim_.autostart_registration, (std::vector<std::string>{"com.tessel.app", "--autostart"}));

  // The load wrote the normalised defaults back.
  EXPECT_EQ(read_file(settings_file()), shell::serialise_shell_config(shell::ShellConfig{}));
}

// Clamping happens in logical pixels and scaling afterwards. A stored 1000 at scale 2 becomes 620
// and then 1240 physical, while the zoom stays 620 / 405 because it depends on the logical width
// alone.
TEST_F(HostTest, StoredWidthIsClampedAtEveryScale) {
  struct Case {
    double scale;
    const char* width;
    PhysicalSize client;
    double zoom;
  };
  const Case cases[] = {
      {1.0, "1000", {620, 1102}, 620 / 405.0}, {1.0, "100", {242, 430}, 242 / 405.0},
      {1.5, "323", {485, 861}, 323 / 405.0},   {2.0, "1000", {1240, 2204}, 620 / 405.0},
      {1.25, "null", {404, 718}, 323 / 405.0},  // null width keeps window.width
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    // Each row gets its own desktop and folder, since the fixture's monitor has a fixed scale of
    // 1. The monitor here is tall enough for the largest case, 2204 pixels.
    SimPlatform sim;
    fs::path root = fresh_folder();
    sim.set_settings_folder(root);
    sim.add_monitor({{0, 0, 3840, 2400}, {0, 0, 3840, 2400}, c.scale});
    fs::create_directories(root / kAppIdentifier);
    std::ofstream(root / kAppIdentifier / "shell-config.json")
        << R"({"window_width": )" << c.width << R"(, "window": {"width": 323.0}})";
    Host host(sim, nullptr);
    host.claim_instance({}, "/");
    host.create_main_window();
    ASSERT_TRUE(host.start({}).is_ok());
    EXPECT_EQ(sim.state_of("main")->client, c.client);
    EXPECT_NEAR(sim.state_of("main")->zoom, c.zoom, 1e-12);
    fs::remove_all(root);
  }
}

// The saved x lies right of both monitors, so the second one is chosen. The right limit is 3840 -
// 325 = 3515, and y = -400 is raised to the top edge, 0. The frame counts: clamping by the client
// width of 323 would leave its last 2 pixels outside.
TEST_F(HostTest, PositionOutsideEveryMonitorLandsOnTheNearestWorkArea) {
  sim_.add_monitor({{1920, 0, 3840, 1200}, {1920, 0, 3840, 1160}, 1.0});
  write_settings(R"({"window": {"x": 9000, "y": -400}})");
  ASSERT_TRUE(start().is_ok());
  // Outer size is 323 + 2 by 574 + 31 with the sim's frame.
  EXPECT_EQ(main().position, (Point{3840 - 325, 0}));
}

// The window's right edge would be 2000 + 325 = 2325, inside the second work area, so nothing
// moves. Clamping to the first monitor would have pulled x back to 1595.
TEST_F(HostTest, PositionOnASecondMonitorIsKept) {
  sim_.add_monitor({{1920, 0, 3840, 1200}, {1920, 0, 3840, 1160}, 1.0});
  write_settings(R"({"window": {"x": 2000, "y": 300}})");
  ASSERT_TRUE(start().is_ok());
  EXPECT_EQ(main().position, (Point{2000, 300}));
}

TEST_F(HostTest, ScaleQueryFailureSkipsSizeButKeepsZoom) {
  write_settings(R"({"window_width": 500})");
  host_ = std::make_unique<Host>(sim_, nullptr);
  host_->claim_instance({}, "/");
  host_->create_main_window();
  // The failure has to be set after the window exists and before start() queries the scale, which
  // is why the fixture's start() is not used. Without a scale the physical size cannot be derived,
  // so the client keeps the size it was created with, while the zoom still follows the stored
  // width of 500.
  main().fail_scale = true;
  ASSERT_TRUE(host_->start({}).is_ok());
  EXPECT_EQ(main().client, (PhysicalSize{323, 574}));
  EXPECT_NEAR(main().zoom, 500 / 405.0, 1e-12);
}

TEST_F(HostTest, LaunchModeNeedsTheExactArgument) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  };
  // The argument may stand at any position but must match as a whole, including case. A value
  // appended with an equals sign makes it a different argument, and the window then opens
  // normally.
  const Case cases[] = {
      {{"--autostart"}, true},
      {{"x", "--autostart", "y"}, true},
      {{"--AUTOSTART"}, false},
      {{"--autostart=1"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_autostart_launch(c.args), c.hidden);
  }
  // A launch at log-on still completes the start-up with its tray icon, which is the user's way to
  // the hidden window.
  ASSERT_TRUE(start({"--autostart"}).is_ok());
  EXPECT_FALSE(main().visible);
  EXPECT_FALSE(sim_.tray()->removed);
}

// Closing by the frame must hide the window and leave the host running, so no exit code may be
// set. The geometry is written at that moment; at scale 1 the physical 400 by 711 is also the
// logical size saved.
TEST_F(HostTest, CloseHidesAndSavesGeometry) {
  ASSERT_TRUE(start().is_ok());
  sim_.sim_window("main")->set_outer_position({250, 120});
  main().client = {400, 711};
  main().spec.title = "Tessel";
  ASSERT_TRUE(main().visible);
  // The user closes the window by its frame.
  auto* window = sim_.sim_window("main");
  // The handler is called directly, standing in for the frame's close button.
  window->handlers().on_close_requested();
  EXPECT_FALSE(main().visible);
  EXPECT_FALSE(sim_.exit_code().has_value());
  auto saved = shell::parse_shell_config(read_file(settings_file()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->window_width, 400);
  EXPECT_EQ(saved->window.width, 400);
  EXPECT_EQ(saved->window.height, 711);
  EXPECT_EQ(saved->window.x, 250);
  EXPECT_EQ(saved->window.y, 120);

  // The tray brings it back where it was.
  sim_.tray()->spec.on_activate();
  EXPECT_TRUE(main().visible);
  EXPECT_TRUE(main().focused);
  EXPECT_EQ(main().position, (Point{250, 120}));
}

// The running window appears even though the second start also carries the autostart argument:
// that argument hides the window only for the first process. Being minimised must be undone as
// well, or the window would count as visible yet stay off the screen.
TEST_F(HostTest, SecondStartShowsTheRunningWindow) {
  ASSERT_TRUE(start({"--autostart"}).is_ok());
  main().minimized = true;
  sim_.simulate_second_start({"--autostart"}, "/elsewhere");
  sim_.run_pending();
  EXPECT_TRUE(main().visible);
  EXPECT_FALSE(main().minimized);
  EXPECT_TRUE(main().focused);
}

// Shown again from the tray or by a second start, the window manager's first
// placement of the window can report it at an edge for a moment; that must
// not collapse it into the ball (it did: the window vanished right after a
// second start in about one run in five of the desktop suite). Moved off
// and back, an edge collapses it as always.
class ShownAgainTest : public HostTest {
 protected:
  // Runs the shared scenario, with the way of showing the window passed in. It relies on snapping
  // being on by default. The same position, {0, 120}, is reported twice: the first report after
  // showing must be ignored, and the second must collapse the window because a position off the
  // edges came between.
  void expect_first_placement_ignored(const std::function<void()>& show_again) {
    ASSERT_TRUE(start().is_ok());
    auto* window = sim_.sim_window(kMainWindowLabel);
    window->set_outer_position({250, 120});  // seen off the edges
    window->handlers().on_close_requested();
    ASSERT_FALSE(main().visible);

    // From here the host has to treat the next position as placement by the window manager, not as
    // a drag by the user.
    show_again();
    window->set_outer_position({0, 120});  // the first placement, at the left edge
    EXPECT_TRUE(main().visible);
    EXPECT_FALSE(sim_.state_of(kDockWindowLabel)->visible);

    // This move off the edge is what makes the following edge position count again.
    window->set_outer_position({250, 120});
    window->set_outer_position({0, 120});
    EXPECT_FALSE(main().visible);
    EXPECT_TRUE(sim_.state_of(kDockWindowLabel)->visible);
  }
};

TEST_F(ShownAgainTest, FromTheTray) {
  expect_first_placement_ignored([this] { sim_.tray()->spec.on_activate(); });
}

TEST_F(ShownAgainTest, ByASecondStart) {
  expect_first_placement_ignored([this] {
    sim_.simulate_second_start({}, "/");
    sim_.run_pending();
  });
}

// A window that was never shown reports the origin as its position: the
// stored position (or none) must survive a quit, or the next start opens
// in the corner.
TEST_F(HostTest, QuitAfterALogOnStartKeepsNoPosition) {
  ASSERT_TRUE(start({"--autostart"}).is_ok());
  // Written straight into the state to imitate the origin a never-shown window reports, rather
  // than moving the window through its setter.
  sim_.sim_window("main")->state().position = {0, 0};
  sim_.tray()->spec.on_menu("quit");
  auto saved = shell::parse_shell_config(read_file(settings_file()));
  ASSERT_TRUE(saved);
  // Absent, not zero: a saved {0, 0} would be taken as a real position by the next start.
  EXPECT_FALSE(saved->window.x.has_value());
  EXPECT_FALSE(saved->window.y.has_value());
}

TEST_F(HostTest, QuitAfterALogOnStartKeepsTheStoredPosition) {
  write_settings(R"({"window": {"width": 360, "height": 640, "x": 300, "y": 200}})");
  ASSERT_TRUE(start({"--autostart"}).is_ok());
  sim_.sim_window("main")->state().position = {0, 0};
  sim_.tray()->spec.on_menu("quit");
  auto saved = shell::parse_shell_config(read_file(settings_file()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->window.x, 300);
  EXPECT_EQ(saved->window.y, 200);
}

// The claim comes before any window is made, so a process that handed over to the running one can
// leave without showing anything.
TEST_F(HostTest, SecondInstanceCreatesNoWindow) {
  sim_.set_other_instance(platform::InstanceRole::handed_over);
  Host host(sim_, nullptr);
  EXPECT_EQ(host.claim_instance({}, "/"), platform::InstanceRole::handed_over);
  EXPECT_EQ(sim_.window("main"), nullptr);
}

TEST_F(HostTest, ResizeEventsKeepTheProportion) {
  ASSERT_TRUE(start().is_ok());
  auto* window = sim_.sim_window("main");
  // 450 * 16 / 9 = 800, so the height grows to match the width. The next resize would want 1600,
  // above the limit of 988, so the width shrinks to 555 instead.
  window->set_client_size_physical({450, 574});
  EXPECT_EQ(main().client, (PhysicalSize{450, 800}));
  window->set_client_size_physical({900, 800});  // taller than 95 % of 1040
  EXPECT_EQ(main().client, (PhysicalSize{555, 988}));
  // At 300 wide the rule would ask for a height of 533; the size staying 300 by 300 shows that it
  // was skipped.
  main().minimized = true;
  window->set_client_size_physical({300, 300});
  EXPECT_EQ(main().client, (PhysicalSize{300, 300}));  // ignored while minimised
}

// The position must reach the file before the process ends, and the missing .tmp file shows that
// no partial write is left beside the settings.
TEST_F(HostTest, QuitSavesRemovesTheTrayAndExitsZero) {
  ASSERT_TRUE(start().is_ok());
  sim_.sim_window("main")->set_outer_position({40, 50});
  sim_.tray()->spec.on_menu("quit");
  EXPECT_EQ(sim_.exit_code(), 0);
  EXPECT_TRUE(sim_.tray()->removed);
  EXPECT_FALSE(main().visible);
  auto saved = shell::parse_shell_config(read_file(settings_file()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->window.x, 40);
  EXPECT_EQ(saved->window.y, 50);
  EXPECT_FALSE(fs::exists(settings_dir() / "shell-config.json.tmp"));
}

TEST_F(HostTest, TrayCheckItems) {
  sim_.set_autostart_state(AutostartState::enabled);
  ASSERT_TRUE(start().is_ok());
  // Returns a copy of the item, so each check has to call it again to see the state after a menu
  // action. An unknown id gives a default item.
  auto item = [&](const std::string& id) {
    for (const auto& i : sim_.tray()->spec.items)
      if (i.id == id) return i;
    return platform::TrayItem{};
  };
  EXPECT_TRUE(item("autostart").checked);
  EXPECT_TRUE(item("snap").checked);

  sim_.tray()->spec.on_menu("autostart");
  EXPECT_EQ(sim_.autostart_state(), AutostartState::disabled);
  EXPECT_FALSE(item("autostart").checked);
  sim_.tray()->spec.on_menu("autostart");
  EXPECT_TRUE(item("autostart").checked);
  // The item is checked at this point, so the test proves that a failure clears the mark instead
  // of leaving the old one.
  sim_.set_autostart_fails(true);
  sim_.set_autostart_state(AutostartState::failed);
  sim_.tray()->spec.on_menu("autostart");
  EXPECT_FALSE(item("autostart").checked);  // a failed change ends unchecked

  // The switch is saved at once, without waiting for a close or quit, so the file is read back
  // after each change.
  sim_.tray()->spec.on_menu("snap");
  EXPECT_FALSE(item("snap").checked);
  EXPECT_FALSE(shell::parse_shell_config(read_file(settings_file()))->snap_enabled);
  sim_.tray()->spec.on_menu("snap");
  EXPECT_TRUE(shell::parse_shell_config(read_file(settings_file()))->snap_enabled);
  // An id the host does not know must be ignored, and above all must not be taken for quit.
  sim_.tray()->spec.on_menu("no-such-item");
  EXPECT_FALSE(sim_.exit_code().has_value());
}

// Each block breaks one step of the start-up on its own desktop. Comparing rfind(prefix, 0) with 0
// tests for a prefix, because the rest of the text depends on the cause. The missing main window
// is the exception: its text is compared whole and has no prefix.
TEST_F(HostTest, StartUpFailuresCarryTheirTexts) {
  {
    SimPlatform sim;  // no settings folder
    sim.add_monitor({{0, 0, 800, 600}, {0, 0, 800, 600}, 1.0});
    Host host(sim, nullptr);
    host.create_main_window();
    auto status = host.start({});
    EXPECT_EQ(status.text().rfind("error while running Tessel: ", 0), 0u) << status.text();
  }
  {
    SimPlatform sim;
    sim.set_settings_folder(root_);
    Host host(sim, nullptr);  // the main window was never made
    EXPECT_EQ(host.start({}).text(), "main window missing");
  }
  {
    SimPlatform sim;
    sim.set_settings_folder(root_);
    sim.set_fail_window_creation("dock");
    Host host(sim, nullptr);
    host.create_main_window();
    EXPECT_EQ(host.start({}).text().rfind("error while running Tessel: ", 0), 0u);
  }
  {
    SimPlatform sim;
    sim.set_settings_folder(root_);
    sim.set_fail_tray(true);
    Host host(sim, nullptr);
    host.create_main_window();
    EXPECT_EQ(host.start({}).text().rfind("error while running Tessel: ", 0), 0u);
  }
}

TEST_F(HostTest, CommandChannel) {
  ASSERT_TRUE(start().is_ok());
  // An answer is its JSON text; a rejection {kind, message}.
  const auto rejected = [](const char* kind, const char* message) {
    // Payloads are compared as text, which works because nlohmann::json sorts object keys: kind
    // comes before message whatever the order here.
    return nlohmann::json{{"kind", kind}, {"message", message}}.dump();
  };
  struct Case {
    std::string command;
    std::string args;
    bool ok;
    std::string payload;
  };
  // Empty text, null and an empty object all serve as no arguments. Numbers are neither rounded
  // nor converted from strings, and 2147483648 is one above the largest 32-bit integer. The row of
  // 100 open brackets is also invalid JSON, yet must be reported as too deep, so the depth check
  // has to take effect before the parser reaches the end of the text.
  const Case cases[] = {
      {"plugin:app|version", "{}", true, "\"0.2.1\""},
      {"plugin:app|version", "", true, "\"0.2.1\""},
      {"dock_hover_start", "null", true, "null"},
      {"dock_drag_move", R"({"dx": 3, "dy": -4})", true, "null"},
      {"dock_drag_move", R"({"dx": 3})", false,
       rejected("invalid_arguments", "invalid arguments for dock_drag_move: missing argument `dy`")},
      {"dock_drag_move", R"({"dx": 1.5, "dy": 0})", false,
       rejected("invalid_arguments", "invalid arguments for dock_drag_move: argument `dx` must be a 32-bit integer")},
      {"dock_drag_move", R"({"dx": 2147483648, "dy": 0})", false,
       rejected("invalid_arguments", "invalid arguments for dock_drag_move: argument `dx` must be a 32-bit integer")},
      {"dock_drag_move", R"({"dx": "1", "dy": 0})", false,
       rejected("invalid_arguments", "invalid arguments for dock_drag_move: argument `dx` must be a 32-bit integer")},
      {"dock_click", "[1]", false,
       rejected("invalid_arguments", "invalid arguments for dock_click: arguments must be an object")},
      {"dock_click", "{\"a\":", false,
       rejected("invalid_arguments", "invalid arguments for dock_click: arguments are not valid JSON")},
      {"dock_click", "{\"a\":" + std::string(100, '['), false,
       rejected("invalid_arguments", "invalid arguments for dock_click: arguments nested too deeply")},
      {"no_such_command", "{}", false, rejected("unknown_command", "unknown command: no_such_command")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    auto [ok, payload] = sim_.invoke("main", c.command, c.args);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(payload, c.payload);
  }
}

// The fixture's handler answers with the path it was given, so an equal body shows that the path
// arrived unchanged, leading slash included.
TEST_F(HostTest, BundleRequestsGoToTheSchemeHandler) {
  ASSERT_TRUE(start().is_ok());
  EXPECT_EQ(sim_.fetch("/task/list").body, "/task/list");
}

}  // namespace
}  // namespace tessel::host
