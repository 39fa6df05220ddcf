// The server's copies of the synced tables, keyed by the client's row ids.
// `User` is a view of the accounts, so its rows always mirror them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/powersync/sync_schema.h"
#include "backend/store/database.h"

namespace tessel::backend {

// Every column of the table (null for SQL NULL), the id excluded.
using RowValues = nlohmann::json;

struct SyncRow {
  std::string id;
  RowValues values;
};

// Works on a connection the caller has locked (usually inside a transaction).
class SyncRows {
 public:
  explicit SyncRows(Connection& db) : db_(db) {}

  std::optional<RowValues> find(const SyncTable& table, std::string_view id);
  // Inserts or replaces the whole row; `values` holds every column.
  void write(const SyncTable& table, std::string_view id, const RowValues& values);
  // True when a row was deleted.
  bool remove(const SyncTable& table, std::string_view id);
  // Rows matching `where`, an SQL condition written by the caller with `?`
  // placeholders for `params` (never request text).
  std::vector<SyncRow> select(const SyncTable& table, std::string_view where, const std::vector<std::string>& params);

 private:
  Connection& db_;
};

// The row's columns as the JSON text the client stores (`data` of a PUT),
// without the empty ones.
std::string row_data_text(const RowValues& values);

}  // namespace tessel::backend
