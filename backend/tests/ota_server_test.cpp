// The update server over real HTTP: update checks, the browser manifest and
// archive downloads of bundles published into the running backend.
#include <gtest/gtest.h>

#include "backend/ota/ota_paths.h"
#include "ota_test_support.h"

namespace tessel::backend::testing {
namespace {

using namespace std::chrono_literals;

// Status and, for 200, the offered version.
struct CheckAnswer {
  // Stays 0 when no HTTP answer arrived, which no expected status equals, so a lost connection
  // fails the comparison instead of crashing the test.
  int status = 0;
  std::string version;
  nlohmann::json body;
};

// Publishes go straight into the running backend while reads go over HTTP, so each test sees a new
// release without a restart. Sequences come from the test clock, which moves only when a test
// advances it.
class OtaServerTest : public OtaTest {
 protected:
  CheckAnswer check(const std::string& target) {
    const auto result = client().Get(target.c_str());
    if (!result) return {};
    CheckAnswer answer{result->status, "", json_body(result)};
    // A 200 answer without a version gives an empty string, which then fails against the expected
    // version.
    if (result->status == 200) answer.version = answer.body.value("version", "");
    return answer;
  }
};

// Builds three stable releases with rising host requirements and one beta, then asks from many
// starting points. An offer must be in the asked channel, above the given sequence and runnable by
// the host; the newest such release wins.
TEST_F(OtaServerTest, CheckOffersTheNewestBundleTheHostCanRunAboveItsSequence) {
  EXPECT_EQ(check("/api/ota/check/0?binary_version=0.2.1").status, 204) << "nothing published yet";

  const std::uint64_t a = publish("0.2.0", "0.2.0").release.sequence;
  // Moves the clock so that the releases lie a second apart, as they would in real use.
  clock_->advance(1s);
  const std::uint64_t b = publish("0.2.1", "0.2.1").release.sequence;
  clock_->advance(1s);
  const std::uint64_t c = publish("0.3.0", "0.3.0").release.sequence;
  clock_->advance(1s);
  // Newest of all and runnable from 0.2.0 on, so it would win most stable rows if channels were
  // mixed up.
  publish("0.4.0-beta.1", "0.2.0", "beta");
  // The table below relies on this order when it asks from a, b and c.
  ASSERT_LT(a, b);
  ASSERT_LT(b, c);

  // Host 0.2.1 at sequence 0 skips the 0.3.0 release, which needs 0.3.0, and gets 0.2.1. At
  // sequence b nothing runnable is newer, so it gets 204, while host 0.3.0 moves on to 0.3.0. The
  // largest 64-bit sequence is still valid and simply has nothing above it. An unknown channel
  // with a well-formed name is also 204, not an error.
  const struct {
    std::string target;
    int status;
    std::string version;
  } cases[] = {
      {"/api/ota/check/0?binary_version=0.2.1&platform=windows&arch=x86_64", 200, "0.2.1"},
      {"/api/ota/check/0", 200, "0.3.0"},  // the UI's own read names no host version
      {"/api/ota/check/0?binary_version=0.2.0", 200, "0.2.0"},
      {"/api/ota/check/0?binary_version=0.1.9", 204, ""},
      {"/api/ota/check/0?binary_version=0.3.0-rc.1", 200, "0.2.1"},  // a pre-release is below its release
      {"/api/ota/check/0?binary_version=0.3.0", 200, "0.3.0"},
      {"/api/ota/check/0?binary_version=1.0.0", 200, "0.3.0"},
      {"/api/ota/check/" + std::to_string(a) + "?binary_version=0.2.1", 200, "0.2.1"},
      {"/api/ota/check/" + std::to_string(b) + "?binary_version=0.2.1", 204, ""},
      {"/api/ota/check/" + std::to_string(b) + "?binary_version=0.3.0", 200, "0.3.0"},
      {"/api/ota/check/" + std::to_string(c), 204, ""},
      {"/api/ota/check/18446744073709551615", 204, ""},
      {"/api/ota/check/0?binary_version=0.2.1&channel=beta", 200, "0.4.0-beta.1"},
      {"/api/ota/check/0?binary_version=0.1.0&channel=beta", 204, ""},
      {"/api/ota/check/0?channel=nightly", 204, ""},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.target);
    const CheckAnswer answer = check(expected.target);
    EXPECT_EQ(answer.status, expected.status);
    // Checked for the 204 rows too, where both sides are empty.
    EXPECT_EQ(answer.version, expected.version);
  }
}

TEST_F(OtaServerTest, BadCheckParametersAre400WithAMessage) {
  // With a release available, a bad parameter that was ignored would give 200 and not pass
  // unnoticed as an empty answer.
  publish("0.2.1");
  // Valid in itself, so in the first group of targets only the sequence can be the cause of the
  // 400.
  const std::string good = "binary_version=0.2.1&platform=windows&arch=x86_64";
  // The sequence must be plain decimal digits: no sign, fraction, hex prefix or blank. The later
  // targets keep sequence 0 and spoil one query value each. An empty value is an error, although
  // leaving out binary_version altogether is allowed.
  const std::string targets[] = {
      "/api/ota/check/abc?" + good,
      "/api/ota/check/-1?" + good,
      "/api/ota/check/1.5?" + good,
      "/api/ota/check/+1?" + good,
      "/api/ota/check/0x10?" + good,
      "/api/ota/check/%20?" + good,
      "/api/ota/check/18446744073709551616?" + good,  // one above 64 bits
      "/api/ota/check/?" + good,
      "/api/ota/check/0?binary_version=v0.2.1",
      "/api/ota/check/0?binary_version=0.2",
      "/api/ota/check/0?binary_version=",
      "/api/ota/check/0?binary_version=0.2.1.4",
      "/api/ota/check/0?binary_version=0.2.1&platform=win%20dows",
      "/api/ota/check/0?binary_version=0.2.1&arch=",
      "/api/ota/check/0?binary_version=0.2.1&channel=..%2Fstable",
      "/api/ota/check/0?binary_version=0.2.1&channel=",
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const auto result = client().Get(target.c_str());
    // Must hold before the result is dereferenced below.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    const nlohmann::json body = json_body(result);
    // value() throws on anything but an object, so the type is settled first.
    ASSERT_TRUE(body.is_object());
    EXPECT_FALSE(body.value("error", "").empty());
  }
}

TEST_F(OtaServerTest, ManifestCarriesEveryMemberTheUpdaterAndTheUiRead) {
  PublishRequest with_notes = request("0.2.2");
  with_notes.notes = "修复了若干问题";
  with_notes.mandatory = true;
  const PublishedBundle published = publish(with_notes);

  const auto result = client().Get("/api/ota/check/0?binary_version=0.2.1&platform=linux&arch=x86_64");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
  const nlohmann::json manifest = json_body(result);
  const std::uint64_t sequence = published.release.sequence;
  // The clock has not moved since the start, so the first sequence is exactly its reading in
  // milliseconds.
  EXPECT_EQ(sequence, static_cast<std::uint64_t>(to_unix_ms(kStartTime)));
  EXPECT_EQ(manifest.at("version"), "0.2.2");
  EXPECT_EQ(manifest.at("sequence"), sequence);
  EXPECT_EQ(manifest.at("url"),
            "http://127.0.0.1:" + std::to_string(port_) + "/api/ota/bundles/" + std::to_string(sequence) + ".tar.gz");
  // The manifest carries the full text of the signature file, so the updater needs no second
  // request for it.
  EXPECT_EQ(manifest.at("signature"), read_file(published.signature_file));
  EXPECT_TRUE(manifest.at("signature").get<std::string>().starts_with("untrusted comment:"));
  EXPECT_EQ(manifest.at("min_binary_version"), "0.2.1");
  EXPECT_EQ(manifest.at("notes"), "修复了若干问题");
  // The same instant as the sequence, written in UTC. The build id below shows 08:00:00 for it
  // because it is eight hours ahead.
  EXPECT_EQ(manifest.at("pub_date"), "2026-03-01T00:00:00.000Z");
  EXPECT_EQ(manifest.at("mandatory"), true);
  // The size of the compressed archive in bytes, not of the files in it.
  EXPECT_EQ(manifest.at("bundle_size"), std::filesystem::file_size(published.archive));
  EXPECT_EQ(manifest.at("build_id"), "20260301080000");  // Beijing time of the sequence
  // Only the type is checked, since the value depends on whether the bundle folder lies in a git
  // repository.
  EXPECT_TRUE(manifest.at("commit").is_string());
  EXPECT_EQ(manifest.at("channel"), "stable");
}

TEST_F(OtaServerTest, PublishingTwiceGivesTwoManifestsWithRisingSequences) {
  // Same clock reading: the second still gets a larger sequence.
  const std::uint64_t first = publish("0.2.1").release.sequence;
  const std::uint64_t second = publish("0.2.2").release.sequence;
  // The clock reading alone would give equal sequences, and a client at the first one would then
  // never be offered the second.
  EXPECT_GT(second, first);

  // Sequence 0 goes straight to the second release without passing through the first. A client at
  // the first gets the second, and a client at the second gets nothing.
  const CheckAnswer from_zero = check("/api/ota/check/0?binary_version=0.2.1");
  EXPECT_EQ(from_zero.version, "0.2.2");
  EXPECT_EQ(from_zero.body.at("sequence"), second);
  EXPECT_EQ(check("/api/ota/check/" + std::to_string(first) + "?binary_version=0.2.1").version, "0.2.2");
  EXPECT_EQ(check("/api/ota/check/" + std::to_string(second) + "?binary_version=0.2.1").status, 204);

  // Both archives stay downloadable.
  for (const std::uint64_t sequence : {first, second}) {
    // An updater may still hold the URL from an older manifest, so a newer release must not take
    // the earlier archive away.
    const auto download = client().Get(("/api/ota/bundles/" + std::to_string(sequence) + ".tar.gz").c_str());
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
  }
}

TEST_F(OtaServerTest, BrowserManifestDescribesTheNewestBundleOfTheChannel) {
  const auto empty = client().Get("/api/ota/manifest-web");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200);
  // With no release the answer is still 200 with every member present and null, unlike the update
  // check, which sends 204. Comparing whole objects also catches extra members.
  EXPECT_EQ(json_body(empty), (nlohmann::json{{"available", false},
                                              {"version", nullptr},
                                              {"sequence", nullptr},
                                              {"build_id", nullptr},
                                              {"note", nullptr},
                                              {"commit", nullptr},
                                              {"size", nullptr}}));

