/*
 * Builds the chart data of one device. history_buckets cuts the range into local-time spans that
 * end with the current one, and bucket_json walks the spans and the samples side by side to work
 * out averages and extremes. Readings stay in whole tenths until they are written to JSON, so sums
 * are exact.
 */
#include "backend/monitor/sensor_history.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "backend/monitor/local_calendar.h"
#include "backend/util/iso_time.h"

namespace tessel::backend::monitor {

using nlohmann::json;

namespace {

std::string two_digits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Running figures of one quantity in tenths.
struct Tally {
  std::int64_t sum = 0;
  int count = 0;
  std::int64_t min = 0;
  std::int64_t max = 0;

  // A missing reading changes nothing, so it does not pull the average down. The first reading
  // sets both extremes; otherwise the initial 0 would stay as the minimum of warm readings.
  void add(const std::optional<std::int64_t>& deci) {
    if (!deci) return;
    if (count == 0 || *deci < min) min = *deci;
    if (count == 0 || *deci > max) max = *deci;
    sum += *deci;
    ++count;
  }
  json average() const {
    if (count == 0) return nullptr;
    // Dividing by 100 undoes the tenths and the factor 10: readings 215, 216 and 216 sum to 647,
    // which gives 2156.67, rounded 2157, so 21.57.
    return std::round(static_cast<double>(sum) / count * 10) / 100;  // two decimals
  }
  json lowest() const { return count == 0 ? json(nullptr) : json(static_cast<double>(min) / 10); }
  json highest() const { return count == 0 ? json(nullptr) : json(static_cast<double>(max) / 10); }
};

}  // namespace

std::optional<HistoryRange> parse_history_range(std::string_view text) {
  if (text == "today") return HistoryRange::today;
  if (text == "month") return HistoryRange::month;
  if (text == "year") return HistoryRange::year;
  return std::nullopt;
}

// The result is never empty, because the current hour, day or month is included; callers may use
// front and back. At 14:20 "today" has 15 spans, "00:00" to "14:00".
std::vector<BucketSpan> history_buckets(HistoryRange range, std::int64_t now_ms) {
  const LocalParts now = local_parts(now_ms);
  std::vector<BucketSpan> spans;
  switch (range) {
    case HistoryRange::today:
      for (int hour = 0; hour <= now.hour; ++hour) {
        spans.push_back({local_instant(now.year, now.month, now.day, hour),
                         local_instant(now.year, now.month, now.day, hour + 1), two_digits(hour) + ":00"});
      }
      break;
    case HistoryRange::month:
      for (int day = 1; day <= now.day; ++day) {
        // Each end is the start of the next calendar unit, since local days and months vary in
        // length. On the last day of a month day + 1 does not exist, so local_instant has to carry
        // it into the next month.
        spans.push_back({local_instant(now.year, now.month, day, 0), local_instant(now.year, now.month, day + 1, 0),
                         std::to_string(now.month) + "/" + std::to_string(day)});
      }
      break;
    case HistoryRange::year:
      for (int month = 1; month <= now.month; ++month) {
        spans.push_back({local_instant(now.year, month, 1, 0), local_instant(now.year, month + 1, 1, 0),
                         std::to_string(month) + "月"});
      }
      break;
  }
  return spans;
}

// Needs spans and samples in ascending time order, as the samples are passed over once and never
// revisited.
json bucket_json(const std::vector<BucketSpan>& spans, const std::vector<SensorSample>& samples) {
  json buckets = json::array();
  auto next = samples.begin();
  for (const BucketSpan& span : spans) {
    Tally temperature, humidity;
    int sample_count = 0;
    while (next != samples.end() && next->hour_ms < span.start_ms) ++next;
    // A sample exactly at end_ms belongs to the next span, so none is counted twice.
    for (; next != samples.end() && next->hour_ms < span.end_ms; ++next) {
      temperature.add(next->temperature_deci);
      humidity.add(next->humidity_deci);
      ++sample_count;
    }
    buckets.push_back({{"t", format_iso_utc(span.start_ms)},
                       {"label", span.label},
                       {"temperatureAvg", temperature.average()},
                       {"humidityAvg", humidity.average()},
                       {"temperatureMin", temperature.lowest()},
                       {"temperatureMax", temperature.highest()},
                       {"humidityMin", humidity.lowest()},
                       {"humidityMax", humidity.highest()},
                       {"sampleCount", sample_count}});
  }
  return buckets;
}

}  // namespace tessel::backend::monitor
