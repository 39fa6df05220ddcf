// The servers the monitor reports and their samples, kept for 24 hours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/monitor/server_sample.h"
#include "backend/store/database.h"
#include "backend/store/migrations.h"

namespace tessel::backend::monitor {

inline constexpr std::int64_t kHistoryWindowMs = 24LL * 60 * 60 * 1000;

enum class ServerKind { local, simulated };

struct Server {
  std::string uuid;
  std::string name;
  ServerKind kind = ServerKind::local;
};

std::vector<Migration> server_migrations();

class ServerStore {
 public:
  explicit ServerStore(Database& db) : db_(db) {}

  // The server of this kind, created with `name` when missing; the name of
  // an existing one is refreshed (a host may be renamed).
  Server ensure(ServerKind kind, const std::string& name);
  std::vector<Server> list();
  std::optional<Server> find(const std::string& uuid);

  void add(const std::string& uuid, const ServerSample& sample);
  void add_all(const std::string& uuid, const std::vector<ServerSample>& samples);
  std::optional<ServerSample> latest(const std::string& uuid);
  // Samples recorded after `since_ms`, oldest first.
  std::vector<ServerSample> since(const std::string& uuid, std::int64_t since_ms);
  // Drops every sample recorded at or before `cutoff_ms`; returns how many.
  int prune(std::int64_t cutoff_ms);

 private:
  Database& db_;
};

}  // namespace tessel::backend::monitor
