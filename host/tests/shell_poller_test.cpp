// The full-screen and theme checks of the shell poller, ticked by hand.
#include "host/shell/shell_poller.h"

#include <gtest/gtest.h>

#include "host/platform/sim/sim_platform.h"
#include "host/shell/tray_icons.h"

namespace tessel::shell {
namespace {

using platform::sim::SimPlatform;

// Sets up a simulated desktop with a dock window and a tray, and a poller over them. The poller
// uses sim and state, and state holds a plain pointer to the tray; members are destroyed in
// reverse order, so each goes before what it points to.
struct PollerFixture : testing::Test {
  void SetUp() override {
    platform::Status status = platform::Status::ok();
    platform::WindowSpec spec_dock;
    spec_dock.label = "dock";
    sim.create_window(spec_dock, &status);
    platform::TraySpec spec;
    // Starts with the image for the light theme, so a change to dark is visible.
    spec.png_image = tray_image(false);
    tray = sim.create_tray(spec, &status);
    state = std::make_unique<ShellState>(ShellFields{}, tray.get());
    poller = std::make_unique<ShellPoller>(sim, *state);
  }
  platform::sim::SimWindowState& dock() { return *sim.state_of("dock"); }

  SimPlatform sim;
  std::unique_ptr<platform::Tray> tray;
  std::unique_ptr<ShellState> state;
  std::unique_ptr<ShellPoller> poller;
};

TEST_F(PollerFixture, FullScreenHidesTheShownBallAndShowsItAfterwards) {
  state->locked([](ShellFields& f) { return f.collapsed = true; });
  dock().visible = true;
  sim.set_fullscreen(true);
  for (uint64_t tick = 1; tick <= 5; ++tick) poller->tick(tick);
  EXPECT_TRUE(dock().visible);  // only every 6th tick checks
  poller->tick(6);
  EXPECT_FALSE(dock().visible);
  // The flag records that the poller hid the ball, so that it is shown again afterwards.
  EXPECT_TRUE(state->locked([](ShellFields& f) { return f.ball_hidden_fullscreen; }));

  sim.set_fullscreen(false);
  poller->tick(12);
  EXPECT_TRUE(dock().visible);
  EXPECT_FALSE(state->locked([](ShellFields& f) { return f.ball_hidden_fullscreen; }));
}

TEST_F(PollerFixture, BallRestoredDuringTheGameStaysHiddenAfterIt) {
  state->locked([](ShellFields& f) { return f.collapsed = true; });
  dock().visible = true;
  sim.set_fullscreen(true);
  poller->fullscreen_check();
  // The ball is no longer collapsed when full screen ends, so the earlier hiding must not bring it
  // back.
  state->locked([](ShellFields& f) { return f.collapsed = false; });  // restored meanwhile
  sim.set_fullscreen(false);
  poller->fullscreen_check();
  EXPECT_FALSE(dock().visible);
}

TEST_F(PollerFixture, ThemeChangeSwapsTheTrayImageAndTellsTheBall) {
  sim.set_theme_dark(true);
  poller->tick(6);  // not a theme tick
  EXPECT_TRUE(dock().scripts.empty());
  poller->tick(12);
  EXPECT_EQ(sim.tray()->image, tray_image(true));
  ASSERT_EQ(dock().scripts.size(), 1u);
  // Merging into __dockState keeps its other members, and applyTheme is called only if the page
  // has defined it.
  EXPECT_EQ(dock().scripts[0],
            "window.__dockState = Object.assign(window.__dockState || {}, {theme: 'dark'}); "
            "if (window.applyTheme) window.applyTheme('dark')");
  poller->tick(24);  // unchanged: nothing more
  EXPECT_EQ(dock().scripts.size(), 1u);
  // Were both images equal, the tray comparison above would prove nothing.
  EXPECT_NE(tray_image(true), tray_image(false));
}

}  // namespace
}  // namespace tessel::shell
