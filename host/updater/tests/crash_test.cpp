// Crash safety: the disk stops at every step of an apply, a confirmation,
// a rollback and a start-up rollback (a file being written keeps half of
// its bytes); the next start must serve a bundle that was sound before, and
// the store must stay usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "host/updater/tests/update_server_fixture.h"

namespace tessel::updater::testing {
namespace {

namespace fs = std::filesystem;

// The real disk until the armed step; from that step on every change fails.
// It also notes a folder moved while a deferred file in it was not yet
// flushed: after a power cut that folder could hold empty or torn files.
class CrashingFileSystem final : public FileSystem {
 public:
  // Each entry names a moved folder and a file in it that still awaited its flush. arm() does not
  // clear the list, so it gathers findings over all rounds of a test.
  std::vector<std::string> unflushed_moves() const {
    std::lock_guard lock(mutex_);
    return unflushed_moves_;
  }

  // Lets the next `step` changes through and fails those after them: arm(0) fails the very first,
  // arm(SIZE_MAX) none. The count restarts here, so steps are numbered from the moment of arming.
  void arm(std::size_t step) {
    std::lock_guard lock(mutex_);
    crash_at_ = step;
    steps_.clear();
  }
  // Counts attempted changes, the failed ones included. A result above the armed step therefore
  // means the crash point was reached.
  std::size_t steps_taken() const {
    std::lock_guard lock(mutex_);
    return steps_.size();
  }
  std::string step_name(std::size_t step) const {
    std::lock_guard lock(mutex_);
    return step < steps_.size() ? steps_[step] : "(none)";
  }

  // Looking up, reading and listing are not steps: they go on working after the crash point, and
  // only changes fail.
  EntryKind kind(const fs::path& path) override { return real_->kind(path); }
  Result<std::string> read_file(const fs::path& path, uint64_t max_bytes) override {
    return real_->read_file(path, max_bytes);
  }
  Result<std::unique_ptr<WritableFile>> create_file(const fs::path& path) override {
    // The step is counted before the real call, so a crash here leaves no new file behind.
    if (!step("create " + path.filename().string())) return crashed();
    auto file = real_->create_file(path);
    if (!file) return file.error();
    // The wrapper makes each later write and close of this file a step of its own.
    return std::unique_ptr<WritableFile>(std::make_unique<File>(*this, std::move(file.value()), path));
  }
  Result<std::unique_ptr<WritableFile>> create_file_deferred(const fs::path& path) override {
    if (!step("create " + path.filename().string())) return crashed();
    {
      std::lock_guard lock(mutex_);
      // From here on the file counts as unflushed until a flush of a folder above it succeeds.
      unflushed_.push_back(path);
    }
    auto file = real_->create_file_deferred(path);
    if (!file) return file.error();
    return std::unique_ptr<WritableFile>(std::make_unique<File>(*this, std::move(file.value()), path));
  }
  Result<void> flush_folder(const fs::path& path) override {
    if (!step("flush " + path.filename().string())) return crashed();
    auto flushed = real_->flush_folder(path);
    std::lock_guard lock(mutex_);
    // Only a successful flush clears entries, and it clears deferred files at any depth below the
    // folder.
    if (flushed) std::erase_if(unflushed_, [&](const fs::path& file) { return is_inside(file, path); });
    return flushed;
  }
  Result<void> create_directories(const fs::path& path) override {
    if (!step("mkdir " + path.filename().string())) return crashed();
    return real_->create_directories(path);
  }
  Result<void> rename(const fs::path& from, const fs::path& to) override {
    if (!step("rename " + from.filename().string() + " -> " + to.filename().string())) return crashed();
    {
      // step() takes the same non-recursive mutex, so it must have returned before this lock is
      // taken; the inner block releases the lock again before the real rename.
      std::lock_guard lock(mutex_);
      for (const fs::path& file : unflushed_)
        if (is_inside(file, from)) unflushed_moves_.push_back(from.filename().string() + " holds " + file.string());
    }
    return real_->rename(from, to);
  }
  Result<void> remove_all(const fs::path& path) override {
    if (!step("remove " + path.filename().string())) return crashed();
    return real_->remove_all(path);
  }
  Result<std::vector<std::string>> list_directory(const fs::path& path) override { return real_->list_directory(path); }

