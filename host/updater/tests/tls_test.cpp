// Over HTTPS, with `require_https` in force: the update goes through, and
// an archive address that is not HTTPS is refused before any download.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/updater/tests/test_support.h"
#include "host/updater/updater.h"

namespace tessel::updater::testing {
namespace {

using nlohmann::json;

TEST(RequireHttps, RefusesAPlainArchiveAddressAndTakesAnHttpsOne) {
  TempDir dir;
  const auto cert = dir.path() / "cert.pem";
  const auto key_file = dir.path() / "key.pem";
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
      key_file.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a test certificate";

  const SigningKey signer = SigningKey::generate();
  const std::string archive = make_bundle_archive("tls");
  LoopbackServer plain;
  LoopbackServer secure(cert.string(), key_file.string());
  std::string archive_url;
  std::mutex mutex;
  int plain_hits = 0;
  plain.http().Get("/b.tar.gz", [&](const httplib::Request&, httplib::Response& r) {
    std::lock_guard lock(mutex);
    ++plain_hits;
    r.set_content(archive, "application/gzip");
  });
  secure.http().Get(R"(/check/(\d+))", [&](const httplib::Request&, httplib::Response& r) {
    std::lock_guard lock(mutex);
    r.set_content(json({{"version", "0.3.0"},
                        {"sequence", 3},
                        {"url", archive_url},
                        {"signature", signer.sign(archive)},
                        {"min_binary_version", "0.2.1"}})
                      .dump(),
                  "application/json");
  });
  secure.http().Get("/b.tar.gz",
                    [&](const httplib::Request&, httplib::Response& r) { r.set_content(archive, "application/gzip"); });
  plain.start();
  secure.start();

  EventLog events;
  UpdaterOptions options;
  options.settings = UpdaterSettings{};
  options.settings->endpoint = secure.url("/check/{{current_sequence}}");
  options.settings->pubkey = signer.public_base64();
  options.settings->ca_file = cert.string();
  options.store_root = dir.path() / "store";
  options.emit = events.emitter();
  options.log = [](const std::string&) {};
  auto started = Updater::start(std::move(options));
  ASSERT_TRUE(started) << started.error().text();
  Updater& updater = *started.value();

  archive_url = plain.url("/b.tar.gz");
  ASSERT_TRUE(updater.check());
  events.clear();
  auto refused = updater.apply();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "insecure URL rejected: " + archive_url + " (set require_https = false to allow)");
  EXPECT_TRUE(events.all().empty());
  EXPECT_EQ(plain_hits, 0);

  archive_url = secure.url("/b.tar.gz");
  ASSERT_TRUE(updater.check());
  auto applied = updater.apply();
  ASSERT_TRUE(applied) << applied.error().text();
  EXPECT_EQ(applied.value(), "0.3.0");
}

}  // namespace
}  // namespace tessel::updater::testing
