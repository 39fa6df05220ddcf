// Automatic archiving: a project's `autoArchive` setting ("3d", "1w", "1m")
// archives its done top-level tasks once the retention of their board column
// has hidden them for that long. A periodic job applies it; the archived rows
// (sub-tasks included, `archiveSource` "auto") stream back to every member.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "backend/store/database.h"
#include "backend/util/clock.h"

namespace tessel::backend {

// How long the job waits between runs unless the backend is told otherwise.
inline constexpr std::chrono::milliseconds kDefaultAutoArchiveInterval = std::chrono::minutes(10);

// The delay an `autoArchive` value stands for; nothing for "never", empty or
// unknown values.
std::optional<std::int64_t> auto_archive_delay_ms(std::string_view setting);

// When a done task became hidden by its column's retention (Asia/Shanghai
// days, as the device counts them); nothing when the retention never hides
// it. A done task without `doneAt` counts as hidden since `updatedAt`.
std::optional<std::int64_t> hidden_since_ms(std::string_view retention, const std::optional<std::string>& done_at,
                                            const std::optional<std::string>& updated_at);

// "2026-10-26T08:30:00.000Z" (also without milliseconds) → Unix ms.
std::optional<std::int64_t> parse_iso_utc_ms(std::string_view text);

struct AutoArchiveRun {
  int archived = 0;  // top-level tasks
  std::set<std::string> changed_users;
};

// One pass over every project with a time-bound setting.
AutoArchiveRun run_auto_archive(Database& db, std::int64_t now_ms);

// Runs the pass on its own thread every interval.
class AutoArchiveLoop {
 public:
  using Wake = std::function<void(const std::set<std::string>&)>;

  AutoArchiveLoop(Database& db, const Clock& clock, std::chrono::milliseconds interval, Wake wake)
      : db_(db), clock_(clock), interval_(interval), wake_users_(std::move(wake)) {}
  ~AutoArchiveLoop() { stop(); }
  AutoArchiveLoop(const AutoArchiveLoop&) = delete;
  AutoArchiveLoop& operator=(const AutoArchiveLoop&) = delete;

  void start();
  // Safe to call twice, or without start().
  void stop();

 private:
  void run();

  Database& db_;
  const Clock& clock_;
  std::chrono::milliseconds interval_;
  Wake wake_users_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tessel::backend
