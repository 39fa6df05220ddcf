// Retail fuel prices of Zhejiang (one row per date and fuel, written the day
// after each adjustment) and the adjustment calendars fetched per year.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/store/database.h"
#include "backend/store/migrations.h"

namespace tessel::backend::economic {

struct OilPrice {
  std::string date;  // YYYY-MM-DD
  std::string fuel;  // "92", "95" or "0"
  double price = 0;  // yuan per litre
};

std::vector<Migration> oil_migrations();

class OilStore {
 public:
  explicit OilStore(Database& db) : db_(db) {}

  // Rows on or after `first_date`, of one fuel or all, by date.
  std::vector<OilPrice> history(const std::string& first_date, const std::optional<std::string>& fuel);
  std::optional<std::string> latest_date();
  std::int64_t count();
  void insert_all(const std::vector<OilPrice>& prices);

  // The cached calendar of a year: its window dates; nothing before the
  // first fetch.
  std::optional<std::vector<std::string>> schedule(int year);
  void save_schedule(int year, const std::vector<std::string>& dates);

 private:
  Database& db_;
};

}  // namespace tessel::backend::economic
