/*
 * Stores the monitored servers and their timed samples in SQLite. A server is first obtained
 * through ensure, whose uuid then keys the samples that add and add_all write and that latest and
 * since read back. Fractional readings are rounded to integers on the way in and scaled back on
 * the way out, so a sample read back can differ slightly from the one stored. Samples stay until
 * prune removes those up to a cutoff, for all servers at once.
 */
#include "backend/monitor/server_store.h"

#include <cmath>

#include "backend/util/random.h"

namespace tessel::backend::monitor {

namespace {

// Fractions are kept in hundredths: two decimals is all /proc gives for
// load averages and more than a CPU meter can show.
constexpr const char* kServerTables = R"sql(
CREATE TABLE monitor_servers (
  uuid TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  kind TEXT NOT NULL UNIQUE CHECK (kind IN ('local', 'simulated'))
);
CREATE TABLE monitor_samples (
  server_uuid TEXT NOT NULL REFERENCES monitor_servers (uuid) ON DELETE CASCADE,
  recorded_at INTEGER NOT NULL,
  cpu_centi INTEGER NOT NULL,
  ram_used INTEGER NOT NULL,
  mem_total INTEGER NOT NULL,
  disk_used INTEGER NOT NULL,
  disk_total INTEGER NOT NULL,
  load1_centi INTEGER NOT NULL,
  load5_centi INTEGER NOT NULL,
  load15_centi INTEGER NOT NULL,
  cpu_cores INTEGER NOT NULL,
  processes INTEGER NOT NULL,
  connections INTEGER NOT NULL,
  uptime INTEGER NOT NULL,
  net_in INTEGER NOT NULL,
  net_out INTEGER NOT NULL
);
CREATE INDEX monitor_samples_server_time ON monitor_samples (server_uuid, recorded_at);
CREATE INDEX monitor_samples_time ON monitor_samples (recorded_at);
)sql";

// Shared by the insert and the selects, so its order fixes the positions in both read_sample and
// insert. A new column has to be added to all three places, along with a placeholder in VALUES.
constexpr const char* kSampleColumns =
    "recorded_at, cpu_centi, ram_used, mem_total, disk_used, disk_total, load1_centi, load5_centi, "
    "load15_centi, cpu_cores, processes, connections, uptime, net_in, net_out";

// Rounds to the nearest hundredth: 37.128 is stored as 3713 and read back as 37.13. whole does the
// same to the nearest unit for the network rates, so 1023.6 becomes 1024.
std::int64_t centi(double value) { return std::llround(value * 100); }
std::int64_t whole(double value) { return std::llround(value); }

// These strings must match the CHECK on the kind column, or the insert in ensure is rejected.
const char* kind_key(ServerKind kind) { return kind == ServerKind::local ? "local" : "simulated"; }

Server read_server(const Statement& row) {
  return Server{row.column_text(0), row.column_text(1),
                row.column_text(2) == "local" ? ServerKind::local : ServerKind::simulated};
}

// Column numbers start at 0 here, while insert binds from 1 and puts the server's uuid first, so
// column n here is parameter n + 2 there: cpu_centi is column 1 and parameter 3.
ServerSample read_sample(const Statement& row) {
  ServerSample sample;
  sample.recorded_at_ms = row.column_int(0);
  sample.cpu_usage = static_cast<double>(row.column_int(1)) / 100;
  sample.ram_used = row.column_int(2);
  sample.mem_total = row.column_int(3);
  sample.disk_used = row.column_int(4);
  sample.disk_total = row.column_int(5);
  sample.load1 = static_cast<double>(row.column_int(6)) / 100;
  sample.load5 = static_cast<double>(row.column_int(7)) / 100;
  sample.load15 = static_cast<double>(row.column_int(8)) / 100;
  sample.cpu_cores = static_cast<int>(row.column_int(9));
  sample.processes = static_cast<int>(row.column_int(10));
  sample.connections = static_cast<int>(row.column_int(11));
  sample.uptime = row.column_int(12);
  sample.net_in = static_cast<double>(row.column_int(13));
  sample.net_out = static_cast<double>(row.column_int(14));
  return sample;
}

// Takes an open connection instead of locking, so that add can use it alone and add_all many times
// within one transaction. A sample is not checked for duplicates: the table has no unique key on
// server and time.
void insert(Connection& connection, const std::string& uuid, const ServerSample& s) {
  Statement insert = connection.prepare(std::string("INSERT INTO monitor_samples (server_uuid, ") + kSampleColumns +
                                        ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  insert.bind(1, uuid)
      .bind(2, s.recorded_at_ms)
      .bind(3, centi(s.cpu_usage))
      .bind(4, s.ram_used)
      .bind(5, s.mem_total)
      .bind(6, s.disk_used)
      .bind(7, s.disk_total)
      .bind(8, centi(s.load1))
      .bind(9, centi(s.load5))
      .bind(10, centi(s.load15))
      .bind(11, static_cast<std::int64_t>(s.cpu_cores))
      .bind(12, static_cast<std::int64_t>(s.processes))
      .bind(13, static_cast<std::int64_t>(s.connections))
      .bind(14, s.uptime)
      .bind(15, whole(s.net_in))
      .bind(16, whole(s.net_out));
  insert.run();
}

}  // namespace

std::vector<Migration> server_migrations() { return {{"monitor/001_servers", kServerTables}}; }

// Finds or creates the single server of a kind. Search and insert share one lock and transaction,
// so the row cannot appear in between and break the UNIQUE rule on kind.
Server ServerStore::ensure(ServerKind kind, const std::string& name) {
  auto session = db_.lock();
  return session->transaction([&] {
    Statement find = session->prepare("SELECT uuid, name, kind FROM monitor_servers WHERE kind = ?");
    find.bind(1, kind_key(kind));
    if (find.step()) {
      Server server = read_server(find);
      // A changed name updates the row but keeps the uuid, so earlier samples stay attached to the
      // server.
      if (server.name != name) {
        Statement rename = session->prepare("UPDATE monitor_servers SET name = ? WHERE uuid = ?");
        rename.bind(1, name).bind(2, server.uuid).run();
        server.name = name;
      }
      return server;
    }
    Server server{random_uuid(), name, kind};
    Statement insert = session->prepare("INSERT INTO monitor_servers (uuid, name, kind) VALUES (?, ?, ?)");
    insert.bind(1, server.uuid).bind(2, server.name).bind(3, kind_key(kind)).run();
    return server;
  });
}

// Ordering by kind relies on the alphabet, as "local" sorts before "simulated"; a further kind
// would take its place by its spelling.
std::vector<Server> ServerStore::list() {
  auto session = db_.read();
  // This machine first, then the simulated one.
  Statement query = session->prepare("SELECT uuid, name, kind FROM monitor_servers ORDER BY kind, uuid");
  std::vector<Server> servers;
  while (query.step()) servers.push_back(read_server(query));
  return servers;
}

std::optional<Server> ServerStore::find(const std::string& uuid) {
  auto session = db_.read();
  Statement query = session->prepare("SELECT uuid, name, kind FROM monitor_servers WHERE uuid = ?");
  query.bind(1, uuid);
  if (!query.step()) return std::nullopt;
  return read_server(query);
}

void ServerStore::add(const std::string& uuid, const ServerSample& sample) {
  auto session = db_.lock();
  insert(*session, uuid, sample);
}

// One transaction for the whole batch means one commit instead of one for each sample, which
// matters for long histories.
void ServerStore::add_all(const std::string& uuid, const std::vector<ServerSample>& samples) {
  auto session = db_.lock();
  session->transaction([&] {
    for (const ServerSample& sample : samples) insert(*session, uuid, sample);
  });
}

// When two samples share a millisecond, the higher rowid, that is the later insert, wins. The
// index on server and time leads straight to the newest rows.
std::optional<ServerSample> ServerStore::latest(const std::string& uuid) {
  auto session = db_.read();
  Statement query = session->prepare(std::string("SELECT ") + kSampleColumns +
                                     " FROM monitor_samples WHERE server_uuid = ?"
                                     " ORDER BY recorded_at DESC, rowid DESC LIMIT 1");
  query.bind(1, uuid);
  if (!query.step()) return std::nullopt;
  return read_sample(query);
}

// Returns samples oldest first, with insertion order breaking ties. The bound is exclusive: a
// sample taken exactly at since_ms is left out.
std::vector<ServerSample> ServerStore::since(const std::string& uuid, std::int64_t since_ms) {
  auto session = db_.read();
  Statement query = session->prepare(std::string("SELECT ") + kSampleColumns +
                                     " FROM monitor_samples WHERE server_uuid = ? AND recorded_at > ?"
                                     " ORDER BY recorded_at, rowid");
  query.bind(1, uuid).bind(2, since_ms);
  std::vector<ServerSample> samples;
  while (query.step()) samples.push_back(read_sample(query));
  return samples;
}

// Removes a sample exactly at the cutoff too, which matches since: pruning at a given time takes
// nothing that since would return for that same time. The index on recorded_at alone serves this
// delete, as it names no server.
int ServerStore::prune(std::int64_t cutoff_ms) {
  auto session = db_.lock();
  Statement remove = session->prepare("DELETE FROM monitor_samples WHERE recorded_at <= ?");
  remove.bind(1, cutoff_ms).run();
  // Read while the lock is still held, so the count belongs to this delete and not to another
  // writer's statement.
  return session->changes();
}

}  // namespace tessel::backend::monitor
