// Counts failed sign-ins per account and per client address and refuses
// further attempts once either runs out, before any password is hashed.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "backend/server/server_limits.h"
#include "backend/util/clock.h"

namespace tessel::backend {

class SignInThrottle {
 public:
  SignInThrottle(SignInLimits limits, const Clock& clock) : limits_(limits), clock_(clock) {}

  // Counts the attempt as a failure in advance and returns nothing, or, when
  // the account or the address has no attempts left, counts nothing and
  // returns how long to wait. Checked and counted in one step, so parallel
  // attempts cannot slip past the limits.
  std::optional<std::chrono::seconds> begin(const std::string& account, const std::string& address);

  // The attempt begun for these keys signed in: the account starts afresh
  // and the attempt no longer counts against the address.
  void succeeded(const std::string& account, const std::string& address);

 private:
  // Start times of the failures still inside the window, oldest first.
  using Failures = std::deque<TimePoint>;
  using FailureMap = std::unordered_map<std::string, Failures>;

  std::optional<std::chrono::seconds> wait_for(FailureMap& map, const std::string& key, int allowed, TimePoint now);
  void record(FailureMap& map, const std::string& key, TimePoint now);
  void forget_expired(FailureMap& map, TimePoint now);

  SignInLimits limits_;
  const Clock& clock_;
  std::mutex mutex_;
  FailureMap accounts_;
  FailureMap addresses_;
};

}  // namespace tessel::backend
