// Wakes the open sync streams of a user when the user's bucket or write
// checkpoint changes. Each user has a version number; a stream remembers the
// last one it acted on and is called back when it moves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "shared/thread_annotations.h"

namespace tessel::backend {

class SyncSignals {
 public:
  using Listener = std::function<void()>;

  void notify(const std::string& user_id);
  std::uint64_t version(const std::string& user_id);

  // `listener` is called (on the notifying thread, under a lock: it must
  // only schedule work) after each change of the user's version, until
  // unsubscribed. Returns the subscription's id.
  std::uint64_t subscribe(const std::string& user_id, Listener listener);
  void unsubscribe(std::uint64_t id);

 private:
  struct Subscription {
    std::string user_id;
    Listener listener;
  };

  Mutex mutex_;
  std::unordered_map<std::string, std::uint64_t> versions_ TESSEL_GUARDED_BY(mutex_);
  // user → subscription id
  std::unordered_multimap<std::string, std::uint64_t> subscribers_ TESSEL_GUARDED_BY(mutex_);
  std::unordered_map<std::uint64_t, Subscription> subscriptions_ TESSEL_GUARDED_BY(mutex_);
  std::uint64_t next_id_ TESSEL_GUARDED_BY(mutex_) = 1;
};

}  // namespace tessel::backend
