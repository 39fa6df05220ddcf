/*
 * Runs the life of a served bundle: a check stores a newer manifest as pending, apply (or
 * download, then activate) fetches, verifies, unpacks and switches to it, notify_ready confirms
 * it, and rollback leaves it. After start, operations that change the store hold store_mutex_ from
 * beginning to end. state_mutex_ guards the active record, the pending manifest, the finished
 * download and the overrides; it is held briefly, and taken second where both are needed. Outcomes
 * go out as lifecycle events and into a history that no decision here reads.
 */
#include "host/updater/updater.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "host/updater/archive_download.h"
#include "host/updater/archive_unpack.h"
#include "host/updater/bundle_policy.h"
#include "host/updater/http_fetch.h"
#include "host/updater/minisign.h"
#include "host/updater/start_decision.h"
#include "shared/semver/semantic_version.h"

namespace tessel::updater {
namespace {

using nlohmann::json;

constexpr const char* kCheckFailed = "update check failed";

// 204 lies in this range too, so run_check has to test for it first.
bool is_success(long status) { return status >= 200 && status < 300; }

// Takes a copy to lower-case in place, so ".ZIP" matches as well. The lambda's unsigned char
// matters: tolower is undefined for negative char values, which non-ASCII bytes can be.
bool ends_with_zip(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
  return path.ends_with(".zip");
}

// The archive's address: the manifest's `url` resolved against the check's
// address. The one place it is checked, so a bad address is always a bad
// manifest, never a network failure later.
Result<std::string> archive_address(const std::string& check_url, const std::string& reference) {
  std::string error;
  // Resolving comes first, so that url_problem judges the full address and not a relative
  // reference.
  const auto resolved = resolve_url(check_url, reference, error);
  if (!resolved) return Error::manifest("member `url` is not a valid address: " + error);
  if (auto problem = url_problem(*resolved)) return Error::manifest("member `url` is not a valid address: " + *problem);
  return *resolved;
}

}  // namespace

// Without an app data folder, or with an empty path, the store goes below the temporary folder,
// under the app identifier to keep it apart from other programs. The error_code overload reports a
// failed lookup without throwing, and "/tmp" then stands in.
std::filesystem::path store_root_for(const std::optional<std::filesystem::path>& app_data_folder) {
  if (app_data_folder && !app_data_folder->empty()) return *app_data_folder / "updates";
  std::error_code ec;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
  if (ec) temporary = "/tmp";
  return temporary / host::kAppIdentifier / "updates";
}

// ---------------------------------------------------------------- lifecycle

Updater::Updater(UpdaterOptions options)
    : settings_(std::move(*options.settings)),
      host_version_(std::move(options.host_version)),
      emit_(std::move(options.emit)),
      log_(std::move(options.log)),
      fs_(std::move(options.fs)),
      clock_(std::move(options.clock)),
      platform_name_(std::move(options.platform_name)),
      arch_name_(std::move(options.arch_name)),
      store_(options.store_root, fs_),
      files_(fs_),
      history_(options.store_root / kLifecycleLogName, fs_) {}

// Options are checked and their gaps filled before construction, because the constructor
// dereferences `settings` without a test and moves the rest out.
Result<std::unique_ptr<Updater>> Updater::start(UpdaterOptions options) {
  if (!options.settings) return Error::configuration("updater settings missing");
  if (auto valid = validate_settings(*options.settings); !valid) return valid.error();
  if (!options.fs) options.fs = real_file_system();
  if (!options.clock) options.clock = real_clock();
  std::unique_ptr<Updater> updater(new Updater(std::move(options)));

  // A store that cannot be created is only logged and does not keep the host from starting.
  if (auto created = updater->store_.create_root(); !created) updater->log(created.error().text());
  StartDecision decision = decide_start_bundle(updater->store_, updater->settings_, updater->host_version_);
  // The lines are kept in start_log_ as well as logged, so they are moved first and then read from
  // there.
  updater->start_log_ = std::move(decision.log);
  for (const std::string& line : updater->start_log_) updater->log(line);
  for (LifecycleEntry& entry : decision.history) updater->remember(std::move(entry));
  if (decision.active) {
    updater->files_.switch_to(updater->store_.files_folder(decision.active->sequence));
    updater->log("serving bundle " + decision.active->version + " (" +
                 BundleStore::folder_name(decision.active->sequence) + ")");
  }
  // No other thread has the object yet. Locking here keeps the rule that active_ is touched only
  // under state_mutex_.
  MutexLock lock(updater->state_mutex_);
  updater->active_ = std::move(decision.active);
  return updater;
}

Updater::~Updater() { shut_down(); }

void Updater::shut_down() {
  // The order matters: the flag turns new tasks away, cancelling ends a transfer under way, and
  // only then are the tasks joined. Joining first would wait for a transfer to run its full
  // course. The destructor calls this again after an explicit call, so each step must bear
  // repeating.
  stopping_ = true;
  cancellation_.cancel();
  tasks_.join_all();
}

// False tells the caller that the task was not taken; once shutdown has begun it is not even
// offered to tasks_.
bool Updater::run_in_background(std::function<void()> task) {
  if (stopping_) return false;
  return tasks_.run(std::move(task));
}

// `keep` decides only about the history: an error is logged and the event is sent either way. The
// time is left empty in the entry because remember fills it in.
void Updater::emit_lifecycle(LifecycleEvent event, bool keep) const {
  if (event.error) log(event.event + ": " + *event.error);
  // Kept before it is sent, so that a page reading the history on the event
  // finds it. The starts say nothing that their outcome does not.
  if (keep && event.event != "check-start" && event.event != "download-start")
    remember({{}, event.event, event.version, event.sequence, event.error, {}});
  if (emit_) emit_(kLifecycleEvent, lifecycle_payload(event));
}

void Updater::remember(LifecycleEntry entry) const {
  // Overwrites any time the entry brought, so entries from the start decision carry the time at
  // which start recorded them.
  entry.at = utc_timestamp(clock_->now());
  // The history explains; it never decides. A failed write only loses it.
  if (auto kept = history_.append(std::move(entry)); !kept) log("lifecycle history: " + kept.error().text());
}

void Updater::emit_progress(uint64_t downloaded, std::optional<uint64_t> total) const {
  if (emit_) emit_(kProgressEvent, progress_payload(downloaded, total));
}

void Updater::log(const std::string& line) const {
  if (log_) log_("[ota] " + line);
  else std::fprintf(stderr, "[ota] %s\n", line.c_str());
}

// ---------------------------------------------------------------- queries

VersionInfo Updater::current_version() const {
  // Without an active bundle only binary_version is filled in.
  MutexLock lock(state_mutex_);
  VersionInfo info;
  info.binary_version = host_version_;
  if (active_) {
    info.version = active_->version;
    info.sequence = active_->sequence;
    info.active = true;
  }
  return info;
}

// Each override replaces its own setting and leaves the others. Overrides live in memory, and
// settings_ itself stays as it was loaded.
RuntimeConfig Updater::config() const {
  MutexLock lock(state_mutex_);
  RuntimeConfig config;
  config.endpoint = endpoint_override_.value_or(settings_.endpoint);
  config.channel = channel_override_ ? *channel_override_ : settings_.channel;
  config.headers = headers_override_.value_or(settings_.headers);
  return config;
}

// Everything is checked before the lock is taken and anything is stored, so a change with a good
// endpoint and a bad header changes nothing.
Result<void> Updater::configure(const ConfigChange& change) {
  if (change.endpoint) {
    if (change.endpoint->empty()) return Error::configuration("endpoint missing");
    // A trial run with sequence 0 and no channel: the address is thrown away, and only its failure
    // counts.
    if (auto url = build_check_url(*change.endpoint, 0, {host_version_, platform_name_, arch_name_, std::nullopt});
        !url)
      return url.error();
    if (settings_.require_https && !uses_https(*change.endpoint))
      return Error::configuration("endpoint must use HTTPS: " + *change.endpoint);
  }
  if (change.headers) {
    for (const auto& [name, value] : *change.headers) {
      if (auto problem = header_field_problem(name, value); !problem.empty()) return Error::configuration(problem);
    }
  }
  MutexLock lock(state_mutex_);
  if (change.endpoint) endpoint_override_ = *change.endpoint;
  // An absent channel leaves the override alone, while an empty one removes it: after "beta", an
  // empty string makes config() fall back to settings_.channel. An empty endpoint, by contrast,
  // was refused above.
  if (change.channel)
    channel_override_ = change.channel->empty() ? std::nullopt : std::optional<std::string>(*change.channel);
  // Replaces the whole set of headers; nothing is merged with the earlier ones.
  if (change.headers) headers_override_ = *change.headers;
  return success();
}

platform::SchemeResponse Updater::serve(std::string_view raw_path, const host::Bundle& builtin,
                                        const std::string& content_security_policy) const {
  // Takes neither mutex here, so pages are still served while apply holds store_mutex_ through a
  // long download.
  return files_.serve(raw_path, builtin, content_security_policy);
}

// ---------------------------------------------------------------- check

Result<CheckAnswer> Updater::check() {
  // Wraps run_check so that each of its many returns ends in one outcome event. A "check-complete"
  // without version and sequence means there is nothing new.
  emit_lifecycle({"check-start", {}, {}, {}});
  auto answer = run_check();
  if (!answer) {
    emit_lifecycle({"check-error", {}, {}, answer.error().text()});
    return answer;
  }
  if (answer.value().available) {
    emit_lifecycle({"check-complete", answer.value().manifest->version, answer.value().manifest->sequence, {}});
  } else {
    emit_lifecycle({"check-complete", {}, {}, {}});
  }
  return answer;
}

Result<CheckAnswer> Updater::run_check() {
  // Without a usable key no download could be verified later, so the check stops before it sends a
  // request.
  if (settings_.pubkey.empty()) return Error::configuration("no public key for update signatures in this build");
  if (auto problem = public_key_problem(settings_.pubkey); !problem.empty()) return Error::configuration(problem);

  // config() takes state_mutex_ itself, so it is called outside the lock below. `this->` is needed
  // because the local variable hides the method.
  const RuntimeConfig config = this->config();
  // 0 stands for the built-in bundle, so a manifest needs a sequence of at least 1 to be offered.
  uint64_t active_sequence = 0;
  {
    MutexLock lock(state_mutex_);
    if (active_) active_sequence = active_->sequence;
  }
  auto url =
      build_check_url(config.endpoint, active_sequence, {host_version_, platform_name_, arch_name_, config.channel});
  if (!url) return url.error();

  HttpGet request;
  request.url = url.value();
  request.headers = config.headers;
  request.timeout = settings_.check_timeout;
  request.https_only = settings_.require_https;
  request.ca_file = settings_.ca_file;
  request.max_body_bytes = settings_.max_manifest_size;
  // Makes an oversized answer a manifest error, since the limit here is the manifest's and not the
  // bundle's.
  request.on_body_too_large = [limit = settings_.max_manifest_size](uint64_t) {
    return Error::manifest("answer larger than " + std::to_string(limit) + " bytes");
  };
  auto answer = http_get(request, cancellation_);
  if (!answer) return answer.error();
  const long status = answer.value().status;

  // Also drops an earlier offer, so an update the server no longer announces cannot be applied. It
  // locks state_mutex_ itself and must be called without it. The error returns of this method
  // leave pending_ alone: after a failed check the earlier offer still stands.
  const auto nothing_new = [this]() -> Result<CheckAnswer> {
    MutexLock lock(state_mutex_);
    pending_.reset();
    return CheckAnswer{};
  };
  if (status == 204) return nothing_new();
  if (!is_success(status)) return Error::http_status(status, kCheckFailed);

  auto manifest = parse_update_manifest(answer.value().body, settings_.max_manifest_size);
  if (!manifest) return manifest.error();

  std::string error;
  const auto host = parse_semantic_version(host_version_, &error);
  if (!host) return Error::version("invalid binary version: " + error);
  const auto minimum = parse_semantic_version(manifest.value().min_binary_version, &error);
  if (!minimum) return Error::version("invalid min_binary_version: " + error);
  // A host too old for the bundle is no error: host 1.4.0 with a minimum of 1.5.0 compares below
  // zero and is answered as nothing new.
  if (compare(*host, *minimum) < 0) return nothing_new();
  // The sequence decides, not the version text: with 22 active, 21 and 22 are nothing new and 23
  // goes on.
  if (manifest.value().sequence <= active_sequence) return nothing_new();

  auto archive_url = archive_address(url.value(), manifest.value().url);
  if (!archive_url) return archive_url.error();

  // The resolved address is stored with the manifest, so a later configure() cannot change where
  // this archive comes from.
  MutexLock lock(state_mutex_);
  pending_ = Pending{manifest.value(), archive_url.value()};
  return CheckAnswer{true, manifest.value()};
}

// ---------------------------------------------------------------- download

std::optional<Updater::Pending> Updater::applicable_pending() {
  // Returns a copy, so that the long download runs without state_mutex_ and a check may replace
  // pending_ meanwhile.
  MutexLock lock(state_mutex_);
  if (!pending_) return std::nullopt;
  // Already active (or older): applying it again would unpack over the
  // folder being served.
  if (active_ && pending_->manifest.sequence <= active_->sequence) return std::nullopt;
  return pending_;
}

Result<BundleRecord> Updater::fetch_verify_unpack(const Pending& pending) {
  const UpdateManifest& manifest = pending.manifest;
  // The address was checked when the manifest came (archive_address).
  ArchiveDownload download;
  download.url = pending.archive_url;
  // Headers are read now and not at the check, so a configure() in between takes effect.
  download.headers = config().headers;
  // Settings, clock and cancellation are lent by address for the length of the call. The shared
  // cancellation is what lets shut_down end the transfer.
  download.settings = &settings_;
  download.clock = clock_.get();
  download.cancellation = &cancellation_;
  download.on_progress = [this](uint64_t received, std::optional<uint64_t> total) { emit_progress(received, total); };
  download.log = [this](const std::string& line) { log(line); };
  auto archive = download_archive(download);
  if (!archive) return archive.error();
  // Must stay ahead of the unpacking: the store is not touched here until the signature matches
  // the digest of the downloaded bytes.
  if (auto verified = verify_minisign_digest(archive.value().digest, manifest.signature, settings_.pubkey); !verified)
    return verified.error();
  // Sent once the signature holds, before unpacking. A failure further down therefore adds a
  // "download-error" for the same sequence.
  emit_lifecycle({"download-complete", manifest.version, manifest.sequence, {}});

  if (ends_with_zip(url_path(pending.archive_url)))
    return Error::extraction("zip bundles are not supported by this build");
  if (auto created = store_.create_root(); !created) return created.error();
  if (auto staged = store_.fresh_staging(manifest.sequence); !staged) return staged.error();
  // The limits bound the unpacked size and the number of entries, which the archive's own size
  // does not reveal.
  const UnpackLimits limits{settings_.max_unpacked_size, settings_.max_archive_entries};
  if (auto unpacked =
          unpack_bundle_archive(archive.value().bytes, *fs_, store_.staging_files_folder(manifest.sequence), limits);
      !unpacked)
    return unpacked.error();
  BundleRecord record;
  record.version = manifest.version;
  record.sequence = manifest.sequence;
  record.min_binary_version = manifest.min_binary_version;
  record.installed_by_host = host_version_;
  // Installs the bundle without making it active; that takes point_at in activate_installed.
  if (auto installed = store_.install_staged(record); !installed) return installed.error();
  return record;
}

Result<BundleRecord> Updater::download_and_install(const Pending& pending) {
  // Refused before "download-start", so this path sends no lifecycle event. The check is needed
  // here because a manifest fetched over https may still name an http archive.
  if (settings_.require_https && !uses_https(pending.archive_url)) return Error::insecure_url(pending.archive_url);
  emit_lifecycle({"download-start", pending.manifest.version, pending.manifest.sequence, {}});
  auto record = fetch_verify_unpack(pending);
  // Clears what a failed unpacking left behind. A failure to clear is ignored, so that the caller
  // gets the error that stopped the download.
  if (!record) {
    (void)store_.remove_staging(pending.manifest.sequence);
    emit_lifecycle({"download-error", pending.manifest.version, pending.manifest.sequence, record.error().text()});
  }
  return record;
}

// ---------------------------------------------------------------- activation

Result<void> Updater::activate_installed(const BundleRecord& record) {
  // The pointer on disk goes first: if it cannot be moved, the served files and active_ still
  // agree on the old bundle. After it, nothing below fails the activation.
  if (auto pointed = store_.point_at(record.sequence); !pointed) {
    emit_lifecycle({"apply-error", record.version, record.sequence, pointed.error().text()});
    return pointed;
  }
  files_.switch_to(store_.files_folder(record.sequence));
  {
    MutexLock lock(state_mutex_);
    active_ = record;
    // Compared by sequence because a check may have stored a newer manifest during the download:
    // after installing 22, a pending 23 has to survive.
    if (pending_ && pending_->manifest.sequence == record.sequence) pending_.reset();
    downloaded_.reset();
  }
  // After the switch, so no request is still reading a folder removed here.
  const auto keep = bundles_to_keep(store_.bundle_sequences(), store_.readable_records(), record.sequence,
                                    settings_.rollback_policy, settings_.max_retained_versions);
  // Leftover folders only cost space and the new bundle is already active, so a failed cleaning is
  // logged and not returned.
  if (auto cleaned = store_.remove_all_but(keep); !cleaned) log("store cleaning: " + cleaned.error().text());
  emit_lifecycle({"apply", record.version, record.sequence, {}});
  return success();
}

Result<std::string> Updater::apply() {
  // Held through the whole transfer, so download, activate, notify_ready and rollback wait until
  // this apply is done.
  MutexLock store_lock(store_mutex_);
  const auto pending = applicable_pending();
  if (!pending) return Error::no_pending();
  auto record = download_and_install(*pending);
  if (!record) return record.error();
  if (auto activated = activate_installed(record.value()); !activated) return activated.error();
  return record.value().version;
}

Result<void> Updater::download() {
  MutexLock store_lock(store_mutex_);
  const auto pending = applicable_pending();
  if (!pending) return Error::no_pending();
  auto record = download_and_install(*pending);
  if (!record) return record.error();
  // Serving is unchanged at this point. The record is only noted in memory for activate(), and
  // state_mutex_ is taken after the transfer so that queries did not have to wait for it.
  MutexLock lock(state_mutex_);
  downloaded_ = record.value();
  return success();
}

Result<std::string> Updater::activate() {
  MutexLock store_lock(store_mutex_);
  const auto pending = applicable_pending();
  std::optional<BundleRecord> downloaded;
  {
    MutexLock lock(state_mutex_);
    downloaded = downloaded_;
  }
  // The download must match the current offer: if 22 was downloaded and a later check stored 23,
  // activating is refused until 23 is downloaded. Reading the record back makes sure that the
  // bundle is still in the store.
  if (!pending || !downloaded || downloaded->sequence != pending->manifest.sequence ||
      !store_.read_record(downloaded->sequence))
    return Error::not_downloaded();
  if (auto activated = activate_installed(*downloaded); !activated) return activated.error();
  return downloaded->version;
}

Result<void> Updater::notify_ready() {
  MutexLock store_lock(store_mutex_);
  std::optional<BundleRecord> active;
  {
    MutexLock lock(state_mutex_);
    active = active_;
  }
  // The built-in bundle has no record to confirm.
  if (!active) return success();
  // A page that loaded before an activation (a reload during a download)
  // runs the previous bundle: it vouches for nothing newer.
  const auto page = files_.last_page_source();
  // If the page came from the folder of 21 and 22 has been activated since, the folders differ and
  // 22 stays unconfirmed. The page gets success all the same, as it did nothing wrong.
  if (!page || page->folder != std::optional(store_.files_folder(active->sequence))) {
    log("not confirming " + BundleStore::folder_name(active->sequence) + ": the page runs another bundle");
    return success();
  }
  const bool newly_confirmed = !active->confirmed;
  if (newly_confirmed) {
    active->confirmed = true;
    // Disk before memory: if the write fails, active_ stays unconfirmed and the next call tries
    // again. `active` is a copy, so setting its flag above changed nothing shared.
    if (auto stored = store_.write_record(*active); !stored) return stored;
    MutexLock lock(state_mutex_);
    // state_mutex_ was released after the copy was taken, so the bundle is matched by sequence
    // again before its flag is set.
    if (active_ && active_->sequence == active->sequence) active_->confirmed = true;
  }
  // Every start of a confirmed bundle confirms it again: only the first
  // confirmation is history.
  emit_lifecycle({"ready-confirmed", active->version, active->sequence, {}}, newly_confirmed);
  return success();
}

Result<void> Updater::rollback() {
  MutexLock store_lock(store_mutex_);
  std::optional<BundleRecord> active;
  {
    MutexLock lock(state_mutex_);
    active = active_;
  }
  // With the built-in bundle already running there is nothing to leave, but the event is still
  // sent so that listeners see an outcome.
  if (!active) {
    emit_lifecycle({"rollback", {}, {}, {}});
    return success();
  }
  // The callback moves the served files and active_ to the same target, so the two do not drift
  // apart. An empty target means the built-in bundle.
  auto rolled = roll_back_from(
      store_, active->sequence, settings_.rollback_policy, [this](const std::optional<BundleRecord>& target) {
        files_.switch_to(target ? std::optional(store_.files_folder(target->sequence)) : std::nullopt);
        MutexLock lock(state_mutex_);
        active_ = target;
      });
  if (!rolled) return rolled.error();
  const auto& target = rolled.value();
  // `active` is the copy taken before the switch, so it still names the bundle that was left.
  log("rolled back " + BundleStore::folder_name(active->sequence) + " to " +
      (target ? BundleStore::folder_name(target->sequence) : std::string("the built-in bundle")));
  // An event without version and sequence tells listeners that the built-in bundle is back.
  if (target) emit_lifecycle({"rollback", target->version, target->sequence, {}});
  else emit_lifecycle({"rollback", {}, {}, {}});
  return success();
}

}  // namespace tessel::updater
