/*
 * Computes each reading from the device's index and the hour alone, with no stored state, so
 * asking twice for the same hour gives the same numbers. simulated_homes supplies the fixed set of
 * devices, and simulated_readings walks a time range hour by hour, asking simulated_reading for
 * each device and leaving out the silent ones. Its result is therefore ordered by hour, then by
 * the order of the devices passed in.
 */
#include "backend/monitor/sensor_simulation.h"

#include <algorithm>
#include <cmath>

#include "backend/monitor/local_calendar.h"

namespace tessel::backend::monitor {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Multiplies and folds high bits down so that neighbouring seeds give unrelated values; the
// unsigned multiplication is meant to wrap.
double wobble(std::uint64_t seed) {
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 29;
  return static_cast<double>(x % 10'000) / 10'000.0 - 0.5;  // −0.5 … 0.5
}

struct Placement {
  double temperature_offset;
  double humidity_offset;
};

// Rooms differ: the balcony swings with the weather, the study is dry.
constexpr Placement kPlacements[] = {{0.0, 0.0}, {-0.8, 4.0}, {0.6, -8.0}, {-3.0, 10.0}};

}  // namespace

std::vector<SensorHome> simulated_homes() {
  // The last field is the index, which runs on across homes: the balcony sensor is 3 although it
  // comes first in its home. Placement, gaps and seed all depend on it.
  return {
      {"home-1",
       "我的家",
       {{"blt.3.1ae2f0c8a001", "home-1", "客厅温湿度计", std::nullopt, 86, 0},
        {"blt.3.1ae2f0c8a002", "home-1", "卧室温湿度计", std::nullopt, 41, 1},
        {"wifi.5.33d0e6b7c003", "home-1", "书房空气检测仪", std::nullopt, std::nullopt, 2}}},
      {"home-2", "老家", {{"blt.3.1ae2f0c8a004", "home-2", "阳台温湿度计", std::nullopt, 12, 3}}},
  };
}

std::optional<SensorSample> simulated_reading(const SensorDevice& device, std::int64_t hour_ms) {
  const LocalParts local = local_parts(hour_ms);
  const std::int64_t day = local_day_serial(hour_ms);
  // The bedroom sensor's battery runs flat every ninth day.
  if (device.index == 1 && day % 9 == 4) return std::nullopt;
  // The living-room sensor loses its link on some afternoons.
  if (device.index == 0 && day % 4 == 1 && local.hour >= 13 && local.hour <= 15) return std::nullopt;

  const std::size_t placement_index = static_cast<std::size_t>(device.index) % std::size(kPlacements);
  const Placement& placement = kPlacements[placement_index];
  // Zero at day 105 of the 365-day cycle and highest about 91 days later. The daily term below is
  // zero at 9:00, highest at 15:00 and lowest at 3:00.
  const double season = std::sin(2 * kPi * static_cast<double>((day % 365) - 105) / 365.0);
  const double daily = std::sin(2 * kPi * static_cast<double>(local.hour - 9) / 24.0);
  // Indices 0 to 3, even with the 17 added for humidity, stay below the factor 31, so different
  // hours and devices do not share a seed.
  const std::uint64_t seed =
      static_cast<std::uint64_t>(hour_ms / kHourMs) * 31 + static_cast<std::uint64_t>(device.index);
  const double outdoor = device.index == 3 ? 2.5 : 1.0;  // the balcony follows the weather more
  const double temperature =
      20.5 + placement.temperature_offset + 7 * outdoor * season + 2.2 * outdoor * daily + wobble(seed);
  const double humidity =
      std::clamp(55 + placement.humidity_offset - 8 * season - 6 * daily + 6 * wobble(seed + 17), 15.0, 98.0);

  SensorSample sample;
  sample.did = device.did;
  sample.hour_ms = hour_ms;
  sample.temperature_deci = std::llround(temperature * 10);
  sample.humidity_deci = std::llround(humidity * 10);
  return sample;
}

std::vector<SensorSample> simulated_readings(const std::vector<SensorDevice>& devices, std::int64_t from_ms,
                                             std::int64_t to_ms) {
  std::vector<SensorSample> samples;
  // A start inside an hour skips that hour: from 10:30 to 12:30 gives 11:00 and 12:00.
  for (std::int64_t hour = floor_hour(from_ms); hour < to_ms; hour += kHourMs) {
    if (hour < from_ms) continue;
    for (const SensorDevice& device : devices) {
      if (auto sample = simulated_reading(device, hour)) samples.push_back(*sample);
    }
  }
  return samples;
}

}  // namespace tessel::backend::monitor
