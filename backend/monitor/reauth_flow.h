// The QR sign-in that renews a simulated account's authorisation, one flow
// per user, held in memory:
//
//   start → "starting" → (next read) "waiting" with a QR code whose one-time
//   ticket is replaced every two minutes → scanned → "confirming" (running,
//   done) → (next read) "done" (done, not running), authorisation "ok".
//
// A flow waits at most ten minutes; cancel ends it at any step.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "backend/util/clock.h"

namespace tessel::backend::monitor {

inline constexpr std::chrono::minutes kQrTicketLifetime{2};
inline constexpr std::chrono::minutes kFlowTimeout{10};

struct ReauthProgress {
  std::string state = "idle";
  bool running = false;
  bool done = false;
  std::string qr_image_url;
  std::string last_error;
};

class ReauthFlows {
 public:
  // `on_success` runs (outside the lock) once when a scanned flow completes.
  ReauthFlows(const Clock& clock, std::function<void(const std::string& user_id)> on_success)
      : clock_(clock), on_success_(std::move(on_success)) {}

  void start(const std::string& user_id);
  // Advances the user's flow by the time passed and answers its state.
  ReauthProgress progress(const std::string& user_id);
  void cancel(const std::string& user_id);

  // The text the current QR code encodes, while one is waiting.
  std::optional<std::string> qr_text(const std::string& user_id);

  // Stand-in controls, reachable only with the test controls on.
  bool mark_scanned(const std::string& user_id);
  void fail(const std::string& user_id, const std::string& error);

 private:
  struct Flow {
    ReauthProgress progress;
    std::int64_t started_ms = 0;
    std::int64_t ticket_ms = 0;
    std::string ticket;
    int qr_serial = 0;
    bool confirm_answered = false;
  };

  void new_ticket(Flow& flow, std::int64_t now_ms);

  const Clock& clock_;
  std::function<void(const std::string&)> on_success_;
  std::mutex mutex_;
  std::map<std::string, Flow> flows_;
};

}  // namespace tessel::backend::monitor
