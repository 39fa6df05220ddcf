// The tables the sync service serves, named and typed exactly as the
// client's local database declares them. Every SQL text that names a table
// or column is built from this fixed list, never from request input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel::backend {

enum class SyncColumnType { text, integer };

struct SyncColumn {
  const char* name;
  SyncColumnType type;
};

struct SyncTable {
  const char* name;
  // In declaration order, without the implicit text primary key `id`.
  std::vector<SyncColumn> columns;
  // False for tables the device only reads (`User`).
  bool writable = true;
};

const std::vector<SyncTable>& sync_tables();

// Exact, case-sensitive match ("Task", not "task"); null when unknown.
const SyncTable* find_sync_table(std::string_view name);

// The named table; throws std::logic_error for a name outside the list.
const SyncTable& sync_table(std::string_view name);

// `"id", "uuid", …` for SELECT and INSERT texts.
std::string sync_column_list(const SyncTable& table);

// The table's name as an SQL identifier.
std::string quoted(std::string_view identifier);

}  // namespace tessel::backend