  publish("0.2.0", "0.2.0");
  clock_->advance(1s);
  PublishRequest newest = request("0.2.1");
  newest.notes = "新版本";
  // Differs from the id the clock would give, 20260301080001, so the test shows that a given build
  // id is kept.
  newest.build_id = "20260301120000";
  const PublishedBundle published = publish(newest);
  // Published last, so it must not show up in the stable answer that follows.
  publish("0.9.0", "0.2.1", "beta");

  const auto result = client().Get("/api/ota/manifest-web");
  ASSERT_TRUE(result);
  // The text is called note here but notes in the update check, and the size is size rather than
  // bundle_size; readers of the two answers can't share names.
  EXPECT_EQ(json_body(result), (nlohmann::json{{"available", true},
                                               {"version", "0.2.1"},
                                               {"sequence", published.release.sequence},
                                               {"build_id", "20260301120000"},
                                               {"note", "新版本"},
                                               {"commit", published.release.commit},
                                               {"size", std::filesystem::file_size(published.archive)}}));
  // Without a channel the answer is for stable, so beta has to be asked for by name.
  EXPECT_EQ(json_body(client().Get("/api/ota/manifest-web?channel=beta")).at("version"), "0.9.0");
  // %2F decodes to a slash, which a channel name may not contain, so this is 400 and not an empty
  // manifest.
  const auto bad = client().Get("/api/ota/manifest-web?channel=a%2Fb");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

TEST_F(OtaServerTest, DownloadServesThePublishedArchiveByteForByte) {
  // Must be written before the publish. It brings a space and non-ASCII letters into both a folder
  // and a file name.
  write_file(bundle_.path() / "资源" / "图标 ü.svg", "<svg/>");
  const PublishedBundle published = publish("0.2.1");
  const std::string url = json_body(client().Get("/api/ota/check/0")).at("url");
  const std::string path = url.substr(url.find("/api/"));
  // Read from disk as the reference, so the download is compared with the stored file and not with
  // another answer.
  const std::string archive = read_file(published.archive);

  const auto download = client().Get(path.c_str());
  ASSERT_TRUE(download);
  ASSERT_EQ(download->status, 200);
  EXPECT_EQ(download->get_header_value("Content-Type"), "application/gzip");
  EXPECT_EQ(download->get_header_value("Content-Length"), std::to_string(archive.size()));
  EXPECT_EQ(download->body, archive);

  // HEAD must announce the same length as GET but send no body.
  const auto head = client().Head(path.c_str());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(archive.size()));
  EXPECT_TRUE(head->body.empty());

