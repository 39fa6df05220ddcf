// Retail fuel prices in mainland China may change every ten working days.
// The stand-in provider derives a year's windows from that rule (weekends
// count as non-working; public holidays are ignored).
#pragma once

#include <string>
#include <vector>

namespace tessel::backend::economic {

// Window dates of `year` ("YYYY-MM-DD"), ascending.
std::vector<std::string> adjustment_windows(int year);

}  // namespace tessel::backend::economic
