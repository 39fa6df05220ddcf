// An update from the stand-in backend's update server over loopback: the
// real server (a Linux program beside Wine) answers the check, serves the
// archive it packed and signed, and the Windows updater unpacks it into a
// store below a non-ASCII user folder and serves it, files with Chinese and
// accented names too. scripts/test-windows.sh starts the server, publishes a
// bundle and passes where it is.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/bundle/test_bundle.h"
#include "host/updater/tests/test_support.h"
#include "host/updater/updater.h"

namespace tessel::updater {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TEST(StandInUpdateServer, ChecksDownloadsVerifiesAndServesThePublishedBundle) {
  const std::string origin = environment("TESSEL_TEST_UPDATE_ORIGIN");
  const std::string pubkey = environment("TESSEL_TEST_UPDATE_PUBKEY");
  const std::string version = environment("TESSEL_TEST_UPDATE_VERSION");
  const std::string marker = environment("TESSEL_TEST_UPDATE_MARKER");
  if (origin.empty() || pubkey.empty() || version.empty() || marker.empty())
    GTEST_SKIP() << "no stand-in update server here (scripts/test-windows.sh starts one)";

  testing::TempDir dir;
  testing::EventLog events;
  UpdaterOptions options;
  options.settings = build_settings();
  options.settings->endpoint = origin + "/api/ota/check/{{current_sequence}}";
  options.settings->pubkey = pubkey;
  options.store_root = dir.path() / path_from_utf8("Zoë 张伟") / "updates";
  options.emit = events.emitter();
  options.log = [](const std::string&) {};
  auto started = Updater::start(options);
  ASSERT_TRUE(started) << started.error().text();
  Updater& updater = *started.value();

  auto check = updater.check();
  ASSERT_TRUE(check) << check.error().text();
  ASSERT_TRUE(check.value().available);
  EXPECT_EQ(check.value().manifest->version, version);

  auto applied = updater.apply();
  ASSERT_TRUE(applied) << applied.error().text();
  EXPECT_EQ(applied.value(), version);
  EXPECT_EQ(events.lifecycle_names(), (std::vector<std::string>{"check-start", "check-complete", "download-start",
                                                                "download-complete", "apply"}));
  ASSERT_FALSE(events.progress().empty());
  EXPECT_EQ(events.progress().back()["downloaded"], check.value().manifest->bundle_size.value_or(0))
      << "the whole archive, as announced";

  const auto page = updater.serve("/", host::test_bundle(), "default-src 'self'");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find(marker), std::string::npos) << "the published bundle's page";
  // "资源/图标 ü.svg", as the page asks for it.
  const auto icon =
      updater.serve("/%E8%B5%84%E6%BA%90/%E5%9B%BE%E6%A0%87%20%C3%BC.svg", host::test_bundle(), "default-src 'self'");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.body, "<svg><title>" + marker + "</title></svg>\n");
  const auto info = updater.current_version();
  EXPECT_TRUE(info.active);
  EXPECT_EQ(info.version, version);

  auto again = updater.check();
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_FALSE(again.value().available) << "nothing newer than the active bundle";
  updater.shut_down();
}

}  // namespace
}  // namespace tessel::updater
