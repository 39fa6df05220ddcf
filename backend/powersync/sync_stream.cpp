/*
 * Parses a stream request and then produces the stream's lines step by step. next() is a state
 * machine: it drains queued lines first, then continues the pages of an open checkpoint, starts
 * the stream if needed, and looks at expiry, keepalive and the user's version before it pauses.
 * start() and refresh() queue a checkpoint line and set the cursor and target; send_page() reads
 * operations up to that target and closes the checkpoint. The stream's own state has no lock, so
 * calls of next() must not overlap.
 */
#include "backend/powersync/sync_stream.h"

#include "backend/powersync/write_checkpoints.h"
#include "backend/server/api_error.h"
#include "backend/server/json_body.h"
#include "backend/server/respond.h"

namespace tessel::backend {

namespace {

// The largest accepted value, eighteen nines, is below 9223372036854775807, so parse_op_id() can
// add digits without an overflow check.
constexpr std::size_t kMaxOpIdDigits = 18;  // stays inside a signed 64-bit integer
constexpr std::size_t kChunkBytes = 64 * 1024;

[[noreturn]] void malformed() { throw ApiError::bad_request(kMessageMalformedRequest); }

// Operation ids travel as decimal strings: "42" gives 42, while the JSON number 42, an empty
// string and "-1" are all refused.
std::int64_t parse_op_id(const nlohmann::json& value) {
  if (!value.is_string()) malformed();
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty() || text.size() > kMaxOpIdDigits) malformed();
  std::int64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') malformed();
    number = number * 10 + (c - '0');
  }
  return number;
}

nlohmann::json op_json(const BucketOp& op) {
  nlohmann::json json{{"op_id", std::to_string(op.op_id)}, {"op", op.op}, {"checksum", op.checksum}};
  // A MOVE no longer stands for a particular row, so it goes out without an object type and id.
  if (op.op != "MOVE") {
    json["object_type"] = op.object_type;
    json["object_id"] = op.object_id;
  }
  if (op.data) json["data"] = *op.data;
  return json;
}

nlohmann::json bucket_json(const std::string& bucket, const BucketState& state) {
  return {{"bucket", bucket}, {"checksum", state.checksum}, {"count", state.count}};
}

}  // namespace

StreamRequest parse_stream_request(std::string_view body, const std::string& bucket) {
  const nlohmann::json request = parse_json_object(body);
  StreamRequest parsed;
  if (const auto client = request.find("client_id"); client != request.end() && !client->is_null()) {
    if (!client->is_string() || client->get_ref<const std::string&>().size() > kMaxClientIdBytes) malformed();
    parsed.client_id = client->get<std::string>();
  }
  if (const auto buckets = request.find("buckets"); buckets != request.end() && !buckets->is_null()) {
    if (!buckets->is_array() || buckets->size() > kMaxRequestedBuckets) malformed();
    for (const nlohmann::json& entry : *buckets) {
      if (!entry.is_object()) malformed();
      const auto name = entry.find("name");
      const auto after = entry.find("after");
      if (name == entry.end() || !name->is_string() || after == entry.end()) malformed();
      const std::int64_t op_id = parse_op_id(*after);
      // Entries for other buckets must be well-formed too but are otherwise ignored. If the user's
      // bucket is not named, `after` stays 0 and the download starts from the beginning; if it is
      // named twice, the last entry counts.
      if (*name == bucket) parsed.after = op_id;
    }
  }
  return parsed;
}

SyncStream::SyncStream(Database& db, const Clock& clock, SyncSignals& signals, SyncIdentity identity,
                       StreamRequest request, std::function<bool()> session_active, StreamTiming timing)
    : db_(db),
      clock_(clock),
      signals_(signals),
      identity_(std::move(identity)),
      request_(std::move(request)),
      session_active_(std::move(session_active)),
      timing_(timing),
      bucket_(bucket_for_user(identity_.user_id)) {}

SyncStream::~SyncStream() {
  // The waker must not be called once the stream it wakes is gone.
  if (subscription_) signals_.unsubscribe(*subscription_);
}

void SyncStream::set_waker(std::function<void()> wake) {
  if (subscription_) signals_.unsubscribe(*subscription_);
  subscription_ = signals_.subscribe(identity_.user_id, std::move(wake));
}

StreamStep SyncStream::next() {
  // Each branch that continues has queued a line or moved the state on, so the loop reaches a
  // send, a finish or a pause without going back to the server in between.
  for (;;) {
    if (!pending_.empty()) {
      std::string chunk;
      // The size is tested before a line is added, so lines are never split and a chunk may pass
      // 64 KiB by part of its last line.
      while (!pending_.empty() && chunk.size() < kChunkBytes) {
        chunk += pending_.front();
        pending_.pop_front();
      }
      return StreamStep::send(std::move(chunk));
    }
    // Tested only after the queue is empty, so the final token_expires_in 0 still goes out.
    if (finished_) return StreamStep::finish();
    if (sending_) {
      send_page();
      continue;
    }
    if (!started_) {
      start();
      continue;
    }
    const TimePoint now = clock_.now();
    if (now >= identity_.expires_at) {
      end_with_expired_token();
      continue;
    }
    if (now - last_keepalive_ >= timing_.keepalive) {
      if (!session_active_()) {
        end_with_expired_token();
        continue;
      }
      queue_token_expiry(seconds_left());
      last_keepalive_ = now;
      continue;
    }
    const std::uint64_t version = signals_.version(identity_.user_id);
    if (version != seen_version_) {
      // Stored before refresh() reads the database: a change during the read moves the version
      // again and causes another refresh. Several changes between two looks collapse into one.
      seen_version_ = version;
      // A sign-out wakes the user's streams too.
      if (!session_active_()) {
        end_with_expired_token();
        continue;
      }
      refresh();
      continue;
    }
    const auto until_event = std::min(identity_.expires_at - now, last_keepalive_ + timing_.keepalive - now);
    // The cast drops fractions of a millisecond, and the added one keeps the wake-up from falling
    // just short of the event. With the default timing, 300 ms left gives a pause of 301 ms, and 5
    // s left gives 5001 ms, cut to the poll interval of 1000.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until_event) + std::chrono::milliseconds(1);
    return StreamStep::pause(std::clamp(wait, std::chrono::milliseconds(1), timing_.poll));
  }
}

