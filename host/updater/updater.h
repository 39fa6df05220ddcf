// The bundle updater: checks the update server, downloads, verifies and
// unpacks signed UI bundles into its store, activates and rolls them back,
// and serves the active bundle's files in front of the built-in ones.
//
// Locks: `state_mutex_` guards the in-memory state (active bundle, pending
// update, run-time overrides) and is never held across I/O; `store_mutex_`
// orders the commands that change the store (one at a time); the file
// server's own lock guards the served folder.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/bundle/bundle.h"
#include "host/identity.h"
#include "host/platform/platform.h"
#include "host/updater/background_tasks.h"
#include "host/updater/bundle_files.h"
#include "host/updater/bundle_record.h"
#include "host/updater/bundle_store.h"
#include "host/updater/check_url.h"
#include "host/updater/clock.h"
#include "host/updater/events.h"
#include "host/updater/file_system.h"
#include "host/updater/lifecycle_log.h"
#include "host/updater/manifest.h"
#include "host/updater/minisign.h"
#include "host/updater/settings.h"
#include "host/updater/update_error.h"
#include "shared/thread_annotations.h"

namespace tessel::updater {

struct UpdaterOptions {
  // None stands for settings the host failed to provide: the updater, and
  // the host with it, refuse to start.
  std::optional<UpdaterSettings> settings;
  // The store's folder (see store_root_for).
  std::filesystem::path store_root;
  std::string host_version = host::kHostVersion;
  EmitEvent emit;
  // "[ota] …" diagnostics; standard error when empty.
  std::function<void(const std::string&)> log;
  std::shared_ptr<FileSystem> fs = real_file_system();
  std::shared_ptr<Clock> clock = real_clock();
  std::string platform_name = build_platform_name();
  std::string arch_name = build_arch_name();
};

// `app_data_folder` (the platform's per-user data folder for this app) +
// "updates"; a folder under the system's temporary folder when the platform
// has none.
std::filesystem::path store_root_for(const std::optional<std::filesystem::path>& app_data_folder);

struct CheckAnswer {
  bool available = false;
  std::optional<UpdateManifest> manifest;  // when available
};

struct VersionInfo {
  std::optional<std::string> version;  // the active downloaded bundle's
  uint64_t sequence = 0;               // 0 for the built-in bundle
  std::string binary_version;
  bool active = false;
};

struct RuntimeConfig {
  std::string endpoint;
  std::optional<std::string> channel;
  HeaderFields headers;
};

struct ConfigChange {
  std::optional<std::string> endpoint;
  std::optional<std::string> channel;  // "" clears it
  std::optional<HeaderFields> headers;
};

class Updater {
 public:
  // Checks the settings (missing settings, no endpoint, or plain HTTP while
  // HTTPS is required: "configuration error: …") and decides, once, which
  // bundle this run serves (rolling back an unconfirmed one).
  static Result<std::unique_ptr<Updater>> start(UpdaterOptions options);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // The commands. Each blocks; the command layer runs them on background
  // tasks. Errors carry the text the command is rejected with.
  Result<void> notify_ready();
  Result<CheckAnswer> check();
  Result<std::string> apply();  // the activated version
  Result<void> rollback();
  VersionInfo current_version() const;
  Result<void> download();
  Result<std::string> activate();
  Result<void> configure(const ConfigChange& change);
  RuntimeConfig config() const;

  // The app origin's answer for a raw request path (see BundleFiles::serve).
  platform::SchemeResponse serve(std::string_view raw_path, const host::Bundle& builtin,
                                 const std::string& content_security_policy) const;
  const BundleFiles& files() const { return files_; }

  // What the start decided, for the host's log.
  const std::vector<std::string>& start_log() const { return start_log_; }
  // The persistent lifecycle history, oldest first (hotswap_history).
  std::vector<LifecycleEntry> history() const { return history_.entries(); }

  // Runs `task` on a background thread unless the updater is shutting down.
  bool run_in_background(std::function<void()> task);
  // Aborts transfers and waits, waits for running commands. Idempotent.
  void shut_down();

 private:
  struct Pending {
    UpdateManifest manifest;
    std::string archive_url;  // `url` resolved against the check address
  };

  explicit Updater(UpdaterOptions options);

  Result<CheckAnswer> run_check();
  Result<BundleRecord> download_and_install(const Pending& pending) TESSEL_REQUIRES(store_mutex_);
  Result<BundleRecord> fetch_verify_unpack(const Pending& pending) TESSEL_REQUIRES(store_mutex_);
  Result<void> activate_installed(const BundleRecord& record) TESSEL_REQUIRES(store_mutex_);
  std::optional<Pending> applicable_pending();

  // Sends the event and, unless `keep` is false or it only marks a
  // start, adds it to the persistent history.
  void emit_lifecycle(LifecycleEvent event, bool keep = true) const;
  void remember(LifecycleEntry entry) const;
  void emit_progress(uint64_t downloaded, std::optional<uint64_t> total) const;
  void log(const std::string& line) const;

  UpdaterSettings settings_;
  std::string host_version_;
  EmitEvent emit_;
  std::function<void(const std::string&)> log_;
  std::shared_ptr<FileSystem> fs_;
  std::shared_ptr<Clock> clock_;
  std::string platform_name_;
  std::string arch_name_;

  BundleStore store_;
  BundleFiles files_;
  mutable LifecycleLog history_;
  std::vector<std::string> start_log_;
  Cancellation cancellation_;
  std::atomic<bool> stopping_{false};

  Mutex store_mutex_;
  mutable Mutex state_mutex_;
  std::optional<BundleRecord> active_ TESSEL_GUARDED_BY(state_mutex_);
  std::optional<Pending> pending_ TESSEL_GUARDED_BY(state_mutex_);
  // unpacked, not active (hotswap_download)
  std::optional<BundleRecord> downloaded_ TESSEL_GUARDED_BY(state_mutex_);
  std::optional<std::string> endpoint_override_ TESSEL_GUARDED_BY(state_mutex_);
  std::optional<std::optional<std::string>> channel_override_ TESSEL_GUARDED_BY(state_mutex_);
  std::optional<HeaderFields> headers_override_ TESSEL_GUARDED_BY(state_mutex_);

  BackgroundTasks tasks_;  // last: joined before the rest is torn down
};

}  // namespace tessel::updater
