// What the updater tells its listeners and its store around an activation:
// a confirmation confirms only the bundle a page actually loaded, and an
// activation that fails is reported as a failure, never as "apply".
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "host/updater/tests/update_server_fixture.h"

namespace tessel::updater::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class Confirmation : public UpdateServerTest {};

TEST_F(Confirmation, AConfirmationSentDuringADownloadLeavesTheNewBundleUnconfirmed) {
  auto updater = start();
  served(*updater, "/");  // the page runs the built-in bundle
  publish(5);
  ASSERT_TRUE(updater->check());
  std::promise<void> download_started;
  std::promise<void> release;
  auto released = release.get_future().share();
  archive_handler_ = [&, released](const httplib::Request& request, httplib::Response& r) {
    download_started.set_value();
    released.wait();
    std::lock_guard lock(mutex_);
    r.set_content(archives_[request.matches[1]], "application/gzip");
  };
  auto applying = std::async(std::launch::async, [&] { return updater->apply(); });
  download_started.get_future().wait();
  // The web process crashed and its page reloaded: still the built-in
  // bundle; its start-up confirmation queues behind the apply.
  served(*updater, "/checkin");
  auto confirming = std::async(std::launch::async, [&] { return updater->notify_ready(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.set_value();
  ASSERT_EQ(applying.get().value(), "0.3.5");
  ASSERT_TRUE(confirming.get());
  EXPECT_EQ(events_.lifecycle_names().back(), "apply") << "nothing was confirmed";
  updater.reset();  // the host ends before the interface reloads

  auto restarted = start();
  EXPECT_FALSE(restarted->current_version().active) << "the never-run bundle is rolled back";
  EXPECT_EQ(bundle_folders(root_), std::vector<std::string>{});
}

TEST_F(Confirmation, APageLoadedFromTheNewBundleConfirmsIt) {
  auto updater = start();
  publish(5);
  ASSERT_EQ(check_and_apply(*updater), "0.3.5");
  ASSERT_TRUE(updater->notify_ready());  // a page still on the built-in bundle
  EXPECT_EQ(events_.lifecycle_names().back(), "apply");

  served(*updater, "/me");  // the reload after the apply
  events_.clear();
  ASSERT_TRUE(updater->notify_ready());
  EXPECT_EQ(events_.lifecycle(),
            (std::vector<json>{{{"event", "ready-confirmed"}, {"version", "0.3.5"}, {"sequence", 5}}}));
  updater.reset();
  EXPECT_EQ(start()->current_version().sequence, 5u);
}

// The real disk, except that the active pointer cannot be written.
class PointerRefusingFileSystem final : public FileSystem {
 public:
  EntryKind kind(const fs::path& path) override { return real_->kind(path); }
  Result<std::string> read_file(const fs::path& path, uint64_t max_bytes) override {
    return real_->read_file(path, max_bytes);
  }
  Result<std::unique_ptr<WritableFile>> create_file(const fs::path& path) override {
    if (path.filename() == "active.tmp") return Error::io("disk full");
    return real_->create_file(path);
  }
  Result<std::unique_ptr<WritableFile>> create_file_deferred(const fs::path& path) override {
    return real_->create_file_deferred(path);
  }
  Result<void> flush_folder(const fs::path& path) override { return real_->flush_folder(path); }
  Result<void> create_directories(const fs::path& path) override { return real_->create_directories(path); }
  Result<void> rename(const fs::path& from, const fs::path& to) override { return real_->rename(from, to); }
  Result<void> remove_all(const fs::path& path) override { return real_->remove_all(path); }
  Result<std::vector<std::string>> list_directory(const fs::path& path) override { return real_->list_directory(path); }

 private:
  std::shared_ptr<FileSystem> real_ = real_file_system();
};

TEST_F(Confirmation, AFailedActivationIsReportedAsAFailureNotAsApply) {
  auto updater = start([](UpdaterOptions& o) { o.fs = std::make_shared<PointerRefusingFileSystem>(); });
  publish(5);
  const std::string error = check_and_apply(*updater);
  EXPECT_EQ(error, "I/O error: disk full");
  const auto lifecycle = events_.lifecycle();
  ASSERT_FALSE(lifecycle.empty());
  for (const json& event : lifecycle) EXPECT_NE(event["event"], "apply") << event.dump();
  EXPECT_EQ(lifecycle.back(),
            json({{"event", "apply-error"}, {"version", "0.3.5"}, {"sequence", 5}, {"error", error}}));
  EXPECT_FALSE(updater->current_version().active);
  EXPECT_EQ(served(*updater, "/about"), "<!doctype html><title>about</title>\n");
}

}  // namespace
}  // namespace tessel::updater::testing
