// Wakes the open sync streams of a user when the user's bucket or write
// checkpoint changes. Each user has a version number; a stream remembers the
// last one it acted on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tessel::backend {

class SyncSignals {
 public:
  void notify(const std::string& user_id);
  std::uint64_t version(const std::string& user_id);
  // Returns the user's version once it differs from `seen`, or after
  // `timeout`, whichever comes first.
  std::uint64_t wait(const std::string& user_id, std::uint64_t seen, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_map<std::string, std::uint64_t> versions_;
};

}  // namespace tessel::backend
