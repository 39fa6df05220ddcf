/*
 * Turns edges, offsets and sizes into positions, and rectangles back into edges, without keeping
 * any state. Sums and differences of coordinates run in 64 bits or in double, and positions are
 * saturated to 32 bits only when they are stored. Window placement narrows step by step:
 * beside_ball centres on the ball's offset, flush_position pins the result to the edge, and
 * keep_inside bounds it to the work area. In the other direction, edge_contact judges a moving
 * window, nearest_edge its plain distances, and drop_edge a released ball.
 */
#include "host/shell/dock_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tessel::shell {

using platform::PhysicalSize;
using platform::Point;
using platform::Rect;

namespace {

// Coordinates plus unsigned sizes can leave the 32-bit range: 2,000,000,000 + 400,000,000 becomes
// 2,147,483,647 here instead of wrapping to a negative position.
int32_t saturate(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// clamp(value, low, max(high, low)): inside when it fits, else at `low`.
int64_t clamp_inside(int64_t value, int64_t low, int64_t high) { return std::clamp(value, low, std::max(high, low)); }

// The left and right edges run vertically, so an offset along them is a y; along top and bottom it
// is an x.
bool along_vertical(DockEdge edge) { return edge == DockEdge::left || edge == DockEdge::right; }

}  // namespace

int32_t scaled(double logical, double scale) {
  const double value = std::round(logical * scale);
  // NaN would fail both comparisons below and reach the cast, which is undefined for it.
  // Infinities are caught by the comparisons and saturate.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

Placement ball_placement(DockEdge edge, int64_t offset, const Rect& work, double scale) {
  const bool vertical = along_vertical(edge);
  // At scale 1.5 on the left edge the ball is 42 wide and 84 high, so offset 360 puts its top at
  // 360 - 42 = 318. On top or bottom the two dimensions swap.
  const int64_t w = scaled(vertical ? kBallDepth : kBallLength, scale);
  const int64_t h = scaled(vertical ? kBallLength : kBallDepth, scale);
  const int64_t y = clamp_inside(offset - h / 2, work.top, int64_t{work.bottom} - h);
  const int64_t x = clamp_inside(offset - w / 2, work.left, int64_t{work.right} - w);
  Point position;
  // Only the coordinate along the edge comes from the offset; the other is fixed by the work area.
  switch (edge) {
    case DockEdge::left: position = {work.left, saturate(y)}; break;
    case DockEdge::right: position = {saturate(int64_t{work.right} - w), saturate(y)}; break;
    case DockEdge::top: position = {saturate(x), work.top}; break;
    case DockEdge::bottom: position = {saturate(x), saturate(int64_t{work.bottom} - h)}; break;
  }
  // A negative scale gives negative sizes, which the unsigned cast would turn into huge ones.
  return {position,
          PhysicalSize{static_cast<uint32_t>(std::max<int64_t>(w, 0)), static_cast<uint32_t>(std::max<int64_t>(h, 0))}};
}

int32_t clamp_offset(DockEdge edge, int64_t centre, const Rect& work, double scale) {
  const int64_t half = scaled(kBallLength * 0.5, scale);
  const int64_t low = (along_vertical(edge) ? int64_t{work.top} : int64_t{work.left}) + half;
  const int64_t high = (along_vertical(edge) ? int64_t{work.bottom} : int64_t{work.right}) - half;
  // std::clamp is undefined when low exceeds high. With a work area from 0 to 50 and a half length
  // of 35, low is 35 and high 15, giving the middle, 25.
  if (low > high) return saturate((low + high) / 2);
  return saturate(std::clamp(centre, low, high));
}

int32_t window_offset(DockEdge edge, Point outer, PhysicalSize size, const Rect& work, double scale) {
  const int64_t centre = along_vertical(edge) ? int64_t{outer.y} + size.height / 2 : int64_t{outer.x} + size.width / 2;
  return clamp_offset(edge, centre, work, scale);
}

Point flush_position(DockEdge edge, Point outer, PhysicalSize size, const Rect& work) {
  // Both axes are bounded first, then the one across the edge is replaced. A window wider than the
  // work area therefore still meets the right edge, with its left side hanging out.
  const Point inside = keep_inside(outer, size, work);
  switch (edge) {
    case DockEdge::left: return {work.left, inside.y};
    case DockEdge::right: return {saturate(int64_t{work.right} - size.width), inside.y};
    case DockEdge::top: return {inside.x, work.top};
    case DockEdge::bottom: return {inside.x, saturate(int64_t{work.bottom} - size.height)};
  }
  // Reached only for a value outside the enum.
  return inside;
}

Point beside_ball(DockEdge edge, int64_t offset, PhysicalSize size, const Rect& work) {
  const int64_t w = size.width, h = size.height;
  // The offset is used for both axes because flush_position discards the one across the edge.
  // Offset 360 and height 574 give y = 73.
  const Point along{saturate(offset - w / 2), saturate(offset - h / 2)};
  return flush_position(edge, along, size, work);
}

Point keep_inside(Point outer, PhysicalSize size, const Rect& work) {
  const int64_t w = size.width, h = size.height;
  return {saturate(clamp_inside(outer.x, work.left, int64_t{work.right} - w)),
          saturate(clamp_inside(outer.y, work.top, int64_t{work.bottom} - h))};
}

Point centred_on(Point point, PhysicalSize size, const Rect& work) {
  const int64_t w = size.width, h = size.height;
  return keep_inside({saturate(int64_t{point.x} - w / 2), saturate(int64_t{point.y} - h / 2)}, size, work);
}

Rect outer_rect(Point outer, PhysicalSize size) {
  return {outer.x, outer.y, saturate(int64_t{outer.x} + size.width), saturate(int64_t{outer.y} + size.height)};
}

EdgeDistance nearest_edge(const Rect& window, const Rect& work) {
  // The order must match DockEdge's values, since the winning index is cast to the enum. Distances
  // are absolute, so a window 5 pixels past an edge counts as 5 away.
  const double distances[] = {
      std::fabs(static_cast<double>(window.left) - work.left),
      std::fabs(static_cast<double>(work.right) - window.right),
      std::fabs(static_cast<double>(window.top) - work.top),
      std::fabs(static_cast<double>(work.bottom) - window.bottom),
  };
  size_t best = 0;
  for (size_t i = 1; i < 4; ++i)
    if (distances[i] < distances[best]) best = i;
  return {static_cast<DockEdge>(best), distances[best]};
}

std::optional<DockEdge> edge_contact(const Rect& window, const Rect& work, const std::optional<Rect>& last) {
  const int64_t band = kEdgeBand;
  const int64_t x = window.left, y = window.top, right = window.right, bottom = window.bottom;
  const int64_t L = work.left, T = work.top, R = work.right, B = work.bottom;
  // With L = 0, a left side at 0 to 8 touches. At -120 it touches only if the last position was
  // beyond 8, meaning the move jumped the band; a window already hanging over the edge does not
  // count. The other edges mirror this, and in a corner left and right win over top and bottom.
  if ((L <= x && x <= L + band) || (last && x <= L + band && last->left > L + band)) return DockEdge::left;
  if ((R - band <= right && right <= R) || (last && right > R && last->right < R - band)) return DockEdge::right;
  if ((T <= y && y <= T + band) || (last && y <= T + band && last->top > T + band)) return DockEdge::top;
  if ((B - band <= bottom && bottom <= B) || (last && bottom > B && last->bottom < B - band)) return DockEdge::bottom;
  return std::nullopt;
}

EdgeDistance drop_edge(const Rect& ball, const Rect& work) {
  const int64_t dl = std::llabs(int64_t{work.left} - ball.left);
  const int64_t dr = std::llabs(int64_t{work.right} - ball.right);
  const int64_t dt = std::llabs(int64_t{work.top} - ball.top);
  const int64_t db = std::llabs(int64_t{work.bottom} - ball.bottom);
  DockEdge edge = DockEdge::left;
  // The strict comparisons settle ties in favour of left, then right, top and bottom, as in
  // nearest_edge. The chosen edge is thus one with the smallest distance, which is what gets
  // returned.
  if (db < std::min({dl, dr, dt})) edge = DockEdge::bottom;
  else if (dt < std::min(dl, dr)) edge = DockEdge::top;
  else if (dr < dl) edge = DockEdge::right;
  return {edge, static_cast<double>(std::min({dl, dr, dt, db}))};
}

}  // namespace tessel::shell