 private:
  // Holds a plain reference to its file system, which must therefore outlive every file it hands
  // out.
  class File final : public WritableFile {
   public:
    File(CrashingFileSystem& owner, std::unique_ptr<WritableFile> real, fs::path path)
        : owner_(owner), real_(std::move(real)), path_(std::move(path)) {}
    // At the crash point the first half of the data still reaches the disk, rounded down: of 7
    // bytes 3 are written. The caller sees only the error, as a program cut off in mid-write would
    // leave things.
    Result<void> append(std::string_view data) override {
      if (!owner_.step("write " + path_.filename().string())) {
        (void)real_->append(data.substr(0, data.size() / 2));  // torn write
        return crashed();
      }
      return real_->append(data);
    }
    Result<void> close() override {
      if (!owner_.step("close " + path_.filename().string())) return crashed();
      return real_->close();
    }

   private:
    CrashingFileSystem& owner_;
    std::unique_ptr<WritableFile> real_;
    fs::path path_;
  };

  static Error crashed() { return Error::io("simulated crash"); }
  // Compares whole path components rather than characters, so "root/seq-50/a" is not inside
  // "root/seq-5". The folder counts as inside itself, and a file path shorter than the folder's is
  // not inside.
  static bool is_inside(const fs::path& file, const fs::path& folder) {
    const auto [folder_end, _] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return folder_end == folder.end();
  }

  // False once the crash point is reached.
  bool step(std::string name) {
    std::lock_guard lock(mutex_);
    // The name is added before the comparison, so the size includes this step. Armed at 2, the
    // first two calls compare 1 and 2 with 2 and pass; the third compares 3 and fails. As the list
    // only grows until the next arm(), every later step fails too.
    steps_.push_back(std::move(name));
    return steps_.size() <= crash_at_;
  }

  std::shared_ptr<FileSystem> real_ = real_file_system();
  // Mutable so that the const readers can lock it; the updater may change the lists from its own
  // threads while a test reads them.
  mutable std::mutex mutex_;
  std::size_t crash_at_ = SIZE_MAX;
  std::vector<std::string> steps_;
  std::vector<fs::path> unflushed_;
  std::vector<std::string> unflushed_moves_;
};

// Prepares and judges the store with updaters on the real disk and puts the crashing disk only
// under the action being tested. All of them work on the same root_, so each updater is ended
// before the next one starts.
class CrashSafety : public UpdateServerTest {
 public:
  std::unique_ptr<Updater> start_crashing() {
    return start([this](UpdaterOptions& o) { o.fs = crashing_; });
  }

  // Leaves a confirmed bundle in the store and ends its updater on return. The assertions leave
  // only this helper, not the calling test.
  void apply_confirmed(uint64_t sequence) {
    auto updater = start();
    publish(sequence);
    ASSERT_EQ(check_and_apply(*updater), "0.3." + std::to_string(sequence));
    ASSERT_TRUE(reload_and_confirm(*updater));
  }

  // What the next start (on the real disk) serves; 0 for the built-in bundle.
  // Also checks that the store is whole: the pointer names a sound bundle or
  // nothing, and every bundle folder has its record and files.
  uint64_t next_start(const std::string& context) {
    // The start comes before the inspection, because it may itself roll back an unconfirmed
    // bundle; the checks below judge the store after that.
    auto updater = start();
    const auto pointer = pointer_text(root_);
    if (pointer) {
      const auto sequence = BundleStore::sequence_of(*pointer);
      EXPECT_TRUE(sequence) << context << ": pointer " << *pointer;
      if (sequence) {
        EXPECT_TRUE(fs::exists(root_ / *pointer / "record.json")) << context;
      }
    }
    BundleStore store(root_, real_file_system());
    for (uint64_t sequence : store.bundle_sequences()) {
      EXPECT_TRUE(store.read_record(sequence)) << context << ": record of seq-" << sequence;
      EXPECT_TRUE(fs::exists(store.files_folder(sequence) / "index.html")) << context << ": seq-" << sequence;
    }
    return updater->current_version().sequence;
  }

