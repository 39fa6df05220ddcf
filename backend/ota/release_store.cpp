/*
 * Stores published releases in one SQL table and reads them back as Release values. Writing and
 * reading share a single column list, and rows are turned into values in one place. The table has
 * to exist before the other calls, so the migration comes first.
 */
#include "backend/ota/release_store.h"

#include <limits>

namespace tessel::backend {

namespace {

// The sequence is the primary key, so adding a number twice fails. The index covers a channel's
// rows in sequence order, which is the order in_channel asks for.
constexpr const char* kReleasesTable = R"sql(
CREATE TABLE ota_releases (
  sequence INTEGER PRIMARY KEY,
  version TEXT NOT NULL,
  min_binary_version TEXT NOT NULL,
  channel TEXT NOT NULL,
  notes TEXT,
  mandatory INTEGER NOT NULL,
  build_id TEXT NOT NULL,
  commit_id TEXT NOT NULL,
  bundle_size INTEGER NOT NULL,
  signature TEXT NOT NULL,
  published_at INTEGER NOT NULL
);
CREATE INDEX ota_releases_channel ON ota_releases (channel, sequence);
)sql";

// This order is a contract: read_release counts the columns from 0 and add binds them from 1, so
// build_id is column 6 there and parameter 7 here. A new column has to be added in all three
// places.
constexpr const char* kColumns =
    "sequence, version, min_binary_version, channel, notes, mandatory, build_id, commit_id, bundle_size, "
    "signature, published_at";

Release read_release(const Statement& row) {
  Release release;
  release.sequence = static_cast<std::uint64_t>(row.column_int(0));
  release.version = row.column_text(1);
  release.min_binary_version = row.column_text(2);
  release.channel = row.column_text(3);
  release.notes = row.column_optional_text(4);
  release.mandatory = row.column_int(5) != 0;
  release.build_id = row.column_text(6);
  release.commit = row.column_text(7);
  release.bundle_size = static_cast<std::uint64_t>(row.column_int(8));
  release.signature = row.column_text(9);
  release.published_at_ms = row.column_int(10);
  return release;
}

}  // namespace

std::vector<Migration> ReleaseStore::migrations() { return {{"ota/001_releases", kReleasesTable}}; }

void ReleaseStore::add(const Release& release) {
  auto session = db_.lock();
  session->prepare(std::string("INSERT INTO ota_releases (") + kColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, static_cast<std::int64_t>(release.sequence))
      .bind(2, release.version)
      .bind(3, release.min_binary_version)
      .bind(4, release.channel)
      .bind(5, release.notes)
      .bind(6, std::int64_t{release.mandatory ? 1 : 0})
      .bind(7, release.build_id)
      .bind(8, release.commit)
      .bind(9, static_cast<std::int64_t>(release.bundle_size))
      .bind(10, release.signature)
      .bind(11, release.published_at_ms)
      .run();
}

std::optional<std::uint64_t> ReleaseStore::latest_sequence() {
  auto session = db_.read();
  Statement query = session->prepare("SELECT MAX(sequence) FROM ota_releases");
  // MAX over an empty table still yields one row, holding NULL. Without the null test an empty
  // store would look like one with a sequence.
  if (!query.step() || query.is_null(0)) return std::nullopt;
  return static_cast<std::uint64_t>(query.column_int(0));
}

std::vector<Release> ReleaseStore::in_channel(const std::string& channel) {
  auto session = db_.read();
  // Newest first is what release_to_offer and the browser's manifest rely on. An unknown channel
  // gives an empty list.
  Statement query = session->prepare(std::string("SELECT ") + kColumns +
                                     " FROM ota_releases WHERE channel = ? ORDER BY sequence DESC");
  query.bind(1, channel);
  std::vector<Release> releases;
  while (query.step()) releases.push_back(read_release(query));
  return releases;
}

std::optional<Release> ReleaseStore::find(std::uint64_t sequence) {
  // Sequences are stored as signed 64-bit numbers. 9223372036854775808 would turn negative in the
  // cast below, so it is answered as not found.
  if (sequence > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  auto session = db_.read();
  Statement query = session->prepare(std::string("SELECT ") + kColumns + " FROM ota_releases WHERE sequence = ?");
  query.bind(1, static_cast<std::int64_t>(sequence));
  if (!query.step()) return std::nullopt;
  return read_release(query);
}

}  // namespace tessel::backend
