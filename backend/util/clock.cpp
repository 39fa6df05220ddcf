/*
 * Converts between system-clock time points and whole Unix milliseconds; duration_cast truncates
 * toward zero, so finer fractions are lost.
 */
#include "backend/util/clock.h"

namespace tessel::backend {

std::int64_t to_unix_ms(TimePoint time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

TimePoint from_unix_ms(std::int64_t ms) {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(ms)));
}

}  // namespace tessel::backend
