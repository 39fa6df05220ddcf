// The habit and calendar routes under /api/checkin, for the signed-in user
// only. Numbers are computed by habit_stats.h, days by dates.h.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "backend/auth/authenticator.h"
#include "backend/checkin/habit_store.h"
#include "backend/server/http_server.h"

namespace tessel::backend::checkin {

inline constexpr int kMaxActiveHabits = 200;
inline constexpr int kMaxChecksPerDay = 999;
inline constexpr std::size_t kMaxReorderIds = 1000;

class HabitRoutes {
 public:
  HabitRoutes(Authenticator& auth, HabitStore& habits, const Clock& clock)
      : auth_(auth), habits_(habits), clock_(clock) {}

  void register_on(HttpServer& server);

 private:
  Day today() const { return shanghai_day(clock_.now()); }
  Habit require_habit(const std::string& user_id, std::int64_t id, bool allow_archived = false);

  // GET /habits and /day: the day detail; `with_can_check` adds canCheck.
  nlohmann::json day_detail(const std::string& user_id, Day date, bool with_can_check);
  nlohmann::json calendar(const std::string& user_id, Day month);

  void create(const Request& req, Response& res);
  void update(const Request& req, Response& res);
  void remove(const Request& req, Response& res);
  void reorder(const Request& req, Response& res);
  void check(const Request& req, Response& res);
  void uncheck(const Request& req, Response& res);

  Authenticator& auth_;
  HabitStore& habits_;
  const Clock& clock_;
};

// One habit record as of `date`.
nlohmann::json habit_json(const Habit& habit, const CheckCounts& counts, Day date);

}  // namespace tessel::backend::checkin
