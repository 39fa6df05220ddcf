// Docking on the in-memory desktop with a hand-driven clock: collapsing the
// main window into the ball, restoring it by hover, click or tray, auto-hide,
// dragging the ball along and off the edges, and quitting while collapsed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "host/shell/dock.h"
#include "host/shell/dock_geometry.h"
#include "host/shell/shell_config.h"
#include "host/tests/host_fixture.h"

namespace tessel::host {
namespace {

using namespace std::chrono_literals;
using platform::Monitor;
using platform::PhysicalSize;
using platform::Point;
using platform::Rect;
using shell::DockEdge;

// One desktop with the host started on it; the poller is ticked by hand.
class Desk {
 public:
  explicit Desk(std::vector<Monitor> monitors) : root_(fresh_folder()) {
    sim_.set_settings_folder(root_);
    for (const Monitor& m : monitors) sim_.add_monitor(m);
    host_ = std::make_unique<Host>(
        sim_, [](std::string_view) { return platform::SchemeResponse{}; }, std::chrono::milliseconds::zero());
    EXPECT_EQ(host_->claim_instance({}, "/"), platform::InstanceRole::primary);
    host_->create_main_window();
    EXPECT_TRUE(host_->start({}).is_ok());
  }
  ~Desk() {
    host_.reset();
    fs::remove_all(root_);
  }

  platform::sim::SimWindowState& main() { return *sim_.state_of(kMainWindowLabel); }
  platform::sim::SimWindowState& ball() { return *sim_.state_of(kDockWindowLabel); }
  PhysicalSize main_size() { return *sim_.sim_window(kMainWindowLabel)->outer_size(); }
  shell::ShellFields fields() {
    return host_->shell_state()->locked([](shell::ShellFields& f) { return f; });
  }

  // A move of the main window as the window system reports it.
  void move_main(Point to) { sim_.sim_window(kMainWindowLabel)->set_outer_position(to); }
  void command(const std::string& name, const std::string& args = "{}") {
    auto [ok, payload] = sim_.invoke(kDockWindowLabel, name, args);
    EXPECT_TRUE(ok) << name << ": " << payload;
  }
  // Lets `duration` pass in poller ticks of 80 ms.
  void run_for(std::chrono::milliseconds duration) {
    for (auto left = duration; left >= shell::kPollPeriod; left -= shell::kPollPeriod) {
      sim_.advance(shell::kPollPeriod);
      host_->poller()->tick(++tick_);
    }
  }
  shell::ShellConfig saved_settings() {
    return *shell::parse_shell_config(read_file(root_ / kAppIdentifier / "shell-config.json"));
  }
  // Drags the main window from the middle of the screen against the left edge.
  void collapse_left(int32_t y = 200) {
    move_main({300, y});
    move_main({5, y});
  }