  // The store still takes an update after the crash.
  void store_still_updates(const std::string& context) {
    auto updater = start();
    publish(9);
    ASSERT_EQ(check_and_apply(*updater), "0.3.9") << context;
    ASSERT_TRUE(reload_and_confirm(*updater)) << context;
    // Ending this updater and starting another shows that the update is on disk and not merely in
    // memory.
    updater.reset();
    EXPECT_EQ(start()->current_version().sequence, 9u) << context;
  }

  // Runs `action` with the disk crashing at step 0, 1, … until the action
  // gets through without reaching the crash; `check` judges each aftermath.
  // `lead_in` runs on the same updater before the disk is armed.
  void crash_at_every_step(const std::function<void()>& prepare, const std::function<void(Updater&)>& action,
                           const std::function<void(uint64_t served, const std::string& context)>& check,
                           const std::function<void(Updater&)>& lead_in = {}) {
    for (std::size_t step = 0;; ++step) {
      // Each round begins with an empty store, so that step n falls on the same point of the
      // action every time.
      fs::remove_all(root_);
      prepare();
      // The previous round left its crash point set; without this reset the start-up and the
      // lead-in would fail.
      crashing_->arm(SIZE_MAX);
      auto updater = start_crashing();
      if (lead_in) lead_in(*updater);
      // Armed only now, so that step 0 is the first change made by the action itself.
      crashing_->arm(step);
      action(*updater);
      // Ended before the steps are counted, so changes made while it shuts down are included, and
      // before next_start opens the same store.
      updater.reset();
      // With step 4 armed, four changes pass; a count of 5 or more means one was refused, while 4
      // or fewer means the action finished untouched.
      const bool reached = crashing_->steps_taken() > step;
      const std::string context = "crash before step " + std::to_string(step) + " (" + crashing_->step_name(step) + ")";
      check(next_start(context), context);
      // The untouched round is judged by `check` as well, and then ends the loop.
      if (!reached) {
        // An action that gave up early would make few changes and end the loop with little tested.
        EXPECT_GT(step, 3u) << "the action took suspiciously few steps";
        return;
      }
      // Keeps an action that never gets through from looping for ever.
      ASSERT_LT(step, 200u);
    }
  }

