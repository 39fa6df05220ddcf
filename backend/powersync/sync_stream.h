// One open download stream (POST /sync/stream), as NDJSON lines:
//
//   checkpoint → data… → checkpoint_complete → token_expires_in
//   then, whenever the user's bucket or write checkpoint changes:
//   checkpoint_diff → data… → checkpoint_complete
//   and every ~20 s a token_expires_in as keepalive; when the token has
//   expired or its sign-in session has ended (looked at on every keepalive
//   and wake-up), token_expires_in 0 and the stream ends.
//
// The server asks next() for each piece on a connection-serving thread;
// next() never blocks: between events it asks to be woken by the user's
// signals or after the poll interval, whichever comes first.
#pragma once

#include "backend/server/http_message.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/powersync/bucket_log.h"
#include "backend/powersync/sync_signals.h"
#include "backend/powersync/sync_tokens.h"
#include "backend/store/database.h"
#include "backend/util/clock.h"

namespace tessel::backend {

inline constexpr std::size_t kMaxClientIdBytes = 128;
inline constexpr std::size_t kMaxRequestedBuckets = 1000;

// What a stream request asks for, as far as this service cares.
struct StreamRequest {
  std::string client_id;
  // The last operation the client holds of the user's bucket.
  std::int64_t after = 0;
};

// Throws ApiError bad_request for anything malformed.
StreamRequest parse_stream_request(std::string_view body, const std::string& bucket);

struct StreamTiming {
  // Measured on the backend's clock, so tests can move it.
  std::chrono::seconds keepalive{20};
  // Longest pause between looks at the clock (token expiry, keepalive);
  // changes wake the stream at once.
  std::chrono::milliseconds poll{1000};
  std::size_t ops_per_line = 1000;
};

class SyncStream : public StreamSource {
 public:
  // `session_active` says whether the token's sign-in session still holds.
  SyncStream(Database& db, const Clock& clock, SyncSignals& signals, SyncIdentity identity, StreamRequest request,
             std::function<bool()> session_active, StreamTiming timing = {});

  ~SyncStream() override;
  SyncStream(const SyncStream&) = delete;
  SyncStream& operator=(const SyncStream&) = delete;

  StreamStep next() override;
  void set_waker(std::function<void()> wake) override;

 private:
  void start();
  void refresh();
  void send_page();
  void queue(const nlohmann::json& line);
  void queue_ops(std::vector<BucketOp> ops);
  void queue_token_expiry(std::int64_t seconds);
  void end_with_expired_token();
  std::int64_t seconds_left() const;

  Database& db_;
  const Clock& clock_;
  SyncSignals& signals_;
  SyncIdentity identity_;
  StreamRequest request_;
  std::function<bool()> session_active_;
  StreamTiming timing_;
  std::string bucket_;

  // At most one page of lines: operations are read from the database a page
  // at a time as the client takes them, so a stream's memory does not grow
  // with the bucket's history.
  std::deque<std::string> pending_;
  // While a checkpoint's operations are being sent: the last op id queued
  // and the checkpoint's last op id.
  bool sending_ = false;
  std::int64_t cursor_ = 0;
  std::int64_t target_ = 0;
  bool first_checkpoint_ = true;
  bool started_ = false;
  bool finished_ = false;
  std::uint64_t seen_version_ = 0;
  std::int64_t sent_op_id_ = 0;
  std::optional<std::int64_t> sent_write_checkpoint_;
  TimePoint last_keepalive_{};
  std::optional<std::uint64_t> subscription_;
};

}  // namespace tessel::backend