  SimPlatform sim_;
  fs::path root_;
  std::unique_ptr<Host> host_;
  uint64_t tick_ = 0;
};

const Monitor kScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};

Monitor scaled_screen(double scale) { return {{0, 0, 3840, 2160}, {0, 0, 3840, 2100}, scale}; }

TEST(Dock, MovingAgainstAnEdgeCollapsesIntoABallAtTheWindowsCentre) {
  for (double scale : {1.0, 1.25, 2.0}) {
    SCOPED_TRACE(scale);
    Desk desk({scaled_screen(scale)});
    const PhysicalSize size = desk.main_size();
    desk.collapse_left(600);
    const int32_t centre = 600 + static_cast<int32_t>(size.height) / 2;
    EXPECT_FALSE(desk.main().visible);
    EXPECT_EQ(desk.main().position, (Point{0, 600}));  // flush at the edge
    ASSERT_TRUE(desk.ball().visible);
    const int32_t w = shell::scaled(28, scale), h = shell::scaled(56, scale);
    EXPECT_EQ(desk.ball().client, (PhysicalSize{static_cast<uint32_t>(w), static_cast<uint32_t>(h)}));
    EXPECT_EQ(desk.ball().position, (Point{0, centre - h / 2}));
    EXPECT_EQ(desk.ball().scripts.back(), shell::dock_script(scale, DockEdge::left, false));
    const auto saved = desk.saved_settings();
    EXPECT_EQ(saved.dock.edge, DockEdge::left);
    EXPECT_EQ(saved.dock.offset, centre);
    EXPECT_TRUE(desk.fields().docked && desk.fields().collapsed);
  }
}

TEST(Dock, TheBallStaysHalfABallFromTheWorkAreasEnds) {
  Desk desk({kScreen});
  desk.move_main({300, 400});
  desk.move_main({300, 3});  // top edge; centre x = 300 + width / 2
  EXPECT_EQ(desk.fields().settings.dock.edge, DockEdge::top);
  Desk low({kScreen});
  low.move_main({300, 400});
  low.move_main({5, 1040 - 20});  // left, its centre below the work area
  EXPECT_TRUE(low.fields().collapsed);
  EXPECT_EQ(low.fields().settings.dock.offset, 1040 - 28);
  EXPECT_EQ(low.main().position.y, 1040 - static_cast<int32_t>(low.main_size().height));
  EXPECT_EQ(low.ball().position, (Point{0, 1040 - 56}));
}

TEST(Dock, AFastDragPastTheEdgeStillCollapses) {
  Desk desk({kScreen});
  desk.move_main({100, 300});
  desk.move_main({-40, 300});  // jumped over the band
  EXPECT_TRUE(desk.fields().collapsed);
  EXPECT_EQ(desk.fields().settings.dock.edge, DockEdge::left);
  // Without a tracked move before it, a position past the edge is no contact.
  Desk fresh({kScreen});
  fresh.move_main({-40, 300});
  EXPECT_FALSE(fresh.fields().collapsed);
}

TEST(Dock, AWindowThatStartsAtAnEdgeStaysOpenUntilMovedOffAndBack) {
  Desk desk({kScreen});
  desk.move_main({0, 200});  // where the start-up placement put it
  EXPECT_FALSE(desk.fields().collapsed);
  EXPECT_TRUE(desk.main().visible);
  desk.move_main({300, 200});
  desk.move_main({4, 200});
  EXPECT_TRUE(desk.fields().collapsed);
}

TEST(Dock, SnappingOffNeverCollapses) {
  Desk desk({kScreen});
  desk.sim_.tray()->spec.on_menu("snap");
  desk.collapse_left();
  EXPECT_FALSE(desk.fields().collapsed);
  EXPECT_TRUE(desk.main().visible);
}

TEST(Dock, HoverRestoresOnlyAfterItsDelay) {
  Desk desk({kScreen});
  desk.collapse_left();
  desk.command("dock_hover_start");
  desk.run_for(100ms);
  desk.command("dock_hover_end");
  desk.run_for(400ms);
  EXPECT_TRUE(desk.fields().collapsed);

  desk.command("dock_hover_start");
  desk.run_for(250ms);
  EXPECT_FALSE(desk.fields().collapsed);
  EXPECT_TRUE(desk.main().visible);
  EXPECT_FALSE(desk.ball().visible);
  EXPECT_EQ(desk.main().position, (Point{0, 200}));  // beside the ball
}

TEST(Dock, AutoHideCollapsesAfterThePointerLeavesButNeverRightAfterARestore) {
  Desk desk({kScreen});
  desk.collapse_left();
  desk.sim_.set_cursor(Point{10, 300});  // over the window's place
  desk.command("dock_click");
  ASSERT_FALSE(desk.fields().collapsed);
  EXPECT_TRUE(desk.fields().auto_hide_armed);

  desk.sim_.set_cursor(Point{1000, 300});  // the pointer leaves at once
  desk.run_for(320ms);
  EXPECT_FALSE(desk.fields().collapsed);  // suppressed for 400 ms after the restore
  std::chrono::milliseconds waited{0};
  while (!desk.fields().collapsed && waited < 2000ms) {
    desk.run_for(shell::kPollPeriod);
    waited += shell::kPollPeriod;
  }
  EXPECT_TRUE(desk.fields().collapsed);
  // The leave is first noticed once the suppression has passed (400 ms),
  // then collapses 400–560 ms later.
  EXPECT_GE(320ms + waited, 800ms);
  EXPECT_LE(320ms + waited, 1040ms);
}

TEST(Dock, ARestoreFromTheTrayAwayFromThePointerStaysOpen) {
  Desk desk({kScreen});
  desk.collapse_left();
  desk.sim_.set_cursor(Point{1500, 900});
  desk.sim_.tray()->spec.on_activate();
  EXPECT_TRUE(desk.main().visible);
  EXPECT_FALSE(desk.fields().auto_hide_armed);
  desk.run_for(2000ms);
  EXPECT_FALSE(desk.fields().collapsed);
}

TEST(Dock, AfterARestoreTheWindowMustLeaveTheEdgeBeforeItCollapsesAgain) {
  Desk desk({kScreen});
  desk.collapse_left();
  desk.sim_.set_cursor(Point{1500, 900});
  desk.command("dock_click");
  desk.move_main({3, 260});  // along the edge within the suppression
  EXPECT_FALSE(desk.fields().collapsed);
  desk.run_for(480ms);
  desk.move_main({4, 300});  // still touching, never off the edge since
  EXPECT_FALSE(desk.fields().collapsed);
  desk.move_main({200, 300});
  desk.move_main({2, 300});
  EXPECT_TRUE(desk.fields().collapsed);
}

TEST(Dock, APeekingWindowLeftAwayFromEveryEdgeUndocks) {
  Desk desk({kScreen});
  desk.collapse_left();
  desk.sim_.set_cursor(Point{1500, 900});
  desk.command("dock_click");
  desk.run_for(480ms);
  desk.move_main({20, 300});  // off the band but nearer than 32 px
  desk.run_for(240ms);
  EXPECT_TRUE(desk.fields().docked);
  desk.move_main({400, 300});
  desk.run_for(240ms);
  EXPECT_FALSE(desk.fields().docked);
}

TEST(Dock, DroppingTheBallNearAnEdgeDocksThereFartherUndocks) {
  struct Case {
    Point ball;  // top-left of the 28 × 56 ball at drop
    bool docked;
    DockEdge edge;
  };
  const int32_t right_gap_31 = 1920 - 28 - 31, right_gap_32 = 1920 - 28 - 32;
  const Case cases[] = {
      {{right_gap_31, 500}, true, DockEdge::right},
      {{right_gap_32, 500}, false, DockEdge::left},
      {{10, 500}, true, DockEdge::left},
      {{(1920 - 28) / 2, 10}, true, DockEdge::top},
      {{(1920 - 28) / 2, 1040 - 56 - 5}, true, DockEdge::bottom},
      {{20, 20}, true, DockEdge::left},  // as far from the top as from the left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ball.x << "," << c.ball.y);
    Desk desk({kScreen});
    desk.collapse_left();
    const PhysicalSize size = desk.main_size();
    desk.command("dock_drag_start");
    desk.sim_.sim_window(kDockWindowLabel)->set_outer_position(c.ball);
    desk.command("dock_drag_end");
    EXPECT_EQ(desk.fields().docked, c.docked);
    EXPECT_FALSE(desk.fields().pressed);
    if (c.docked) {
      EXPECT_TRUE(desk.ball().visible);
      EXPECT_EQ(desk.saved_settings().dock.edge, c.edge);
      // The next restore opens the window beside the ball.
      desk.command("dock_click");
      const auto ball_centre_y = c.ball.y + 28;
      if (c.edge == DockEdge::right) {
        EXPECT_EQ(desk.main().position.x, 1920 - static_cast<int32_t>(size.width));
        EXPECT_EQ(desk.main().position.y, ball_centre_y - static_cast<int32_t>(size.height) / 2);
      }
    } else {
      // Undocked: the window opens centred on the drop point, kept inside.
      EXPECT_FALSE(desk.ball().visible);
      EXPECT_TRUE(desk.main().visible);
      const int32_t w = static_cast<int32_t>(size.width), h = static_cast<int32_t>(size.height);
      EXPECT_EQ(desk.main().position, (Point{std::min(c.ball.x + 14 - w / 2, 1920 - w), c.ball.y + 28 - h / 2}));
    }
  }
}

TEST(Dock, DragKeepsTheBallUnderThePointerWhateverTheDeltasSay) {
  Desk desk({kScreen});
  desk.collapse_left();
  const Point before = desk.ball().position;
  desk.sim_.set_cursor(Point{before.x + 10, before.y + 20});
  desk.command("dock_drag_start");
  // The page's deltas lag the moving window; the pointer is the truth.
  desk.sim_.set_cursor(Point{before.x + 310, before.y - 20});
  desk.command("dock_drag_move", R"({"dx": 155, "dy": 0})");
  EXPECT_EQ(desk.ball().position, (Point{before.x + 300, before.y - 40}));
  desk.sim_.set_cursor(Point{before.x + 320, before.y - 20});
  desk.command("dock_drag_move", R"({"dx": -155, "dy": 0})");
  EXPECT_EQ(desk.ball().position, (Point{before.x + 310, before.y - 40}));
  desk.run_for(400ms);  // pressed: no hover restore meanwhile
  EXPECT_TRUE(desk.fields().collapsed);
  // Moves the page did not report: the poller keeps up. The drop happens
  // where the ball is, though the pointer has moved on by then.
  desk.sim_.set_cursor(Point{before.x + 610, before.y + 80});
  desk.run_for(100ms);
  EXPECT_EQ(desk.ball().position, (Point{before.x + 600, before.y + 60}));
  desk.sim_.set_cursor(Point{900, 900});
  desk.command("dock_drag_end");
  EXPECT_FALSE(desk.fields().docked);
  const PhysicalSize size = desk.main_size();
  EXPECT_EQ(desk.main().position.x, before.x + 600 + 14 - static_cast<int32_t>(size.width) / 2);
}

TEST(Dock, ABallDroppedAtAnEdgeStaysABallThoughThePointerRestsOnIt) {
  Desk desk({kScreen});
  desk.collapse_left();
  const Point before = desk.ball().position;
  desk.sim_.set_cursor(Point{before.x + 10, before.y + 20});
  desk.command("dock_drag_start");
  desk.sim_.set_cursor(Point{before.x + 10, before.y + 320});
  desk.command("dock_drag_move", R"({"dx": 0, "dy": 300})");
  desk.command("dock_hover_start");  // the moving ball passed under the pointer
  desk.command("dock_drag_end");
  desk.run_for(400ms);
  EXPECT_TRUE(desk.fields().collapsed);
  EXPECT_EQ(desk.ball().position.y, before.y + 300);
}

// The page reports the release through the web process, which can take a
// while; the pointer may have left for elsewhere by then. With the button
// up the ball stays where it was let go (it followed the pointer away and
// gave back the window there, in about one run in three of the desktop
// suite's drag to the right edge under load).
TEST(Dock, AfterTheReleaseTheBallNoLongerFollowsThePointer) {
  Desk desk({kScreen});
  desk.collapse_left();
  const Point before = desk.ball().position;
  desk.sim_.set_primary_button_down(true);
  desk.sim_.set_cursor(Point{before.x + 10, before.y + 20});
  desk.command("dock_drag_start");
  desk.sim_.set_cursor(Point{before.x + 10, before.y + 320});
  desk.command("dock_drag_move", R"({"dx": 0, "dy": 300})");
  desk.sim_.set_cursor(Point{before.x + 10, before.y + 340});
  desk.run_for(160ms);  // held: the poller keeps up with the pointer
  const Point let_go{before.x, before.y + 320};
  EXPECT_EQ(desk.ball().position, let_go);

  desk.sim_.set_primary_button_down(false);
  desk.sim_.set_cursor(Point{900, 900});
  desk.run_for(160ms);
  EXPECT_EQ(desk.ball().position, let_go);
  desk.command("dock_drag_end");
  EXPECT_TRUE(desk.fields().collapsed);
  EXPECT_EQ(desk.ball().position, let_go);
}

TEST(Dock, DragFallsBackToTheDeltasWithoutAPointerPosition) {
  Desk desk({kScreen});
  desk.collapse_left();
  const Point before = desk.ball().position;
  desk.sim_.set_cursor(std::nullopt);
  desk.command("dock_drag_start");
  desk.command("dock_drag_move", R"({"dx": 15, "dy": -40})");
  EXPECT_EQ(desk.ball().position, (Point{before.x + 15, before.y - 40}));
}

TEST(Dock, EdgesAreThoseOfTheWorkAreaUnderTheWindow) {
  // A second monitor to the right with a panel of 40 px on its left.
  const Monitor second{{1920, 0, 3840, 1080}, {1960, 0, 3840, 1080}, 1.0};
  Desk desk({kScreen, second});
  desk.move_main({2400, 300});
  desk.move_main({1965, 300});  // 5 px from the panel's edge
  EXPECT_TRUE(desk.fields().collapsed);
  EXPECT_EQ(desk.ball().position.x, 1960);
}

TEST(Dock, QuitWhileCollapsedSavesTheFlushPosition) {
  Desk desk({kScreen});
  desk.collapse_left(250);
  desk.sim_.sim_window(kMainWindowLabel)->state().position = {0, 0};  // hidden windows may report anything
  desk.sim_.tray()->spec.on_menu("quit");
  const auto saved = desk.saved_settings();
  EXPECT_EQ(saved.window.x, 0);
  EXPECT_EQ(saved.window.y, 250);
}

TEST(Dock, ACollapseDuringFullScreenShowsTheBallAnyway) {
  Desk desk({kScreen});
  desk.sim_.set_fullscreen(true);
  desk.run_for(480ms);
  desk.collapse_left();
  EXPECT_TRUE(desk.ball().visible);
  desk.run_for(480ms);  // the full-screen check then hides it
  EXPECT_FALSE(desk.ball().visible);
  desk.sim_.set_fullscreen(false);
  desk.run_for(480ms);
  EXPECT_TRUE(desk.ball().visible);
}

TEST(DockScript, WritesTheShortestScaleAndTheNames) {
  EXPECT_EQ(shell::dock_script(1.0, DockEdge::left, false),
            "window.__SCALE = 1; window.__dockState = {edge: 'left', theme: 'light'}; "
            "if (window.applyDock) window.applyDock('left', 'light')");
  EXPECT_EQ(shell::dock_script(1.25, DockEdge::bottom, true),
            "window.__SCALE = 1.25; window.__dockState = {edge: 'bottom', theme: 'dark'}; "
            "if (window.applyDock) window.applyDock('bottom', 'dark')");
}

}  // namespace
}  // namespace tessel::host
