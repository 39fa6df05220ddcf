// Monitors, work areas and top-level windows on the real Win32 calls
// (under Wine: its X11 desktop), through the platform interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "host/platform/win32/monitors.h"
#include "host/platform/win32/native_window.h"
#include "host/platform/win32/win32_platform.h"

namespace tessel::platform::win32 {
namespace {

// Each test builds its own platform without web views and drives it through the platform
// interface, casting to NativeWindow only where a raw HWND is needed. Setters are checked by
// reading the value back and by the events they raise. On the thread that made the platform both
// happen before the call returns, so only the threading test runs the loop. `inside` serves the
// monitor test and also rejects empty rectangles.
bool inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom && inner.width() > 0 && inner.height() > 0;
}

TEST(Monitors, WorkAreasLieInsideTheirMonitorsAndAFarPointFindsTheNearest) {
  auto platform = make_win32_platform_without_web_views();
  const auto monitors = all_monitors();
  ASSERT_FALSE(monitors.empty());
  for (const Monitor& monitor : monitors) {
    EXPECT_TRUE(inside(monitor.work_area, monitor.bounds));
    EXPECT_GT(monitor.scale, 0.0);
  }
  const Monitor& first = monitors.front();
  EXPECT_EQ(platform->monitor_from_point({first.bounds.left + 1, first.bounds.top + 1}), first);
  // Far to the left and below any real screen, so no monitor contains the point; the answer still
  // has to be one of the enumerated monitors.
  const auto nearest = platform->monitor_from_point({-1'000'000, 1'000'000});
  ASSERT_TRUE(nearest) << "the nearest monitor, never none";
  EXPECT_NE(std::find(monitors.begin(), monitors.end(), *nearest), monitors.end());
  EXPECT_TRUE(platform->cursor_position());
}

// Both users of this spec rely on the label "main". The minimum size lies below the 300 x 533 that
// the geometry test asks for, so it does not hold that request back.
WindowSpec main_spec() {
  WindowSpec spec;
  spec.label = "main";
  spec.title = "Tessel";
  spec.page = "index.html";
  spec.width = 323;
  spec.height = 574;
  spec.min_width = 242;
  spec.min_height = 430;
  return spec;
}

TEST(Windows, GeometryAndMoveEventsAreInPhysicalPixels) {
  auto platform = make_win32_platform_without_web_views();
  Status status = Status::ok();
  Window* window = platform->create_window(main_spec(), &status);
  ASSERT_TRUE(window) << status.text();
  EXPECT_EQ(platform->window("main"), window);
  // The label is taken by the first window, so the second call has to return null and leave the
  // first one usable.
  EXPECT_EQ(platform->create_window(main_spec(), &status), nullptr) << "labels are unique";

  std::vector<Point> moves;
  std::vector<PhysicalSize> sizes;
  int closes = 0;
  window->set_handlers(
      {[&](Point p) { moves.push_back(p); }, [&](PhysicalSize s) { sizes.push_back(s); }, [&] { ++closes; }});

  const double scale = window->scale_factor().value_or(0);
  ASSERT_GT(scale, 0);
  ASSERT_TRUE(window->set_client_size_logical(300, 533));
  // Logical sizes are multiplied by the scale and rounded to the nearest pixel: at a scale of
  // 1.25, 300 x 533 becomes 375 x 666 (from 666.25).
  const PhysicalSize expected{static_cast<uint32_t>(std::lround(300 * scale)),
                              static_cast<uint32_t>(std::lround(533 * scale))};
  EXPECT_EQ(window->client_size(), expected);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back(), expected) << "the resize event carries the client size";
  const auto outer = window->outer_size();
  ASSERT_TRUE(outer);
  // The outer size includes the frame, so it may equal the client size but not fall below it.
  EXPECT_GE(outer->width, expected.width);
  EXPECT_GE(outer->height, expected.height);

