/*
 * Keeps a short event history in memory and mirrors it to one JSON file. The constructor loads
 * earlier entries through the injected file system, append adds one and rewrites the whole file,
 * and entries hands out a copy. Those two methods take the same mutex, and the JSON helpers
 * convert entries in each direction.
 */
#include "host/updater/lifecycle_log.h"

#include <chrono>
#include <cstdio>

namespace tessel::updater {
namespace {

using nlohmann::json;

// Fifty entries of short texts; anything far larger is not ours.
constexpr uint64_t kMaxLogFileBytes = 1 << 20;
constexpr std::size_t kMaxTextLength = 2000;

// Cuts the text at 2000 bytes, not characters, and treats a value of another type as absent.
std::optional<std::string> optional_text(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>().substr(0, kMaxTextLength);
}

}  // namespace

// The calendar of <chrono>: no gmtime_r, which not every C library has.
std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Rounding down rather than toward zero keeps times before 1970 right: one millisecond before
  // the epoch becomes 1969-12-31T23:59:59.999Z.
  const auto instant = floor<milliseconds>(when);
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss time{instant - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

json to_json(const LifecycleEntry& entry) {
  json value = {{"at", entry.at}, {"event", entry.event}};
  if (entry.version) value["version"] = *entry.version;
  if (entry.sequence) value["sequence"] = *entry.sequence;
  if (entry.error) value["error"] = *entry.error;
  if (entry.reason) value["reason"] = *entry.reason;
  return value;
}

std::optional<LifecycleEntry> lifecycle_entry_from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto at = optional_text(value, "at");
  auto event = optional_text(value, "event");
  if (!at || !event) return std::nullopt;
  LifecycleEntry entry{std::move(*at),
                       std::move(*event),
                       optional_text(value, "version"),
                       std::nullopt,
                       optional_text(value, "error"),
                       optional_text(value, "reason")};
  // A negative, fractional or textual sequence is left out, but the entry itself is kept.
  const auto sequence = value.find("sequence");
  if (sequence != value.end() && sequence->is_number_unsigned()) entry.sequence = sequence->get<uint64_t>();
  return entry;
}

LifecycleLog::LifecycleLog(std::filesystem::path file, std::shared_ptr<FileSystem> fs)
    : file_(std::move(file)), fs_(std::move(fs)) {
  // Uses fs_, since the parameter fs has already been moved from.
  if (fs_->kind(file_) != EntryKind::regular) return;
  auto text = fs_->read_file(file_, kMaxLogFileBytes);
  if (!text) return;
  // With exceptions off, broken JSON yields a discarded value, which fails the array test below.
  const json stored = json::parse(text.value(), nullptr, false);
  if (!stored.is_array()) return;
  for (const json& item : stored) {
    if (auto entry = lifecycle_entry_from_json(item)) entries_.push_back(std::move(*entry));
  }
  while (entries_.size() > kMaxLifecycleEntries) entries_.pop_front();
}

Result<void> LifecycleLog::append(LifecycleEntry entry) {
  std::lock_guard lock(mutex_);
  // The entry joins memory first, so after a failed write a later successful append stores it too,
  // while it is among the newest 50.
  entries_.push_back(std::move(entry));
  while (entries_.size() > kMaxLifecycleEntries) entries_.pop_front();
  // Strings may hold broken UTF-8, for instance where optional_text cut inside a character; the
  // replace handler below substitutes it instead of letting dump throw.
  json all = json::array();
  for (const LifecycleEntry& kept : entries_) all.push_back(to_json(kept));
  // Written under the lock so that two appends never race their renames.
  return replace_file_atomically(*fs_, file_, all.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::vector<LifecycleEntry> LifecycleLog::entries() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

}  // namespace tessel::updater
