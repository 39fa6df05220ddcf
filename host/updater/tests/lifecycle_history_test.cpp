// The persistent lifecycle history: it explains after a restart why an
// update disappeared, keeps only the newest entries, and survives a damaged
// file.
#include <gtest/gtest.h>

#include "host/updater/tests/update_server_fixture.h"

namespace tessel::updater::testing {
namespace {

using nlohmann::json;

// Drives checks, applies and restarts against the test server and reads the updater's history
// back, mostly from a second updater on the same store. Ending the first updater before the next
// one starts means the entries have come through the history file. events_of reduces entries to
// their event names, so that order can be compared apart from times and versions.
std::vector<std::string> events_of(const std::vector<LifecycleEntry>& entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const LifecycleEntry& entry : entries) names.push_back(entry.event);
  return names;
}

class LifecycleHistory : public UpdateServerTest {};

TEST_F(LifecycleHistory, SaysWhyAnUnconfirmedBundleWasGoneAfterTheRestart) {
  {
    auto updater = start();
    publish(5);
    ASSERT_EQ(check_and_apply(*updater), "0.3.5");
    ASSERT_TRUE(reload_and_confirm(*updater));
    ASSERT_TRUE(reload_and_confirm(*updater));  // a second start-up confirmation is not news
    publish(6);
    ASSERT_EQ(check_and_apply(*updater), "0.3.6");
  }  // ended before the interface reloaded
  auto restarted = start();
  ASSERT_EQ(restarted->current_version().sequence, 5u);
  const auto history = restarted->history();
  // Two confirmations of sequence 5 leave one "ready-confirmed"; the final entry was added by the
  // restart itself.
  EXPECT_EQ(events_of(history),
            (std::vector<std::string>{"check-complete", "download-complete", "apply", "ready-confirmed",
                                      "check-complete", "download-complete", "apply", "rollback-at-start"}));
  const LifecycleEntry& last = history.back();
  EXPECT_EQ(last.version, "0.3.6");
  EXPECT_EQ(last.sequence, 6u);
  EXPECT_EQ(last.reason, "not confirmed by the previous start");
  // Checks only the form, 24 characters with milliseconds and a closing Z, as the time itself
  // varies.
  EXPECT_EQ(last.at.size(), std::string("2026-12-13T20:56:29.123Z").size()) << last.at;
  EXPECT_EQ(last.at.back(), 'Z');

  // Failures are kept with their text.
  set_manifest(nullptr);
  check_handler_ = [](const httplib::Request&, httplib::Response& r) { r.status = 500; };
  EXPECT_FALSE(restarted->check());
  // Compares the whole text, so members without a value, such as the version, must be absent.
  EXPECT_EQ(to_json(restarted->history().back()).dump(), json({{"at", restarted->history().back().at},
                                                               {"event", "check-error"},
                                                               {"error", "HTTP 500: update check failed"}})
                                                             .dump());
}

TEST_F(LifecycleHistory, KeepsTheNewestFiftyEntriesAcrossStarts) {
  {
    auto updater = start();
    publish(5);
    ASSERT_TRUE(updater->check());
    set_manifest(nullptr);
    // With the offer above this makes 61 checks, enough to push the offer out of the history.
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(updater->check());
    EXPECT_EQ(updater->history().size(), kMaxLifecycleEntries);
  }
  auto restarted = start();
  const auto history = restarted->history();
  ASSERT_EQ(history.size(), kMaxLifecycleEntries);
  for (const LifecycleEntry& entry : history) EXPECT_FALSE(entry.version) << "the oldest entry (an offer) went first";
}

TEST_F(LifecycleHistory, ADamagedFileStartsAnEmptyHistory) {
  // The damage is text that is not JSON, an object in place of the list, and a list without a
  // single usable entry.
  for (const char* damaged : {"{not json", "{\"at\":1}", "[1, {\"event\": \"apply\"}, \"x\"]"}) {
    std::filesystem::remove_all(root_);
    write_text(root_ / kLifecycleLogName, damaged);
    auto updater = start();
    EXPECT_TRUE(updater->history().empty()) << damaged;
    set_manifest(nullptr);
    // This check must replace the damaged content: the next start reads back only its entry.
    ASSERT_TRUE(updater->check());
    updater.reset();
    EXPECT_EQ(events_of(start()->history()), std::vector<std::string>{"check-complete"}) << damaged;
  }
}

}  // namespace
}  // namespace tessel::updater::testing