  ASSERT_TRUE(window->set_client_size_physical({400, 711}));
  EXPECT_EQ(window->client_size(), (PhysicalSize{400, 711}));

  const Monitor monitor = *platform->monitor_from_point({0, 0});
  // Measured from the corner of the work area, so the window lands on this monitor wherever its
  // origin is, and the current and nearest monitor below must both be this one.
  const Point target{monitor.work_area.left + 37, monitor.work_area.top + 23};
  ASSERT_TRUE(window->set_outer_position(target));
  EXPECT_EQ(window->outer_position(), target);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back(), target) << "on_moved reports the outer top-left corner";
  EXPECT_EQ(window->current_monitor(), monitor);
  EXPECT_EQ(window->nearest_monitor(), monitor);

  ASSERT_TRUE(window->show());
  EXPECT_EQ(window->is_visible(), true);
  EXPECT_EQ(window->is_minimized(), false);
  ASSERT_TRUE(window->hide());
  EXPECT_EQ(window->is_visible(), false);

  // Closing by the frame only asks the handler; the window stays.
  auto* native = static_cast<NativeWindow*>(window);
  // A message sent to a window of the same thread goes straight to its procedure, so the close
  // count is up to date on the next line without pumping.
  SendMessageW(native->handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(IsWindow(native->handle()));

  EXPECT_FALSE(window->evaluate_script("1")) << "no web view to run it";
  // Zoom is accepted even without a web view to apply it to, but a factor of 0 is refused.
  EXPECT_TRUE(window->set_zoom(0.8));
  EXPECT_FALSE(window->set_zoom(0));
}

TEST(Windows, OperationsFromAnotherThreadRunOnTheLoop) {
  auto platform = make_win32_platform_without_web_views();
  Status status = Status::ok();
  Window* window = platform->create_window(main_spec(), &status);
  ASSERT_TRUE(window);
  std::optional<Point> seen;
  bool ran_on_loop = false;
  // The worker's window calls are carried out by the loop, which only starts with run() below.
  // quit() comes last because the calls before it still need a running loop.
  std::thread worker([&] {
    window->set_outer_position({120, 80});
    seen = window->outer_position();
    platform->run_on_loop([&] { ran_on_loop = platform->is_loop_thread(); });
    platform->quit(0);
  });
  const Status ended = platform->run();
  // Joining first orders the worker's write to `seen` before the checks below, so a plain variable
  // will do.
  worker.join();
  EXPECT_TRUE(ended.is_ok()) << ended.text();
  EXPECT_EQ(seen, (Point{120, 80}));
  EXPECT_TRUE(ran_on_loop);
  // After the loop has ended, a waiting caller is not left waiting forever.
  std::thread late([&] { EXPECT_FALSE(window->show()); });
  late.join();
}

TEST(Windows, TheDockWindowIsAToolWindowOnTopThatTakesNoFocus) {
  auto platform = make_win32_platform_without_web_views();
  WindowSpec spec;
  spec.label = "dock";
  spec.page = "dock.html";
  spec.decorations = false;
  spec.resizable = false;
  spec.transparent = true;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.shadow = false;
  spec.focus_on_show = false;
  Status status = Status::ok();
  auto* window = static_cast<NativeWindow*>(platform->create_window(spec, &status));
  ASSERT_TRUE(window) << status.text();
  // Read from the real window, not from the spec: a tool window gets no taskbar button, and
  // WS_EX_NOACTIVATE keeps a click from activating it.
  const auto ex_style = GetWindowLongPtrW(window->handle(), GWL_EXSTYLE);
  EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
  EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex_style & WS_EX_NOACTIVATE);
  // WS_CAPTION combines two bits, WS_BORDER and WS_DLGFRAME, so a window with just a thin border
  // would fail here too.
  EXPECT_FALSE(GetWindowLongPtrW(window->handle(), GWL_STYLE) & WS_CAPTION);
}

}  // namespace
}  // namespace tessel::platform::win32
