// A device's samples gathered into the buckets of a chart range: the hours
// of today, the days of this month, the months of this year (local time).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "backend/monitor/sensor_store.h"

namespace tessel::backend::monitor {

enum class HistoryRange { today, month, year };

std::optional<HistoryRange> parse_history_range(std::string_view text);

struct BucketSpan {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::string label;
};

// The buckets of `range` up to and including the one that holds `now_ms`.
std::vector<BucketSpan> history_buckets(HistoryRange range, std::int64_t now_ms);

// The answer's `buckets`: one object per span, in order, with averages and
// extremes of the samples inside it (null where it holds none).
nlohmann::json bucket_json(const std::vector<BucketSpan>& spans, const std::vector<SensorSample>& samples);

}  // namespace tessel::backend::monitor
