#include "backend/powersync/sync_signals.h"

namespace tessel::backend {

void SyncSignals::notify(const std::string& user_id) {
  {
    std::lock_guard lock(mutex_);
    ++versions_[user_id];
  }
  changed_.notify_all();
}

std::uint64_t SyncSignals::version(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  const auto found = versions_.find(user_id);
  return found == versions_.end() ? 0 : found->second;
}

std::uint64_t SyncSignals::wait(const std::string& user_id, std::uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const auto current = [&] {
    const auto found = versions_.find(user_id);
    return found == versions_.end() ? std::uint64_t{0} : found->second;
  };
  changed_.wait_for(lock, timeout, [&] { return current() != seen; });
  return current();
}

}  // namespace tessel::backend
