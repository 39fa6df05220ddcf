/*
 * Keeps fuel prices and yearly window calendars in two SQLite tables. Prices cross the statement
 * interface as text through real_text and real_of, and a calendar is stored as one JSON array of
 * dates per year. Both writers replace rows with the same key, so repeating a write leaves no
 * duplicates.
 */
#include "backend/economic/oil_store.h"

#include <nlohmann/json.hpp>

#include "backend/economic/real_values.h"

namespace tessel::backend::economic {

std::vector<Migration> oil_migrations() {
  return {
      {"economic/003_oil",
       "CREATE TABLE oil_prices ("
       "  date TEXT NOT NULL,"
       "  fuel TEXT NOT NULL,"
       "  price REAL NOT NULL,"
       "  PRIMARY KEY (date, fuel));"
       "CREATE TABLE oil_schedules ("
       "  year INTEGER PRIMARY KEY,"
       "  dates TEXT NOT NULL);"},
  };
}

std::vector<OilPrice> OilStore::history(const std::string& first_date, const std::optional<std::string>& fuel) {
  auto session = db_.read();
  Statement query = session->prepare(
      "SELECT date, fuel, price FROM oil_prices WHERE date >= ? AND (? IS NULL OR fuel = ?) "
      "ORDER BY date, fuel");
  // `fuel` fills two placeholders: the first switches the filter off when it is NULL, the second
  // compares it.
  query.bind(1, first_date).bind(2, fuel).bind(3, fuel);
  std::vector<OilPrice> rows;
  while (query.step()) rows.push_back({query.column_text(0), query.column_text(1), real_of(query.column_text(2))});
  return rows;
}

std::optional<std::string> OilStore::latest_date() {
  auto session = db_.read();
  Statement query = session->prepare("SELECT max(date) FROM oil_prices");
  // An aggregate without GROUP BY yields one row even for an empty table, with NULL as the
  // maximum. The empty result therefore normally comes from the optional column read, not from
  // this check.
  if (!query.step()) return std::nullopt;
  return query.column_optional_text(0);
}

std::int64_t OilStore::count() {
  auto session = db_.lock();
  Statement query = session->prepare("SELECT count(*) FROM oil_prices");
  return query.step() ? query.column_int(0) : 0;
}

void OilStore::insert_all(const std::vector<OilPrice>& prices) {
  auto session = db_.lock();
  // One transaction covers the whole batch, so readers do not see an adjustment with only some of
  // its fuels.
  session->transaction([&] {
    for (const OilPrice& row : prices) {
      // (date, fuel) is the primary key; a second price for the same pair overwrites the first.
      session->prepare("INSERT OR REPLACE INTO oil_prices (date, fuel, price) VALUES (?, ?, ?)")
          .bind(1, row.date)
          .bind(2, row.fuel)
          .bind(3, real_text(row.price))
          .run();
    }
  });
}

std::optional<std::vector<std::string>> OilStore::schedule(int year) {
  auto session = db_.read();
  Statement query = session->prepare("SELECT dates FROM oil_schedules WHERE year = ?");
  query.bind(1, static_cast<std::int64_t>(year));
  if (!query.step()) return std::nullopt;
  // The text must be a JSON array of strings, as save_schedule writes it; anything else makes the
  // parse or the conversion throw.
  return nlohmann::json::parse(query.column_text(0)).get<std::vector<std::string>>();
}

void OilStore::save_schedule(int year, const std::vector<std::string>& dates) {
  auto session = db_.lock();
  session->prepare("INSERT OR REPLACE INTO oil_schedules (year, dates) VALUES (?, ?)")
      .bind(1, static_cast<std::int64_t>(year))
      .bind(2, nlohmann::json(dates).dump())
      .run();
}

}  // namespace tessel::backend::economic
