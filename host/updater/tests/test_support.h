// Shared fixtures of the updater's tests: temporary folders, gzip-tar
// archives (hostile ones too), minisign signatures, a loopback HTTP server,
// a recording clock and an event log.
#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/updater/clock.h"
#include "host/updater/events.h"

namespace tessel::updater::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

struct TarEntry {
  enum class Type { file, directory, symlink, hardlink, fifo, char_device };
  std::string path;
  std::string content;  // files
  Type type = Type::file;
  std::string link;  // symlink and hardlink targets

  static TarEntry file(std::string path, std::string content) {
    return {std::move(path), std::move(content), Type::file, {}};
  }
  static TarEntry dir(std::string path) { return {std::move(path), {}, Type::directory, {}}; }
  static TarEntry special(std::string path, Type type, std::string link = {}) {
    return {std::move(path), {}, type, std::move(link)};
  }
};

std::string make_tar_gz(const std::vector<TarEntry>& entries);
std::string make_plain_tar(const std::vector<TarEntry>& entries);
// index.html (holding `marker`), app.js, about.html.
std::string make_bundle_archive(const std::string& marker);

// An Ed25519 key pair in minisign's shape, signing in-process.
struct SigningKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> public_key{};
  std::array<uint8_t, 64> secret_key{};

  static SigningKey generate();
  std::string public_base64() const;  // the 56-character minisign key
  // The minisign signature text of `data` (pre-hashed unless `legacy`).
  std::string sign(const std::string& data, const std::string& trusted_comment = "timestamp:1700000000",
                   bool legacy = false) const;
};

std::string base64(const std::string& bytes);

// An HTTP (or, with a certificate, HTTPS) server on 127.0.0.1 and a free port.
class LoopbackServer {
 public:
  LoopbackServer();
  LoopbackServer(const std::string& cert_file, const std::string& key_file);
  ~LoopbackServer();
  httplib::Server& http() { return *server_; }
  void start();
  // Stops serving and waits for running handlers. Safe to call twice.
  void stop();
  std::string url(const std::string& path) const;
  int port() const { return port_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool https_ = false;
};

// A port on 127.0.0.1 on which nothing listens.
int closed_port();

// Records the waits instead of sleeping them.
class RecordingClock final : public Clock {
 public:
  bool wait(std::chrono::milliseconds duration, const Cancellation& cancellation) override;
  std::vector<std::chrono::milliseconds> waits() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> waits_;
};

struct EmittedEvent {
  std::string name;
  nlohmann::json payload;
};

class EventLog {
 public:
  EmitEvent emitter();
  std::vector<EmittedEvent> all() const;
  // The lifecycle events' `event` members, in order.
  std::vector<std::string> lifecycle_names() const;
  std::vector<nlohmann::json> lifecycle() const;
  std::vector<nlohmann::json> progress() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<EmittedEvent> events_;
};

}  // namespace tessel::updater::testing
