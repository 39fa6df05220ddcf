/*
 * Reads and writes rows of any synced table, building the SQL from its SyncTable description and
 * passing rows around as JSON objects keyed by column name. The id is kept apart from those
 * values: it comes first in the column list, ahead of the described columns. Nothing here touches
 * the buckets, so code that writes or removes a row has to update them itself.
 */
#include "backend/powersync/sync_rows.h"

#include <stdexcept>

#include "backend/server/respond.h"

namespace tessel::backend {

namespace {

// Callers pass 1 as first, since result column 0 is the id. Each described column gets a key, with
// SQL NULL kept as a JSON null.
RowValues read_values(const SyncTable& table, const Statement& row, int first) {
  RowValues values = nlohmann::json::object();
  int index = first;
  for (const SyncColumn& column : table.columns) {
    if (row.is_null(index)) {
      values[column.name] = nullptr;
    } else if (column.type == SyncColumnType::integer) {
      values[column.name] = row.column_int(index);
    } else {
      values[column.name] = row.column_text(index);
    }
    ++index;
  }
  return values;
}

// Booleans, fractions, arrays and objects are stored as NULL, so flags must come as 1 or 0 and
// structured values as text.
void bind_value(Statement& statement, int index, const nlohmann::json& value) {
  if (value.is_string()) {
    statement.bind(index, value.get_ref<const std::string&>());
  } else if (value.is_number_integer()) {
    statement.bind(index, value.get<std::int64_t>());
  } else {
    statement.bind_null(index);
  }
}

void require_writable(const SyncTable& table) {
  if (!table.writable) throw std::logic_error(std::string("read-only synced table: ") + table.name);
}

}  // namespace

std::optional<RowValues> SyncRows::find(const SyncTable& table, std::string_view id) {
  Statement query = db_.prepare("SELECT " + sync_column_list(table) + " FROM " + quoted(table.name) + " WHERE " +
                                quoted("id") + " = ?");
  query.bind(1, id);
  if (!query.step()) return std::nullopt;
  return read_values(table, query, 1);
}

// Replaces the whole row: a column missing from values becomes NULL, so callers must pass the full
// row. REPLACE also deletes another row that clashes on a unique index such as project_code, so a
// project's code must be known to be free beforehand.
void SyncRows::write(const SyncTable& table, std::string_view id, const RowValues& values) {
  require_writable(table);
  // One for the id and one for each column, so three columns give "?, ?, ?, ?".
  std::string placeholders = "?";
  for (std::size_t i = 0; i < table.columns.size(); ++i) placeholders += ", ?";
  Statement insert = db_.prepare("INSERT OR REPLACE INTO " + quoted(table.name) + " (" + sync_column_list(table) +
                                 ") VALUES (" + placeholders + ")");
  insert.bind(1, id);
  int index = 2;
  for (const SyncColumn& column : table.columns) {
    const auto found = values.find(column.name);
    bind_value(insert, index++, found == values.end() ? nlohmann::json() : *found);
  }
  insert.run();
}

bool SyncRows::remove(const SyncTable& table, std::string_view id) {
  require_writable(table);
  Statement erase = db_.prepare("DELETE FROM " + quoted(table.name) + " WHERE " + quoted("id") + " = ?");
  erase.bind(1, id);
  erase.run();
  // Counts the rows of the latest statement, so no other may run in between.
  return db_.changes() > 0;
}

// The condition goes into the SQL as it stands, so outside values belong in params, which fill its
// placeholders in order.
std::vector<SyncRow> SyncRows::select(const SyncTable& table, std::string_view where,
                                      const std::vector<std::string>& params) {
  Statement query =
      db_.prepare("SELECT " + sync_column_list(table) + " FROM " + quoted(table.name) + " WHERE " + std::string(where));
  for (std::size_t i = 0; i < params.size(); ++i) query.bind(static_cast<int>(i + 1), params[i]);
  std::vector<SyncRow> rows;
  while (query.step()) rows.push_back({query.column_text(0), read_values(table, query, 1)});
  return rows;
}

// reconcile_user_bucket hashes this text to tell whether a row changed, so a change to its form
// makes unchanged rows look new and be put again.
std::string row_data_text(const RowValues& values) {
  // A PUT replaces the client's whole row and a column it does not name is
  // NULL there, so empty columns need not travel.
  nlohmann::json present = nlohmann::json::object();
  for (const auto& [name, value] : values.items()) {
    if (!value.is_null()) present[name] = value;
  }
  return dump_json(present);
}

}  // namespace tessel::backend