  std::shared_ptr<CrashingFileSystem> crashing_ = std::make_shared<CrashingFileSystem>();
};

TEST_F(CrashSafety, ACrashDuringAnApplyLeavesThePreviousBundle) {
  for (const bool had_bundle : {true, false}) {
    // 0 stands for the built-in bundle. It is also expected in the final round, where the apply
    // succeeds: sequence 6 is never confirmed, so the next start rolls it back.
    const uint64_t previous = had_bundle ? 5 : 0;
    crash_at_every_step(
        [&] {
          if (had_bundle) apply_confirmed(5);
          publish(6);
        },
        [](Updater& updater) {
          ASSERT_TRUE(updater.check());
          (void)updater.apply();
        },
        [&](uint64_t served, const std::string& context) { EXPECT_EQ(served, previous) << context; });
    // Covers every round so far, the completed apply included.
    EXPECT_EQ(crashing_->unflushed_moves(), std::vector<std::string>{});
    store_still_updates("after the apply crashes");
  }
}

TEST_F(CrashSafety, ACrashWhileConfirmingKeepsAWholeRecord) {
  crash_at_every_step(
      [&] {
        apply_confirmed(5);
        publish(6);
      },
      [](Updater& updater) { (void)updater.notify_ready(); },
      [](uint64_t served, const std::string& context) {
        // 6 if the confirmation reached the disk before the crash, 5 if the next start still found
        // it missing and rolled back.
        EXPECT_TRUE(served == 5 || served == 6) << context << ": " << served;
      },
      [this](Updater& updater) {
        ASSERT_EQ(check_and_apply(updater), "0.3.6");
        // A confirmation counts only for a bundle that a page has loaded, so the page is fetched
        // before the disk is armed.
        served(updater, "/");
      });
}

TEST_F(CrashSafety, ACrashDuringARollbackLeavesOneOfTheTwoBundles) {
  crash_at_every_step(
      [&] {
        // Both bundles are confirmed, which gives the rollback from 6 a sound target.
        apply_confirmed(5);
        apply_confirmed(6);
      },
      [](Updater& updater) { (void)updater.rollback(); },
      [](uint64_t served, const std::string& context) {
        EXPECT_TRUE(served == 5 || served == 6) << context << ": " << served;
      });
}

TEST_F(CrashSafety, ACrashDuringTheStartUpRollbackNeverServesTheUnconfirmedBundle) {
  // Has its own loop because the action here is the start itself: the disk must be armed before
  // the updater exists, which crash_at_every_step does not do.
  for (std::size_t step = 0; step < 50; ++step) {
    fs::remove_all(root_);
    apply_confirmed(5);
    {
      // The inner block ends this updater without a confirmation, leaving sequence 6 for the next
      // start to roll back.
      auto updater = start();
      publish(6);
      ASSERT_EQ(check_and_apply(*updater), "0.3.6");
    }
    crashing_->arm(step);
    auto crashed = start_crashing();
    // Even with the disk failing, 6 may not be served; which other bundle appears is left open
    // here. Only the next start, on a working disk, must be back at 5.
    EXPECT_NE(crashed->current_version().sequence, 6u) << "step " << step;
    crashed.reset();
    const bool reached = crashing_->steps_taken() > step;
    EXPECT_EQ(next_start("start-up crash at step " + std::to_string(step)), 5u);
    if (!reached) return;
  }
  FAIL() << "the start-up rollback never finished";
}

TEST_F(CrashSafety, EndingTheHostDuringADownloadLeavesThePreviousBundle) {
  apply_confirmed(5);
  const std::string archive = publish(6);
  // The server's handler can outlast this test body, so it shares ownership of these objects
  // instead of referring to locals.
  auto half_sent = std::make_shared<std::promise<void>>();
  auto announced = std::make_shared<std::atomic<bool>>(false);
  auto host_gone = std::make_shared<std::atomic<bool>>(false);
  // Lets the server's handler end whatever happens below.
  const std::shared_ptr<void> release_server(nullptr, [host_gone](void*) { *host_gone = true; });
  archive_handler_ = [archive, half_sent, announced, host_gone](const httplib::Request&, httplib::Response& r) {
    r.set_chunked_content_provider("application/gzip", [=](size_t offset, httplib::DataSink& sink) {
      // The provider is called repeatedly with the number of bytes sent so far. The first call
      // sends half the archive; later calls hold the connection open.
      if (offset == 0) return sink.write(archive.data(), archive.size() / 2);
      // A promise can be set only once, so exchange() lets just the first caller announce the
      // half-sent archive.
      if (!announced->exchange(true)) half_sent->set_value();
      while (!*host_gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return false;
    });
  };
  // Without retries the single broken download decides the result.
  auto updater = start([](UpdaterOptions& o) { o.settings->max_retries = 0; });
  ASSERT_TRUE(updater->check());
  auto applying = std::async(std::launch::async, [&] { return updater->apply(); });
  ASSERT_EQ(half_sent->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Called while the server still holds the connection: the apply must end through this
  // cancellation, since host_gone is set only after its result is in.
  updater->shut_down();
  auto result = applying.get();
  *host_gone = true;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "network error: cancelled");
  updater.reset();
  EXPECT_EQ(next_start("download cut"), 5u);
}

}  // namespace
}  // namespace tessel::updater::testing
