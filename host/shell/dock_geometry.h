// Geometry of docking: the ball's size and place at an edge, where the main
// window goes flush against an edge, which edge a move touches and which
// edge a dropped ball belongs to. Pure functions over physical pixels, so
// every rule can be tested at any scale and monitor layout.
#pragma once

#include <cstdint>
#include <optional>

#include "host/platform/platform.h"
#include "host/shell/shell_config.h"

namespace tessel::shell {

inline constexpr int32_t kEdgeBand = 8;
inline constexpr int32_t kUndockDistance = 32;
inline constexpr double kBallLength = 56;  // logical, along the edge
inline constexpr double kBallDepth = 28;   // logical, across the edge

struct Placement {
  platform::Point position;
  platform::PhysicalSize size;
};

// round(logical × scale), saturated to the 32-bit range.
int32_t scaled(double logical, double scale);

// The ball at `edge`, its centre at `offset` along the edge, inside `work`.
Placement ball_placement(DockEdge edge, int64_t offset, const platform::Rect& work, double scale);

// `centre` along an edge clamped to half a ball length from the work area's
// ends; the middle of the edge when the edge is shorter than one ball.
int32_t clamp_offset(DockEdge edge, int64_t centre, const platform::Rect& work, double scale);

// The window's centre along `edge`, clamped as above.
int32_t window_offset(DockEdge edge, platform::Point outer, platform::PhysicalSize size, const platform::Rect& work,
                      double scale);

// Where a window of `size` stands flush against `edge`: its cross position
// at the edge, its position along the edge kept from `outer` but inside.
platform::Point flush_position(DockEdge edge, platform::Point outer, platform::PhysicalSize size,
                               const platform::Rect& work);

// Where a window of `size` stands beside the ball: flush against `edge`,
// centred on `offset` along it.
platform::Point beside_ball(DockEdge edge, int64_t offset, platform::PhysicalSize size, const platform::Rect& work);

// `outer` moved inside the work area where the window fits, else with its
// top-left corner at the work area's.
platform::Point keep_inside(platform::Point outer, platform::PhysicalSize size, const platform::Rect& work);

// `point` minus half of `size`, inside the work area where it fits.
platform::Point centred_on(platform::Point point, platform::PhysicalSize size, const platform::Rect& work);

// The window's corners as left, top, right, bottom.
platform::Rect outer_rect(platform::Point outer, platform::PhysicalSize size);

struct EdgeDistance {
  DockEdge edge;
  double distance;
};

// The nearest edge of the work area to a window (ties: left, right, top,
// bottom, in this order).
EdgeDistance nearest_edge(const platform::Rect& window, const platform::Rect& work);

// The edge a window at `window` touches: inside the band at an edge, or, for
// a fast move whose previous position `last_off_edge` was off that edge, at
// or past it. None when it touches none.
std::optional<DockEdge> edge_contact(const platform::Rect& window, const platform::Rect& work,
                                     const std::optional<platform::Rect>& last_off_edge);

// The edge a ball dropped at `ball` goes to, and its distance from there.
EdgeDistance drop_edge(const platform::Rect& ball, const platform::Rect& work);

}  // namespace tessel::shell
