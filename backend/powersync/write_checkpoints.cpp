#include "backend/powersync/write_checkpoints.h"

#include <algorithm>

namespace tessel::backend {

std::int64_t create_write_checkpoint(Connection& db, std::string_view user_id, std::string_view client_id,
                                     std::int64_t now_ms) {
  Statement last = db.prepare("SELECT value FROM ps_counter WHERE name = 'write_checkpoint'");
  const std::int64_t previous = last.step() ? last.column_int(0) : 0;
  // Never below the clock either, so ids keep increasing even over a
  // database that was replaced by an empty one.
  const std::int64_t next = std::max(previous + 1, now_ms);
  Statement counter = db.prepare(
      "INSERT INTO ps_counter (name, value) VALUES ('write_checkpoint', ?) "
      "ON CONFLICT (name) DO UPDATE SET value = excluded.value");
  counter.bind(1, next).run();
  Statement record = db.prepare(
      "INSERT INTO ps_write_checkpoint (user_id, client_id, checkpoint) VALUES (?, ?, ?) "
      "ON CONFLICT (user_id, client_id) DO UPDATE SET checkpoint = excluded.checkpoint");
  record.bind(1, user_id).bind(2, client_id).bind(3, next).run();
  // Client ids are the caller's choice: keep only the user's most recent
  // ones, so a loop of made-up ids cannot grow the table without bound.
  Statement prune = db.prepare(
      "DELETE FROM ps_write_checkpoint WHERE user_id = ?1 AND client_id NOT IN "
      "(SELECT client_id FROM ps_write_checkpoint WHERE user_id = ?1 ORDER BY checkpoint DESC LIMIT ?2)");
  prune.bind(1, user_id).bind(2, kMaxWriteCheckpointClients).run();
  return next;
}

std::optional<std::int64_t> current_write_checkpoint(Connection& db, std::string_view user_id,
                                                     std::string_view client_id) {
  if (client_id.empty()) return std::nullopt;
  Statement query = db.prepare("SELECT checkpoint FROM ps_write_checkpoint WHERE user_id = ? AND client_id = ?");
  query.bind(1, user_id).bind(2, client_id);
  if (!query.step()) return std::nullopt;
  return query.column_int(0);
}

}  // namespace tessel::backend
