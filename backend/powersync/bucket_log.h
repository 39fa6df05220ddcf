// The sync service's operation log: one bucket per user, each an ordered
// list of operations with ever-increasing ids and a running checksum.
//
// A PUT that replaces an earlier one, and a REMOVE, turn the key's previous
// operation into a MOVE (no data, same checksum), so a new device downloads
// each row once while the checksums of devices that already hold the old
// operation stay valid. See README.md for the whole design.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/store/database.h"

namespace tessel::backend {

std::string bucket_for_user(std::string_view user_id);
// The user a bucket belongs to; nothing for a name that is not a user bucket.
std::optional<std::string> user_of_bucket(std::string_view bucket);

struct BucketState {
  std::int64_t last_op_id = 0;
  // Wrapping unsigned 32-bit sum of every operation's checksum.
  std::uint32_t checksum = 0;
  std::int64_t count = 0;
};

struct BucketOp {
  std::int64_t op_id = 0;
  std::string op;  // PUT, REMOVE or MOVE
  std::string object_type;
  std::string object_id;
  std::optional<std::string> data;  // PUT only
  std::uint32_t checksum = 0;
};

// A key of a bucket: table name and row id.
using RowKey = std::pair<std::string, std::string>;

// Works on a connection the caller has locked, inside its transaction.
class BucketLog {
 public:
  explicit BucketLog(Connection& db) : db_(db) {}

  // Makes the bucket hold `data` for the key; appends nothing when it
  // already holds exactly that.
  void put(const std::string& bucket, std::string_view type, std::string_view id, std::string_view data);
  // Drops the key from the bucket; nothing when the bucket does not hold it.
  void remove(const std::string& bucket, std::string_view type, std::string_view id);

  std::vector<std::string> buckets_holding(std::string_view type, std::string_view id);
  // Every key the bucket holds, with the hash of its current data.
  std::map<RowKey, std::int64_t> held_keys(const std::string& bucket);

  // Buckets that received an operation through this object.
  const std::set<std::string>& touched() const { return touched_; }

 private:
  struct Held {
    std::int64_t op_id;
    std::int64_t data_hash;
  };
  std::optional<Held> held(const std::string& bucket, std::string_view type, std::string_view id);
  void retire(std::int64_t op_id);
  std::int64_t append(const std::string& bucket, std::string_view op, std::string_view type, std::string_view id,
                      std::optional<std::string_view> data, std::uint32_t checksum);

  Connection& db_;
  std::set<std::string> touched_;
};

BucketState read_bucket_state(Connection& db, const std::string& bucket);
// The bucket's operations with after < op_id <= up_to, in order, at most
// `limit` of them.
std::vector<BucketOp> read_bucket_ops(Connection& db, const std::string& bucket, std::int64_t after, std::int64_t up_to,
                                      std::size_t limit);

// `ops` (in order) with all MOVEs folded into one MOVE at the place of the
// last, carrying the wrapping sum of their checksums. A client only adds a
// MOVE's checksum to its bucket's, so the sum it compares is unchanged, and
// a row edited a thousand times costs a new device one MOVE, not 999.
std::vector<BucketOp> fold_moves(std::vector<BucketOp> ops);

// 64-bit hash of a row's data text, to notice unchanged rows.
std::int64_t data_hash(std::string_view data);

}  // namespace tessel::backend