void SyncStream::end_with_expired_token() {
  // The client drops its credentials, reconnects and asks for new ones.
  queue_token_expiry(0);
  finished_ = true;
}

void SyncStream::start() {
  // Taken before reading, so a change made meanwhile still wakes us.
  seen_version_ = signals_.version(identity_.user_id);
  BucketState state;
  std::optional<std::int64_t> write_checkpoint;
  {
    auto session = db_.read();
    state = read_bucket_state(*session, bucket_);
    write_checkpoint = current_write_checkpoint(*session, identity_.user_id, request_.client_id);
  }
  nlohmann::json checkpoint{{"last_op_id", std::to_string(state.last_op_id)},
                            {"buckets", nlohmann::json::array({bucket_json(bucket_, state)})}};
  if (write_checkpoint) checkpoint["write_checkpoint"] = std::to_string(*write_checkpoint);
  queue({{"checkpoint", checkpoint}});
  sending_ = true;
  // A client that already holds everything has a cursor at or past the target, so send_page()
  // reads nothing and completes the checkpoint at once.
  cursor_ = request_.after;
  target_ = state.last_op_id;
  last_keepalive_ = clock_.now();
  sent_write_checkpoint_ = write_checkpoint;
  started_ = true;
}

void SyncStream::refresh() {
  BucketState state;
  std::optional<std::int64_t> write_checkpoint;
  {
    auto session = db_.read();
    state = read_bucket_state(*session, bucket_);
    write_checkpoint = current_write_checkpoint(*session, identity_.user_id, request_.client_id);
  }
  // A wake-up can come without any change to this stream's data, and then no line is sent.
  if (state.last_op_id == sent_op_id_ && write_checkpoint == sent_write_checkpoint_) return;
  nlohmann::json updated = nlohmann::json::array();
  if (state.last_op_id != sent_op_id_) updated.push_back(bucket_json(bucket_, state));
  nlohmann::json diff{{"last_op_id", std::to_string(state.last_op_id)},
                      {"updated_buckets", updated},
                      {"removed_buckets", nlohmann::json::array()}};
  // Repeated in every diff: one without it would reset the client's copy.
  if (write_checkpoint) diff["write_checkpoint"] = std::to_string(*write_checkpoint);
  queue({{"checkpoint_diff", diff}});
  sending_ = true;
  // When only the write checkpoint moved, cursor and target are equal, so the diff is followed
  // directly by checkpoint_complete.
  cursor_ = sent_op_id_;
  target_ = state.last_op_id;
  sent_write_checkpoint_ = write_checkpoint;
}

void SyncStream::send_page() {
  // Operations up to the checkpoint never go away (a superseded one only
  // turns into a MOVE with the same checksum), so pages read later still
  // add up to the checkpoint's checksum.
  std::vector<BucketOp> ops;
  if (cursor_ < target_) {
    auto session = db_.read();
    ops = read_bucket_ops(*session, bucket_, cursor_, target_, timing_.ops_per_line);
  }
  const bool last_page = ops.size() < timing_.ops_per_line;
  // Taken before the vector is moved into fold_moves(), because the next page continues after the
  // last operation read.
  if (!ops.empty()) cursor_ = ops.back().op_id;
  queue_ops(fold_moves(std::move(ops)));
  // A full page may still be the last one: with 1000 operations per line and exactly 1000 left,
  // the page is not short, but the cursor has reached the target and the checkpoint completes.
  if (!last_page && cursor_ < target_) return;
  queue({{"checkpoint_complete", {{"last_op_id", std::to_string(target_)}}}});
  sending_ = false;
  sent_op_id_ = target_;
  // The client learns the token's lifetime right after its first checkpoint; later ones leave that
  // to the keepalives.
  if (first_checkpoint_) {
    queue_token_expiry(seconds_left());
    first_checkpoint_ = false;
  }
}

void SyncStream::queue(const nlohmann::json& line) { pending_.push_back(dump_json(line) + "\n"); }

void SyncStream::queue_ops(std::vector<BucketOp> ops) {
  // An empty page queues no data line at all.
  for (std::size_t first = 0; first < ops.size(); first += timing_.ops_per_line) {
    nlohmann::json data = nlohmann::json::array();
    const std::size_t end = std::min(ops.size(), first + timing_.ops_per_line);
    for (std::size_t i = first; i < end; ++i) data.push_back(op_json(ops[i]));
    queue({{"data", {{"bucket", bucket_}, {"data", std::move(data)}}}});
  }
}

void SyncStream::queue_token_expiry(std::int64_t seconds) { queue({{"token_expires_in", seconds}}); }

std::int64_t SyncStream::seconds_left() const {
  // Rounds down to whole seconds, so 59.9 s left is announced as 59.
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(identity_.expires_at - clock_.now());
  return std::max<std::int64_t>(0, left.count());
}

}  // namespace tessel::backend