  // Regular files and folders only, relative paths in byte order, names in
  // UTF-8.
  const std::vector<ArchiveEntry> expected = {
      {"about", true, 0755, ""},
      {"about/index.html", false, 0644, "<p>about</p>"},
      {"assets", true, 0755, ""},
      {"assets/app.js", false, 0644, "console.log('tessel');\n"},
      {"assets/logo.svg", false, 0644, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"index.html", false, 0644, "<!doctype html><title>Tessel</title>"},
      {"资源", true, 0755, ""},
      {"资源/图标 ü.svg", false, 0644, "<svg/>"},
  };
  std::vector<ArchiveEntry> entries = read_archive(download->body);
  for (ArchiveEntry& entry : entries) {
    // Folder names in a tar archive may end in a slash. It is removed so that the entries match
    // the list above, which tells folders by their flag.
    if (entry.path.ends_with('/')) entry.path.pop_back();
  }
  // Compares order, type, permissions and content at once. The Chinese folder comes last because
  // its first UTF-8 byte, 0xE8, is above every ASCII byte.
  EXPECT_EQ(entries, expected);
}

// Tries near misses of a real name, then ways to reach the key and the database through dots,
// plain and percent-encoded.
TEST_F(OtaServerTest, OnlyRecordedArchivesCanBeDownloaded) {
  const std::uint64_t sequence = publish("0.2.1").release.sequence;
  const std::string name = std::to_string(sequence) + ".tar.gz";
  const std::string secret = read_file(OtaPaths(data_dir()).secret_key());
  // Guards the search below, which would prove nothing without a key to look for.
  ASSERT_FALSE(secret.empty());
  // Files the data folder holds but must never hand out, and names of nothing.
  const std::string targets[] = {
      "/api/ota/bundles/" + name + ".minisig",
      "/api/ota/bundles/" + std::to_string(sequence),
      "/api/ota/bundles/" + std::to_string(sequence + 1) + ".tar.gz",
      "/api/ota/bundles/0" + name,
      "/api/ota/bundles/signing.key",
      "/api/ota/bundles/..%2Fsigning.key",
      "/api/ota/bundles/../signing.key",
      "/api/ota/bundles/%2E%2E/signing.key",
      "/api/ota/bundles/",
      "/api/ota/signing.key",
      "/api/ota/bundles/../../tessel.db",
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const RawResponse response = raw_get(port_, target);
    // Any error status will do, as the targets may fail in routing or in the handler. The one with
    // a leading zero names the same number as a real release, yet must be refused.
    EXPECT_GE(response.status, 400);
    EXPECT_EQ(response.body.find("secret"), std::string::npos);
    // Skips the comment line and looks for the first 40 characters of the key itself.
    EXPECT_EQ(response.body.find(secret.substr(secret.find('\n') + 1, 40)), std::string::npos);
  }
  // A recorded release whose archive went missing is a 404, not a crash.
  std::filesystem::remove(OtaPaths(data_dir()).archive(sequence));
  const auto missing = client().Get(("/api/ota/bundles/" + name).c_str());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

}  // namespace
}  // namespace tessel::backend::testing
