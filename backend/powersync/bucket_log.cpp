/*
 * Stores each user's sync bucket as a log of operations, with a running total per bucket and a
 * table of the operation that currently holds each key. A put or remove looks up that current
 * operation, turns it into a MOVE, appends the new one and updates the key table. These steps
 * depend on each other, so they must share the caller's transaction. The read functions return a
 * bucket's totals and a range of its log, and fold_moves shortens such a range without changing
 * its checksum sum.
 */
#include "backend/powersync/bucket_log.h"

#include <sodium.h>

#include <array>
#include <cstring>

namespace tessel::backend {

namespace {

constexpr std::string_view kBucketPrefix = "tasks/";
// Taking sums modulo 2^32 in SQLite's 64-bit integers gives the same result as wrapping uint32_t
// addition.
constexpr std::int64_t kChecksumModulus = std::int64_t{1} << 32;

// Unkeyed hash at libsodium's shortest length, 16 bytes, which is enough for the 4 and 8 bytes the
// callers take from it.
std::array<unsigned char, crypto_generichash_BYTES_MIN> digest(std::string_view text) {
  std::array<unsigned char, crypto_generichash_BYTES_MIN> out{};
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr,
                     0);
  return out;
}

// Any 32-bit value serves as an operation's checksum; a hash of its content
// keeps them spread out.
std::uint32_t op_checksum(std::string_view op, std::string_view type, std::string_view id, std::string_view data) {
  std::string text;
  text.reserve(op.size() + type.size() + id.size() + data.size() + 3);
  // The newlines keep the fields apart, so type "ab" with id "c" doesn't hash like type "a" with
  // id "bc".
  text.append(op).append("\n").append(type).append("\n").append(id).append("\n").append(data);
  const auto bytes = digest(text);
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

}  // namespace

std::string bucket_for_user(std::string_view user_id) { return std::string(kBucketPrefix) + std::string(user_id); }

std::optional<std::string> user_of_bucket(std::string_view bucket) {
  // The bare prefix "tasks/" names no user and is refused too.
  if (!bucket.starts_with(kBucketPrefix) || bucket.size() == kBucketPrefix.size()) return std::nullopt;
  return std::string(bucket.substr(kBucketPrefix.size()));
}

// The first 8 digest bytes read as a signed number, which fits an SQLite integer column.
std::int64_t data_hash(std::string_view data) {
  const auto bytes = digest(data);
  std::int64_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

std::optional<BucketLog::Held> BucketLog::held(const std::string& bucket, std::string_view type, std::string_view id) {
  Statement query =
      db_.prepare("SELECT op_id, data_hash FROM ps_bucket_row WHERE bucket = ? AND object_type = ? AND object_id = ?");
  query.bind(1, bucket).bind(2, type).bind(3, id);
  if (!query.step()) return std::nullopt;
  return Held{query.column_int(0), query.column_int(1)};
}

// The operation keeps its id and checksum, so the bucket's totals stay right without an update
// here.
void BucketLog::retire(std::int64_t op_id) {
  Statement update = db_.prepare("UPDATE ps_op SET op = 'MOVE', data = NULL WHERE op_id = ?");
  update.bind(1, op_id).run();
}

// Adds one operation to the log and then to the bucket's totals; both must succeed together, or
// the stored checksum no longer matches the log. The key table is left to the callers.
std::int64_t BucketLog::append(const std::string& bucket, std::string_view op, std::string_view type,
                               std::string_view id, std::optional<std::string_view> data, std::uint32_t checksum) {
  Statement insert = db_.prepare(
      "INSERT INTO ps_op (bucket, op, object_type, object_id, data, checksum) VALUES (?, ?, ?, ?, ?, ?) "
      "RETURNING op_id");
  insert.bind(1, bucket).bind(2, op).bind(3, type).bind(4, id);
  if (data) {
    insert.bind(5, *data);
  } else {
    insert.bind_null(5);
  }
  insert.bind(6, static_cast<std::int64_t>(checksum));
  if (!insert.step()) throw SqliteError(SQLITE_ERROR, "ps_op insert returned no id");
  const std::int64_t op_id = insert.column_int(0);
  insert.run();

  // The first operation creates the bucket's row with a count of 1; later ones add to it. A total
  // of 4294967295 plus a checksum of 2 becomes 1.
  Statement totals = db_.prepare(
      "INSERT INTO ps_bucket (bucket, checksum, op_count, last_op_id) VALUES (?, ?, 1, ?) "
      "ON CONFLICT (bucket) DO UPDATE SET checksum = (checksum + excluded.checksum) % ?, "
      "op_count = op_count + 1, last_op_id = excluded.last_op_id");
  totals.bind(1, bucket).bind(2, static_cast<std::int64_t>(checksum)).bind(3, op_id).bind(4, kChecksumModulus);
  totals.run();
  touched_.insert(bucket);
  return op_id;
}

// If operation 10 holds the key and the data differs, 10 becomes a MOVE, a new PUT is appended,
// say 11, and the key then points to 11. The next change will retire 11 in turn.
void BucketLog::put(const std::string& bucket, std::string_view type, std::string_view id, std::string_view data) {
  const std::int64_t hash = data_hash(data);
  const std::optional<Held> previous = held(bucket, type, id);
  // Compares only the stored hash, so the old data needn't be read back.
  if (previous && previous->data_hash == hash) return;
  if (previous) retire(previous->op_id);
  const std::int64_t op_id = append(bucket, "PUT", type, id, data, op_checksum("PUT", type, id, data));
  Statement track = db_.prepare(
      "INSERT OR REPLACE INTO ps_bucket_row (bucket, object_type, object_id, op_id, data_hash) "
      "VALUES (?, ?, ?, ?, ?)");
  track.bind(1, bucket).bind(2, type).bind(3, id).bind(4, op_id).bind(5, hash).run();
}

void BucketLog::remove(const std::string& bucket, std::string_view type, std::string_view id) {
  const std::optional<Held> previous = held(bucket, type, id);
  if (!previous) return;
  retire(previous->op_id);
  // A REMOVE has no data, so the retired operation's id goes into the hash instead; removing the
  // same key again later gives different input.
  append(bucket, "REMOVE", type, id, std::nullopt, op_checksum("REMOVE", type, id, std::to_string(previous->op_id)));
  // The key is forgotten, so a later put finds no previous operation and leaves the REMOVE in the
  // log as it is.
  Statement untrack = db_.prepare("DELETE FROM ps_bucket_row WHERE bucket = ? AND object_type = ? AND object_id = ?");
  untrack.bind(1, bucket).bind(2, type).bind(3, id).run();
}

// The same row can be in several users' buckets, one entry for each.
std::vector<std::string> BucketLog::buckets_holding(std::string_view type, std::string_view id) {
  Statement query = db_.prepare("SELECT bucket FROM ps_bucket_row WHERE object_type = ? AND object_id = ?");
  query.bind(1, type).bind(2, id);
  std::vector<std::string> buckets;
  while (query.step()) buckets.push_back(query.column_text(0));
  return buckets;
}

std::map<RowKey, std::int64_t> BucketLog::held_keys(const std::string& bucket) {
  Statement query = db_.prepare("SELECT object_type, object_id, data_hash FROM ps_bucket_row WHERE bucket = ?");
  query.bind(1, bucket);
  std::map<RowKey, std::int64_t> keys;
  while (query.step()) keys.emplace(RowKey{query.column_text(0), query.column_text(1)}, query.column_int(2));
  return keys;
}

BucketState read_bucket_state(Connection& db, const std::string& bucket) {
  Statement query = db.prepare("SELECT last_op_id, checksum, op_count FROM ps_bucket WHERE bucket = ?");
  query.bind(1, bucket);
  // A bucket without operations has no row and reads as all zeros.
  if (!query.step()) return {};
  return BucketState{query.column_int(0), static_cast<std::uint32_t>(query.column_int(1)), query.column_int(2)};
}

// To read on after a full batch, pass the last returned op_id as `after`. Keeping `up_to` fixed
// holds operations appended meanwhile out of the range.
std::vector<BucketOp> read_bucket_ops(Connection& db, const std::string& bucket, std::int64_t after, std::int64_t up_to,
                                      std::size_t limit) {
  Statement query = db.prepare(
      "SELECT op_id, op, object_type, object_id, data, checksum FROM ps_op "
      "WHERE bucket = ? AND op_id > ? AND op_id <= ? ORDER BY op_id LIMIT ?");
  query.bind(1, bucket).bind(2, after).bind(3, up_to).bind(4, static_cast<std::int64_t>(limit));
  std::vector<BucketOp> ops;
  while (query.step()) {
    ops.push_back(BucketOp{query.column_int(0), query.column_text(1), query.column_text(2), query.column_text(3),
                           query.column_optional_text(4), static_cast<std::uint32_t>(query.column_int(5))});
  }
  return ops;
}

// For MOVE 7, PUT 5, MOVE 9 (numbers are checksums) the result is PUT 5, MOVE 16: the sum is 21
// before and after. The remaining MOVE keeps the last one's op_id, so the ids still ascend.
std::vector<BucketOp> fold_moves(std::vector<BucketOp> ops) {
  std::optional<std::size_t> last_move;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].op != "MOVE") continue;
    sum += ops[i].checksum;  // wraps, as the client's sum does
    last_move = i;
  }
  // Without a MOVE there is nothing to fold and the list goes back unchanged.
  if (!last_move) return ops;
  std::vector<BucketOp> folded;
  folded.reserve(ops.size());
  for (std::size_t i = 0; i < ops.size(); ++i) {
    // Must test the operation before the next line moves it out, since its text can't be relied on
    // afterwards.
    if (ops[i].op == "MOVE" && i != *last_move) continue;
    folded.push_back(std::move(ops[i]));
    if (i == *last_move) folded.back().checksum = sum;
  }
  return folded;
}

}  // namespace tessel::backend
