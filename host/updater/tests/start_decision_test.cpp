// Which bundle a start serves, what it removes, and which bundles the
// store keeps when it is cleaned.
#include <gtest/gtest.h>

#include <functional>

#include "host/updater/bundle_policy.h"
#include "host/updater/start_decision.h"
#include "host/updater/tests/store_fixture.h"

namespace tessel::updater {
namespace {

using namespace testing;
namespace fs = std::filesystem;

UpdaterSettings base_settings() {
  UpdaterSettings settings;
  settings.endpoint = "http://127.0.0.1:1/check/{{current_sequence}}";
  settings.require_https = false;
  return settings;
}

TEST(StartDecision, ServesOnlyASoundConfirmedCompatibleBundle) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> setup;
    std::function<void(UpdaterSettings&)> tweak;
    uint64_t active;  // 0: built-in
    std::vector<std::string> folders_after;
    std::optional<std::string> pointer_after;
  };
  const auto with = [](std::vector<BundleRecord> records, std::string pointer) {
    return [records, pointer](const fs::path& root) {
      for (const auto& r : records) put_bundle(root, r);
      if (!pointer.empty()) put_pointer(root, pointer);
    };
  };
  const auto none = [](UpdaterSettings&) {};
  const Case cases[] = {
      {"no pointer", with({record(5, true)}, ""), none, 0, {"seq-5"}, std::nullopt},
      {"sound bundle", with({record(5, true)}, "seq-5"), none, 5, {"seq-5"}, "seq-5"},
      {"pointer with ..", with({record(5, true)}, "../seq-5"), none, 0, {"seq-5"}, "../seq-5"},
      {"pointer with separator", with({record(5, true)}, "seq-5/files"), none, 0, {"seq-5"}, "seq-5/files"},
      {"absolute pointer", with({record(5, true)}, "/tmp"), none, 0, {"seq-5"}, "/tmp"},
      {"pointer ..", with({record(5, true)}, ".."), none, 0, {"seq-5"}, ".."},
      {"leading zero", with({record(5, true)}, "seq-05"), none, 0, {"seq-5"}, "seq-05"},
      {"trailing line end", with({record(5, true)}, "seq-5\n"), none, 0, {"seq-5"}, "seq-5\n"},
      {"missing folder", with({record(5, true)}, "seq-6"), none, 0, {"seq-5"}, "seq-6"},
      {"unreadable record",
       [](const fs::path& root) {
         write_text(root / "seq-5" / "record.json", "{broken");
         put_pointer(root, "seq-5");
       },
       none,
       0,
       {"seq-5"},
       "seq-5"},
      {"record of another sequence",
       [](const fs::path& root) {
         write_text(root / "seq-5" / "record.json", record_to_json(record(6, true)));
         put_pointer(root, "seq-5");
       },
       none,
       0,
       {"seq-5"},
       "seq-5"},
      {"invalid minimum host", with({record(5, true, "latest")}, "seq-5"), none, 0, {"seq-5"}, "seq-5"},
      {"needs a newer host", with({record(5, true, "0.3.0")}, "seq-5"), none, 0, {"seq-5"}, "seq-5"},
      {"installed by an older host", with({record(5, true, "0.2.0", "0.2.0")}, "seq-5"), none, 0, {}, std::nullopt},
      {"older record without installer",
       with({record(5, true, "0.2.0", std::nullopt)}, "seq-5"),
       none,
       0,
       {},
       std::nullopt},
      {"older minimum, installed by this host",
       with({record(5, true, "0.2.0", "0.2.1")}, "seq-5"),
       none,
       5,
       {"seq-5"},
       "seq-5"},
      {"keep_compatible",
       with({record(5, true, "0.2.0", "0.2.0")}, "seq-5"),
       [](UpdaterSettings& s) { s.binary_cache_policy = BinaryCachePolicy::keep_compatible; },
       5,
       {"seq-5"},
       "seq-5"},
      {"never_discard",
       with({record(5, true, "0.2.0", "0.2.0")}, "seq-5"),
       [](UpdaterSettings& s) { s.binary_cache_policy = BinaryCachePolicy::never_discard; },
       5,
       {"seq-5"},
       "seq-5"},
      {"unconfirmed, rolled back to the confirmed one",
       with({record(5, true), record(7, false)}, "seq-7"),
       none,
       5,
       {"seq-5"},
       "seq-5"},
      {"unconfirmed, nothing to return to", with({record(7, false)}, "seq-7"), none, 0, {}, std::nullopt},
      {"latest_confirmed may return to a newer bundle",
       with({record(3, true), record(5, true), record(9, true), record(7, false)}, "seq-7"),
       none,
       9,
       {"seq-3", "seq-5", "seq-9"},
       "seq-9"},
      {"immediate_previous_confirmed",
       with({record(3, true), record(5, true), record(9, true), record(7, false)}, "seq-7"),
       [](UpdaterSettings& s) { s.rollback_policy = RollbackPolicy::immediate_previous_confirmed; },
       5,
       {"seq-3", "seq-5", "seq-9"},
       "seq-5"},
      {"embedded_only",
       with({record(5, true), record(7, false)}, "seq-7"),
       [](UpdaterSettings& s) { s.rollback_policy = RollbackPolicy::embedded_only; },
       0,
       {"seq-5"},
       std::nullopt},
      {"rolled back onto a bundle of an older host",
       with({record(5, true, "0.2.0", "0.2.0"), record(7, false)}, "seq-7"),
       none,
       0,
       {},
       std::nullopt},
      {"grace period, first start",
       with({record(7, false)}, "seq-7"),
       [](UpdaterSettings& s) {
         s.confirmation_policy = {ConfirmationMode::grace_period, 2};
       },
       7,
       {"seq-7"},
       "seq-7"},
      {"grace period used up",
       with({record(7, false, "0.2.1", "0.2.1", 2)}, "seq-7"),
       [](UpdaterSettings& s) {
         s.confirmation_policy = {ConfirmationMode::grace_period, 2};
       },
       0,
       {},
       std::nullopt},
      {"grace period of 0",
       with({record(7, false)}, "seq-7"),
       [](UpdaterSettings& s) {
         s.confirmation_policy = {ConfirmationMode::grace_period, 0};
       },
       0,
       {},
       std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path root = dir.path() / "store";
    fs::create_directories(root);
    c.setup(root);
    UpdaterSettings settings = base_settings();
    c.tweak(settings);
    BundleStore store(root, real_file_system());
    const StartDecision decision = decide_start_bundle(store, settings, "0.2.1");
    EXPECT_EQ(decision.active ? decision.active->sequence : 0, c.active) << c.name;
    EXPECT_EQ(bundle_folders(root), c.folders_after) << c.name;
    EXPECT_EQ(pointer_text(root), c.pointer_after) << c.name;
  }
}

TEST(StartDecision, GracePeriodCountsStartsUntilItRollsBack) {
  TempDir dir;
  put_bundle(dir.path(), record(5, true));
  put_bundle(dir.path(), record(7, false));
  put_pointer(dir.path(), "seq-7");
  UpdaterSettings settings = base_settings();
  settings.confirmation_policy = {ConfirmationMode::grace_period, 2};
  BundleStore store(dir.path(), real_file_system());
  std::vector<uint64_t> served;
  for (int start = 0; start < 3; ++start) {
    const auto decision = decide_start_bundle(store, settings, "0.2.1");
    served.push_back(decision.active ? decision.active->sequence : 0);
  }
  EXPECT_EQ(served, (std::vector<uint64_t>{7, 7, 5}));
}

TEST(StoreCleaning, KeepsActiveRollbackTargetAndNewestUpToTheLimit) {
  struct Case {
    const char* name;
    std::vector<BundleRecord> records;
    uint64_t active;
    RollbackPolicy policy;
    uint32_t max_retained;
    std::vector<uint64_t> keep;
  };
  const std::vector<BundleRecord> store = {record(1, true), record(2, true), record(3, false), record(4, true),
                                           record(5, false)};
  const Case cases[] = {
      {"latest confirmed", store, 5, RollbackPolicy::latest_confirmed, 2, {5, 4}},
      {"rollback target below newer ones", store, 3, RollbackPolicy::immediate_previous_confirmed, 2, {3, 2}},
      {"more retained", store, 5, RollbackPolicy::latest_confirmed, 4, {5, 4, 3, 2}},
      {"never fewer than two", store, 5, RollbackPolicy::latest_confirmed, 0, {5, 4}},
      {"embedded only", store, 2, RollbackPolicy::embedded_only, 2, {2, 5}},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> sequences;
    for (const auto& r : c.records) sequences.push_back(r.sequence);
    EXPECT_EQ(bundles_to_keep(sequences, c.records, c.active, c.policy, c.max_retained), c.keep) << c.name;
  }
}

TEST(StoreCleaning, RemovesDroppedBundlesAndLeftoversOnly) {
  TempDir dir;
  const fs::path root = dir.path();
  for (uint64_t sequence : {1, 2, 3}) put_bundle(root, record(sequence, true));
  write_text(root / "seq-4" / "record.json", "{broken");
  write_text(root / "tmp-seq-9" / "files" / "index.html", "half");
  write_text(root / "active.tmp", "seq-");
  write_text(root / "notes.txt", "not ours");
  put_pointer(root, "seq-3");
  BundleStore store(root, real_file_system());
  const auto keep =
      bundles_to_keep(store.bundle_sequences(), store.readable_records(), 3, RollbackPolicy::latest_confirmed, 2);
  ASSERT_TRUE(store.remove_all_but(keep));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"active", "notes.txt", "seq-2", "seq-3"}));
}

}  // namespace
}  // namespace tessel::updater
