#include <gtest/gtest.h>

#include "host/platform/gtk/monitor_geometry.h"

namespace tessel::platform::gtk {
namespace {

// A 1920 × 1080 monitor with a 40 px panel, and a 1280 × 1024 one to its left.
const Monitor kMain{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};
const Monitor kLeft{{-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}, 1.0};

TEST(MonitorGeometry, PointPicksContainingElseNearestMonitor) {
  std::vector<Monitor> monitors{kMain, kLeft};
  struct Case {
    Point point;
    Monitor expected;
  };
  const Case cases[] = {
      {{10, 10}, kMain},     {{0, 0}, kMain},  // left edge belongs to the main monitor
      {{-1, 0}, kLeft},                        // right edges are exclusive
      {{-5000, 500}, kLeft}, {{5000, -300}, kMain},
      {{-10, 1070}, kMain},  // below the shorter left monitor, main is nearer
      {{-300, 1100}, kLeft},
  };
  for (const Case& c : cases)
    EXPECT_EQ(monitor_nearest_point(monitors, c.point), c.expected) << c.point.x << "," << c.point.y;
  EXPECT_EQ(monitor_nearest_point({}, Point{0, 0}), std::nullopt);
}

TEST(MonitorGeometry, WindowPicksLargestOverlapElseNearest) {
  std::vector<Monitor> monitors{kMain, kLeft};
  EXPECT_EQ(monitor_overlapping(monitors, Rect{-100, 10, 300, 300}), kMain);
  EXPECT_EQ(monitor_overlapping(monitors, Rect{-300, 10, 100, 300}), kLeft);
  EXPECT_EQ(monitor_overlapping(monitors, Rect{3000, 10, 3300, 300}), std::nullopt);
  EXPECT_EQ(monitor_nearest_window(monitors, Rect{3000, 10, 3300, 300}), kMain);
  EXPECT_EQ(monitor_nearest_window(monitors, Rect{-9000, 10, -8700, 300}), kLeft);
  // A window that was never sized is a point.
  EXPECT_EQ(monitor_nearest_window(monitors, Rect{-20, 5, -20, 5}), kLeft);
}

TEST(MonitorGeometry, PhysicalPixelsSaturate) {
  EXPECT_EQ(to_physical(323, 2), 646);
  EXPECT_EQ(to_physical(-7, 2), -14);
  EXPECT_EQ(to_physical(2e9, 2), INT32_MAX);
  EXPECT_EQ(to_physical(-2e9, 2), INT32_MIN);
}

}  // namespace
}  // namespace tessel::platform::gtk
