/*
 * Lists each tenth weekday of a year as formatted text, in ascending order; public holidays count
 * as working days.
 */
#include "backend/economic/oil_calendar.h"

#include <chrono>

#include "backend/checkin/dates.h"

namespace tessel::backend::economic {

std::vector<std::string> adjustment_windows(int year) {
  using namespace std::chrono;
  const sys_days first = sys_days(std::chrono::year(year) / January / 1);
  const sys_days end = sys_days(std::chrono::year(year + 1) / January / 1);
  std::vector<std::string> windows;
  // Starts at zero every year, so weekdays left over after December's last window are not carried
  // into January.
  int working_days = 0;
  for (sys_days day = first; day < end; day += days(1)) {
    const unsigned weekday = std::chrono::weekday(day).c_encoding();
    // Sunday is 0 and Saturday 6 in this encoding.
    if (weekday == 0 || weekday == 6) continue;
    if (++working_days % 10 == 0) windows.push_back(checkin::format_day(day));
  }
  return windows;
}

}  // namespace tessel::backend::economic
