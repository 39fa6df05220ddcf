// A loopback update server that publishes signed bundles, and an updater
// wired to it with a recording clock and an event log.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "host/updater/tests/store_fixture.h"
#include "host/updater/tests/test_support.h"
#include "host/updater/updater.h"

namespace tessel::updater::testing {

class UpdateServerTest : public ::testing::Test {
 public:
  void SetUp() override {
    root_ = dir_.path() / "store";
    server_.http().Get(R"(/api/ota/check/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      check_requests_.push_back(request);
      if (check_handler_) return check_handler_(request, response);
      if (manifest_.is_null()) {
        response.status = 204;
        return;
      }
      response.set_content(manifest_.dump(), "application/json");
    });
    server_.http().Get(R"(/bundles/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
      std::function<void(const httplib::Request&, httplib::Response&)> handler;
      {
        std::lock_guard lock(mutex_);
        ++archive_requests_;
        handler = archive_handler_;
      }
      if (handler) return handler(request, response);
      std::lock_guard lock(mutex_);
      const auto found = archives_.find(request.matches[1]);
      if (found == archives_.end()) {
        response.status = 404;
        return;
      }
      response.set_content(found->second, "application/gzip");
    });
    server_.start();
  }

  // A handler may still run (e.g. one that outlasts the updater's time-out):
  // stop the server before the state its handlers use goes away.
  void TearDown() override { server_.stop(); }

  UpdaterSettings settings() const {
    UpdaterSettings s;
    s.endpoint = server_.url("/api/ota/check/{{current_sequence}}");
    s.pubkey = key_.public_base64();
    s.require_https = false;
    return s;
  }

  std::unique_ptr<Updater> start(const std::function<void(UpdaterOptions&)>& tweak = {}) {
    UpdaterOptions options;
    options.settings = settings();
    options.store_root = root_;
    options.emit = events_.emitter();
    options.clock = clock_;
    options.log = [](const std::string&) {};
    if (tweak) tweak(options);
    auto updater = Updater::start(std::move(options));
    EXPECT_TRUE(updater) << updater.error().text();
    return updater ? std::move(updater.value()) : nullptr;
  }

  // Publishes bundle `sequence` (version "0.3.<sequence>") as the newest.
  std::string publish(uint64_t sequence, const std::string& min_binary_version = "0.2.1",
                      std::optional<std::string> archive = std::nullopt, const std::string& name = "") {
    std::string bytes = archive ? *archive : make_bundle_archive("bundle " + std::to_string(sequence));
    const std::string file = name.empty() ? std::to_string(sequence) + ".tar.gz" : name;
    std::lock_guard lock(mutex_);
    archives_[file] = bytes;
    manifest_ = {{"version", "0.3." + std::to_string(sequence)},
                 {"sequence", sequence},
                 {"url", server_.url("/bundles/" + file)},
                 {"signature", key_.sign(bytes)},
                 {"min_binary_version", min_binary_version},
                 {"notes", "notes " + std::to_string(sequence)},
                 {"bundle_size", bytes.size()}};
    return bytes;
  }

  void set_manifest(nlohmann::json manifest) {
    std::lock_guard lock(mutex_);
    manifest_ = std::move(manifest);
  }
  void edit_manifest(const std::function<void(nlohmann::json&)>& edit) {
    std::lock_guard lock(mutex_);
    edit(manifest_);
  }

  // Checks and applies; the apply's answer or error text.
  std::string check_and_apply(Updater& updater) {
    auto checked = updater.check();
    if (!checked) return checked.error().text();
    auto applied = updater.apply();
    return applied ? applied.value() : applied.error().text();
  }

  // The body the app origin answers for `path` (the built-in test bundle
  // behind the downloaded one).
  std::string served(const Updater& updater, const std::string& path) const;

  // The interface reloads into the active bundle and confirms it.
  Result<void> reload_and_confirm(Updater& updater) const {
    served(updater, "/");
    return updater.notify_ready();
  }

  TempDir dir_;
  std::filesystem::path root_;
  SigningKey key_ = SigningKey::generate();
  LoopbackServer server_;
  EventLog events_;
  std::shared_ptr<RecordingClock> clock_ = std::make_shared<RecordingClock>();

  std::mutex mutex_;
  nlohmann::json manifest_;  // null: answer 204
  std::map<std::string, std::string> archives_;
  std::vector<httplib::Request> check_requests_;
  int archive_requests_ = 0;
  std::function<void(const httplib::Request&, httplib::Response&)> check_handler_;
  std::function<void(const httplib::Request&, httplib::Response&)> archive_handler_;
};

}  // namespace tessel::updater::testing
