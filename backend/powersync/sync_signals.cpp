/*
 * Keeps a change counter per user and calls that user's listeners on each bump, with one mutex
 * guarding the counters and both subscription maps.
 */
#include "backend/powersync/sync_signals.h"

namespace tessel::backend {

void SyncSignals::notify(const std::string& user_id) {
  MutexLock lock(mutex_);
  // A user's first change creates the entry at 0 and moves it to 1, so it differs from what
  // version() reported before.
  ++versions_[user_id];
  const auto [first, last] = subscribers_.equal_range(user_id);
  for (auto it = first; it != last; ++it) subscriptions_.at(it->second).listener();
}

std::uint64_t SyncSignals::version(const std::string& user_id) {
  MutexLock lock(mutex_);
  const auto found = versions_.find(user_id);
  return found == versions_.end() ? 0 : found->second;
}

std::uint64_t SyncSignals::subscribe(const std::string& user_id, Listener listener) {
  MutexLock lock(mutex_);
  const std::uint64_t id = next_id_++;
  subscriptions_.emplace(id, Subscription{user_id, std::move(listener)});
  subscribers_.emplace(user_id, id);
  return id;
}

void SyncSignals::unsubscribe(std::uint64_t id) {
  MutexLock lock(mutex_);
  const auto found = subscriptions_.find(id);
  if (found == subscriptions_.end()) return;
  // A user can have several streams open, so only the pair with this id goes.
  const auto [first, last] = subscribers_.equal_range(found->second.user_id);
  for (auto it = first; it != last; ++it) {
    if (it->second == id) {
      subscribers_.erase(it);
      break;
    }
  }
  subscriptions_.erase(found);
}

}  // namespace tessel::backend
