// What the simulated sensors measure: a daily and a yearly swing with a
// repeatable wobble, and gaps a real sensor has (a flat battery on some
// days, a dropped link for a few afternoon hours).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "backend/monitor/sensor_store.h"

namespace tessel::backend::monitor {

// How far back a new account's history reaches: a little over a year, so
// the year chart is full from January.
inline constexpr std::int64_t kSimulatedHistoryDays = 370;

std::vector<SensorHome> simulated_homes();

// The reading of a device in the hour starting at `hour_ms`, or nothing
// when the device was silent then.
std::optional<SensorSample> simulated_reading(const SensorDevice& device, std::int64_t hour_ms);

// Every reading of `devices` for the hours in [from_ms, to_ms).
std::vector<SensorSample> simulated_readings(const std::vector<SensorDevice>& devices, std::int64_t from_ms,
                                             std::int64_t to_ms);

}  // namespace tessel::backend::monitor
