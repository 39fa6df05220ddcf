// Published UI bundles (one row per publish) in the backend's database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/store/database.h"
#include "backend/store/migrations.h"

namespace tessel::backend {

struct Release {
  std::uint64_t sequence = 0;  // publish time in ms since 1970; unique, larger is newer
  std::string version;
  std::string min_binary_version;
  std::string channel;
  std::optional<std::string> notes;
  bool mandatory = false;
  std::string build_id;  // YYYYMMDDHHmmss, Beijing time
  std::string commit;    // empty when unknown
  std::uint64_t bundle_size = 0;
  std::string signature;  // the minisign signature file's text
  std::int64_t published_at_ms = 0;
};

class ReleaseStore {
 public:
  explicit ReleaseStore(Database& db) : db_(db) {}

  static std::vector<Migration> migrations();

  // Throws SqliteError; is_constraint() when the sequence is taken.
  void add(const Release& release);
  // The largest sequence in any channel.
  std::optional<std::uint64_t> latest_sequence();
  // Newest first.
  std::vector<Release> in_channel(const std::string& channel);
  std::optional<Release> find(std::uint64_t sequence);

 private:
  Database& db_;
};

}  // namespace tessel::backend
