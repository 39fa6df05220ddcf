/*
 * Checks the arithmetic behind the host window's size and position: rounding to physical pixels,
 * bounding the start width, fitting a saved position to a work area and correcting a drag to 9:16.
 * The larger tests loop over tables, where SCOPED_TRACE identifies the failing row because all
 * rows share the same assertion lines. No state passes between tests, so their order is free. A
 * Rect holds edges rather than sizes, so its width is the third value minus the first.
 */
#include "host/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessel::host {
namespace {

using platform::PhysicalSize;
using platform::Point;
using platform::Rect;

// Halves round away from zero, so 1.5 gives 2 and -1.5 gives -2. NaN and values beyond int32_t
// need their own results because a plain cast of either is undefined in C++.
TEST(Geometry, PhysicalConversionRoundsAndSaturates) {
  EXPECT_EQ(to_physical(1.5), 2);
  EXPECT_EQ(to_physical(-1.5), -2);
  EXPECT_EQ(to_physical(403.75), 404);
  EXPECT_EQ(to_physical(std::nan("")), 0);
  EXPECT_EQ(to_physical(1e12), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(to_physical(-1e12), std::numeric_limits<int32_t>::min());
}

// The height comes from the width after clamping to 242..620: a stored 1000 becomes 620, and 620 *
// 16 / 9 = 1102.2 gives 1102.
TEST(Geometry, StartWidthIsClampedAndHeightFollowsNineBySixteen) {
  struct Case {
    double stored, width, height;
  };
  for (const Case& c : {Case{323, 323, 574}, Case{1000, 620, 1102}, Case{100, 242, 430}, Case{242, 242, 430},
                        Case{620, 620, 1102}, Case{405, 405, 720}}) {
    SCOPED_TRACE(c.stored);
    double w = clamp_start_width(c.stored);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(design_height(w), c.height);
  }
  EXPECT_NEAR(zoom_for_width(323), 0.7975, 1e-4);
}

TEST(Geometry, SavedPositionIsClampedIntoTheWorkArea) {
  const Rect work{0, 0, 1920, 1040};  // a task bar of 40 px at the bottom
  struct Case {
    Point saved;
    int32_t w, h;
    Point expected;
  };
  // When the window is larger than the area, the top-left limit wins: 1040 - 1148 = -108 would be
  // the lowest top edge, so y becomes 0.
  const Case cases[] = {
      {{100, 100}, 323, 574, {100, 100}},     // fits: unchanged
      {{5000, 5000}, 323, 574, {1597, 466}},  // far outside: bottom-right corner
      {{-5000, -20}, 323, 574, {0, 0}},       // left of and above the monitor
      {{1800, 900}, 646, 1148, {1274, 0}},    // at scale 2 the window is taller than the area
      {{10, 10}, 2000, 1100, {0, 0}},         // wider than the area: top-left inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.saved.x << "," << c.saved.y);
    EXPECT_EQ(clamp_to_work_area(c.saved, c.w, c.h, work), c.expected);
  }
  // A second monitor left of the primary one, with negative coordinates.
  const Rect left_monitor{-1280, 0, 0, 984};
  EXPECT_EQ(clamp_to_work_area({-100, 500}, 404, 718, left_monitor), (Point{-404, 266}));
  EXPECT_EQ(clamp_to_work_area({INT32_MAX, INT32_MIN}, 404, 718, left_monitor), (Point{-404, 0}));
}

TEST(Geometry, MaxHeightIsNinetyFivePercentTruncated) {
  EXPECT_EQ(max_height_of(1040), 988u);
  EXPECT_EQ(max_height_of(1001), 950u);  // 950.95 truncates
  EXPECT_EQ(max_height_of(0), 0u);
  EXPECT_EQ(max_height_of(-10), 0u);
}

TEST(Geometry, ResizeRuleKeepsNineBySixteen) {
  struct Case {
    const char* what;
    PhysicalSize client;
    double scale;
    uint32_t max_height;
    std::optional<PhysicalSize> expected;
  };
  // The width leads and the height follows, until the height limit reverses this: 700 wide wants
  // 1244, so 988 is used and 988 * 9 / 16 = 555.75 truncates to 555. Feeding 555 by 988 back in
  // asks for 986, within the tolerance of 2, so a corrected size stays put.
  const Case cases[] = {
      {"wider drag makes it taller", {400, 574}, 1.0, 988, PhysicalSize{400, 711}},
      {"already in proportion", {405, 720}, 1.0, 988, std::nullopt},
      {"within tolerance 2 at scale 1", {405, 722}, 1.0, 988, std::nullopt},
      {"just past tolerance at scale 1", {405, 723}, 1.0, 988, PhysicalSize{405, 720}},
      {"tolerance 3 at scale 1.25", {506, 902}, 1.25, 1200, std::nullopt},
      {"tolerance 3 at scale 1.25, off by 4", {506, 903}, 1.25, 1200, PhysicalSize{506, 899}},
      {"tall drag capped at max height", {700, 600}, 1.0, 988, PhysicalSize{555, 988}},
      {"below the minimum width", {100, 178}, 1.0, 988, PhysicalSize{216, 384}},
      {"minimum at scale 2", {300, 533}, 2.0, 2000, PhysicalSize{432, 768}},
      {"minimum does not fit the height", {100, 178}, 2.0, 700, PhysicalSize{393, 700}},
      {"fallback max height", {800, 600}, 1.0, 1026, PhysicalSize{577, 1026}},
      {"zero width ignored", {0, 600}, 1.0, 988, std::nullopt},
      {"zero height ignored", {600, 0}, 1.0, 988, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resize_target(c.client, c.scale, c.max_height), c.expected);
  }
}

// Physical pixels are divided by the scale before clamping, so 646 at scale 2 is stored as 323 and
// not cut to 620.
TEST(Geometry, SavedWidthIsLogicalAndClamped) {
  EXPECT_EQ(saved_width(646, 2.0), 323);
  EXPECT_EQ(saved_width(3000, 1.0), 620);
  EXPECT_EQ(saved_width(100, 1.0), 242);
  EXPECT_DOUBLE_EQ(saved_width(504, 1.5), 336);
}

}  // namespace
}  // namespace tessel::host
