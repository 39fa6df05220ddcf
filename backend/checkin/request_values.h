// Reading the parts of a check-in request that are not JSON members: ids in
// the path and the date or month of the query.
#pragma once

#include "backend/server/http_message.h"

#include <cstdint>
#include <string>

#include "backend/checkin/dates.h"

namespace tessel::backend::checkin {

// The path group `index` as a positive id; anything else is a 404 with
// `not_found_message`, the same answer as an id of another user.
std::int64_t path_id(const Request& req, std::size_t index, const std::string& not_found_message);

// The query parameter `name` ("YYYY-MM-DD"); absent or empty gives `fallback`.
Day query_day(const Request& req, const char* name, Day fallback);

// The query parameter `name` ("YYYY-MM") as its 1st; absent or empty gives
// the month of `fallback`.
Day query_month(const Request& req, const char* name, Day fallback);

}  // namespace tessel::backend::checkin
