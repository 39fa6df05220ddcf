// Manifests, records and settings: what parses, what is refused,
// and with which text.
#include <gtest/gtest.h>

#include "host/updater/bundle_record.h"
#include "host/updater/check_url.h"
#include "host/updater/manifest.h"
#include "host/updater/settings.h"

namespace tessel::updater {
namespace {

using nlohmann::json;

// Feeds JSON to the parsers for update manifests, bundle records and settings, and endpoints to
// the function that builds the check URL. Good input shows which values and defaults come out.
// Tables of bad input pair each case with the start of its expected error text, leaving the
// details after it free. full_manifest is the complete manifest that the manifest tests read as it
// is or alter by one member; its nested unknown member must not disturb the parser.
json full_manifest() {
  return {{"version", "0.3.0"}, {"sequence", 1700000000000ull},  {"url", "http://x/b.tar.gz"},
          {"signature", "sig"}, {"min_binary_version", "0.2.1"}, {"notes", "n"},
          {"mandatory", true},  {"bundle_size", 1234},           {"build_id", "20231115061320"},
          {"commit", "abc"},    {"pub_date", "2023-11-15"},      {"unknown", {{"nested", 1}}}};
}

TEST(Manifest, ReadsEveryMemberAndIgnoresUnknownOnes) {
  // The second argument is the size limit in bytes; one mebibyte is far more than this body needs.
  auto parsed = parse_update_manifest(full_manifest().dump(), 1 << 20);
  ASSERT_TRUE(parsed) << parsed.error().text();
  const UpdateManifest& m = parsed.value();
  EXPECT_EQ(m.version, "0.3.0");
  // The value does not fit in 32 bits, so a narrower type on the way would show here.
  EXPECT_EQ(m.sequence, 1700000000000ull);
  EXPECT_EQ(m.min_binary_version, "0.2.1");
  EXPECT_EQ(m.notes, "n");
  EXPECT_EQ(m.mandatory, true);
  EXPECT_EQ(m.bundle_size, 1234u);
  EXPECT_EQ(m.build_id, "20231115061320");
}

TEST(Manifest, RefusesBadBodiesWithTheirReason) {
  struct Case {
    std::string body;
    std::string text;
  };
  // Both helpers start from a fresh full manifest, so the named member is the only fault and no
  // case affects another.
  auto without = [](const char* name) {
    json m = full_manifest();
    m.erase(name);
    return m.dump();
  };
  auto with = [](const char* name, json value) {
    json m = full_manifest();
    m[name] = std::move(value);
    return m.dump();
  };
  // The 100 nested brackets take 200 bytes, below the limit of 1024, so it is the depth that is
  // refused. The padded "{}" has 2002 bytes and is refused for its size, before its missing
  // members are reported.
  const Case cases[] = {
      {"{", "invalid manifest: [json.exception.parse_error.101]"},
      {"[1,2]", "invalid manifest: not a JSON object"},
      {without("version"), "invalid manifest: missing member `version`"},
      {without("sequence"), "invalid manifest: missing member `sequence`"},
      {without("url"), "invalid manifest: missing member `url`"},
      {without("signature"), "invalid manifest: missing member `signature`"},
      {without("min_binary_version"), "invalid manifest: missing member `min_binary_version`"},
      {with("sequence", -1), "invalid manifest: member `sequence` must be an unsigned 64-bit integer"},
      {with("sequence", "5"), "invalid manifest: member `sequence` must be an unsigned 64-bit integer"},
      {with("sequence", 1.5), "invalid manifest: member `sequence` must be an unsigned 64-bit integer"},
      {with("version", "1.0"), "invalid manifest: member `version` is not a semantic version"},
      {with("mandatory", "yes"), "invalid manifest: member `mandatory` must be a boolean"},
      {with("notes", 5), "invalid manifest: member `notes` must be a string"},
      {std::string(100, '[') + std::string(100, ']'), "invalid manifest: nested deeper than 16 levels"},
      {std::string(2000, ' ') + "{}", "invalid manifest: answer larger than 1024 bytes"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_update_manifest(c.body, 1024);
    ASSERT_FALSE(parsed) << c.body;
    EXPECT_EQ(parsed.error().text().rfind(c.text, 0), 0u) << parsed.error().text();
  }
}

TEST(BundleRecordFile, RoundTripsAndRefusesDamage) {
  BundleRecord record{"0.3.0", 42, "0.2.1", true, 3, "0.2.1"};
  auto back = parse_bundle_record(record_to_json(record));
  ASSERT_TRUE(back);
  // Compares the whole record, so a field lost in writing or reading makes the test fail.
  EXPECT_EQ(back.value(), record);
  // Besides cut-off and wrongly typed content, the last case holds 4294967296, one more than an
  // unsigned 32-bit number can store: it must be refused and not wrapped to 0.
  for (const char* damaged :
       {"", "{", "[]",
        R"({"version":"1","sequence":-1,"min_binary_version":"1","confirmed":true,"unconfirmed_starts":0})",
        R"({"version":"1","sequence":1,"min_binary_version":"1","confirmed":"yes","unconfirmed_starts":0})",
        R"({"version":"1","sequence":1,"min_binary_version":"1","confirmed":true,"unconfirmed_starts":4294967296})"}) {
    EXPECT_FALSE(parse_bundle_record(damaged)) << damaged;
  }
}

TEST(Settings, DefaultsAndRefusalsToStart) {
  // The plain http endpoint passes only because require_https is false; the table below refuses
  // one without that setting. The sequence placeholder is accepted as part of the endpoint.
  auto parsed = parse_updater_settings({{"endpoint", "http://h/api/ota/check/{{current_sequence}}"},
                                        {"pubkey", "k"},
                                        {"require_https", false},
                                        {"headers", json::object()}});
  ASSERT_TRUE(parsed) << parsed.error().text();
  const UpdaterSettings& s = parsed.value();
  // This value and those below were not in the input, so they are the defaults; 536870912 bytes
  // are 512 MiB.
  EXPECT_EQ(s.max_bundle_size, 536870912u);
  EXPECT_EQ(s.max_retries, 3u);
  EXPECT_EQ(s.max_retained_versions, 2u);
  EXPECT_EQ(s.confirmation_policy.mode, ConfirmationMode::single_launch);
  EXPECT_EQ(s.rollback_policy, RollbackPolicy::latest_confirmed);
  EXPECT_EQ(s.binary_cache_policy, BinaryCachePolicy::discard_on_upgrade);

  // The policy can be an object whose number becomes grace_starts. The input also has no pubkey,
  // so parsing does not insist on one.
  auto grace = parse_updater_settings({{"endpoint", "https://h/x"}, {"confirmation_policy", {{"grace_period", 2}}}});
  ASSERT_TRUE(grace);
  EXPECT_EQ(grace.value().confirmation_policy.mode, ConfirmationMode::grace_period);
  EXPECT_EQ(grace.value().confirmation_policy.grace_starts, 2u);

  struct Case {
    json settings;
    std::string text;
  };
  // A null document and an empty object get different answers. A misspelt setting is refused,
  // whereas a manifest's unknown members are ignored. The line break in the X-A value would
  // otherwise begin a second header.
  const Case cases[] = {
      {nullptr, "configuration error: updater settings missing"},
      {json::object(), "configuration error: endpoint missing"},
      {{{"pubkey", "k"}}, "configuration error: endpoint missing"},
      {{{"endpoint", "http://h/x"}}, "configuration error: endpoint must use HTTPS: http://h/x"},
      {{{"endpoint", "https://h/x"}, {"endpont", "typo"}}, "configuration error: unknown setting `endpont`"},
      {{{"endpoint", "https://h/x"}, {"rollback_policy", "newest"}},
       "configuration error: setting `rollback_policy` must be"},
      {{{"endpoint", "https://h/x"}, {"headers", {{"X-A", "a\r\nX-B: b"}}}},
       "configuration error: header X-A holds a control character"},
      {{{"endpoint", "https://h/x"}, {"headers", {{"Bad Name", "v"}}}}, "configuration error: invalid header name"},
  };
  for (const Case& c : cases) {
    auto refused = parse_updater_settings(c.settings);
    ASSERT_FALSE(refused) << c.settings.dump();
    EXPECT_EQ(refused.error().text().rfind(c.text, 0), 0u) << refused.error().text();
  }
}

TEST(CheckUrl, ReplacesTheSequenceAndFormEncodesTheQuery) {
  // The sequence replaces the placeholder in the path. In the channel, spaces become "+" and "&"
  // becomes "%26", so "beta & more" stays one value and does not start another parameter.
  auto url = build_check_url("http://127.0.0.1:3001/api/ota/check/{{current_sequence}}", 1700000000000ull,
                             {"0.2.1", "linux", "x86_64", "beta & more"});
  ASSERT_TRUE(url) << url.error().text();
  EXPECT_EQ(url.value(),
            "http://127.0.0.1:3001/api/ota/check/1700000000000?binary_version=0.2.1&platform=linux&arch=x86_64"
            "&channel=beta+%26+more");
  // The endpoint already has a query, so the parameters are joined with "&" and no second "?" is
  // added. An empty channel leaves its parameter out, and sequence 0 is written as "0".
  auto without_channel = build_check_url("https://h/c/{{current_sequence}}?k=v", 0, {"0.2.1", "p", "a", {}});
  ASSERT_TRUE(without_channel);
  EXPECT_EQ(without_channel.value(), "https://h/c/0?k=v&binary_version=0.2.1&platform=p&arch=a");

  // Covers text that is no URL, two schemes that are not supported and an address without a host;
  // all must be refused with the same opening words.
  for (const char* endpoint : {"not a url", "ftp://h/x", "http://", "file:///etc/passwd"}) {
    auto refused = build_check_url(endpoint, 0, {"0.2.1", "p", "a", {}});
    ASSERT_FALSE(refused) << endpoint;
    EXPECT_EQ(refused.error().text().rfind("configuration error: invalid endpoint URL: ", 0), 0u)
        << refused.error().text();
  }
}

}  // namespace
}  // namespace tessel::updater
